/*
 * Runs setUpParticleEffects in a scratch folder and checks what it leaves in global state: emitter
 * definitions from default.emi followed by those from weapdata, and four particle pools with their
 * gravity, fade, mask and log flag. Definitions pile up in emitterDefs from one call to the next,
 * so a test that sets up twice calls freeEmitters in between. The last test goes the whole way
 * from a loaded definition through createEmitter and the step loop to pixels in a frame.
 */
#include "engine/effectsetup.h"

#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "platform/pixelformat.h"
#include "platform/scramble.h"
#include "tests/support/log_watch.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Held as a set because the order inside default.emi does not matter here; a separate size check
// catches a name defined twice, which a set would hide.
const std::set<std::string> kBaseEmitters = {
    "confetti1",   "confetti2",  "confetti3",  "confetti4", "smoke_trail",   "spark_trail",
    "fire_embers", "dirt_spray", "zap_sparks", "wall_glow", "shrapnel_burst"};

// Start-up in a folder of its own holding the built "default.emi".
class EffectSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freeEmitters();
        folder = freshTestFolder("effects");
        std::filesystem::copy_file(gameFolder() / "default.emi", folder / "default.emi");
        std::filesystem::current_path(folder);
        // The step counts further down rest on this value: 25 steps make 0.1 s and 250 make 1 s.
        stepSeconds = 0.004;
    }
    void TearDown() override
    {
        // Emitter instances point at the particle system they feed, so they go before the systems
        // are freed.
        freeEmitters();
        for (ParticleSystem& system : particleSystems)
        {
            system.Free();
            // The pools outlive the test, so a setup with logTxt 1 would otherwise leave its flag
            // set for the next one.
            system.m_logFlag = 0;
        }
        std::filesystem::remove_all(folder);
    }

    // The emitter's name is given apart from the file's name, so names() tells which file was
    // really read.
    static void writeScrambled(const std::string& path, const std::string& name)
    {
        std::string text = "<EMITTERS><EMITTER name=\"" + name +
                           "\"><NODE particlesPerSecond=\"10\" emitLength=\"1\"/></EMITTER>";
        scrambleFile(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()));
        // Binary mode keeps a scrambled byte that happens to equal a newline from being expanded
        // on Windows.
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (auto* link = emitterDefs.head; link; link = link->next)
            out.push_back(link->element.name);
        return out;
    }

    std::filesystem::path folder;
};

TEST_F(EffectSetupTest, TheBuiltDefaultFileHoldsTheBaseEmitters)
{
    setUpParticleEffects(nullptr, 0);
    const std::vector<std::string> loaded = names();
    EXPECT_EQ(std::set<std::string>(loaded.begin(), loaded.end()), kBaseEmitters);
    EXPECT_EQ(loaded.size(), kBaseEmitters.size());
    for (auto* def = emitterDefs.head; def; def = def->next)
    {
        const std::string name = def->element.name;
        ASSERT_GT(def->element.nodes.Count(), 0) << name;
        for (auto* link = def->element.nodes.head; link; link = link->next)
        {
            const EmitterNode& node = link->element;
            EXPECT_GT(node.emitLength, 0) << name;
            // A rate of 0 emits nothing, so such an emitter would load without complaint and stay
            // invisible.
            EXPECT_GT(node.particlesPerSecond, 0) << name;
            EXPECT_GT(node.a, kParticleDeathAlpha) << name;
        }
        if (name.rfind("confetti", 0) != 0)
            continue;
        ASSERT_EQ(def->element.nodes.Count(), 1) << name;
        const EmitterNode& node = def->element.nodes.head->element;
        EXPECT_EQ(node.pivitParent, -1) << name;
        EXPECT_EQ(node.spraySpread, 360) << name;
        // Speeds start at the low bound and spread by low minus high, so 40 and -40 give 40 up to
        // nearly 120, not a range around zero.
        EXPECT_EQ(node.particleLowSpeed_PPS, 40) << name;
        EXPECT_EQ(node.particleHighSpeed_PPS, -40) << name;
    }
}

TEST_F(EffectSetupTest, ThePoolsAreSetUpInTheirOrderWithTheLogSwitch)
{
    Image dirt;
    for (const int32_t logTxt : {0, 1})
    {
        setUpParticleEffects(&dirt, logTxt);
        // One row for each pool in array order. The fade column is a divisor: 384 is stored as
        // 1/384.
        const struct
        {
            double gravity;
            double fadeRate;
            const Image* mask;
        } expected[] = {{0, 384, &dirt}, {0, 384, nullptr}, {100, 350, nullptr}, {100, 350, &dirt}};
        for (int i = 0; i < 4; ++i)
        {
            const ParticleSystem& system = particleSystems[i];
            EXPECT_EQ(system.m_gravity, expected[i].gravity) << i;
            EXPECT_DOUBLE_EQ(system.m_fadeSpeed, 1 / expected[i].fadeRate) << i;
            EXPECT_EQ(system.m_mask, expected[i].mask) << i;
            EXPECT_EQ(system.m_size, kParticleSlots) << i;
            EXPECT_EQ(system.m_logFlag, logTxt) << i;
        }
        freeEmitters();
    }
    // The named pools must be the array's own elements, or loops over particleSystems, such as the
    // one in TearDown, would miss them.
    EXPECT_EQ(&noGravMaskParticles, &particleSystems[0]);
    EXPECT_EQ(&noGravParticles, &particleSystems[1]);
    EXPECT_EQ(&gravParticles, &particleSystems[2]);
    EXPECT_EQ(&gravMaskParticles, &particleSystems[3]);
}

// The match is case-sensitive and takes everything after the first dot: ".emi" and ".emit" pass,
// while ".EMI", ".b.emi" and ".emi.txt" do not.
TEST_F(EffectSetupTest, WeapdataFilesAreTakenByTheirNameFromTheFirstDot)
{
    std::filesystem::create_directory("weapdata");
    writeScrambled("weapdata/good.emi", "from_emi");
    writeScrambled("weapdata/c.emit", "from_emit");
    writeScrambled("weapdata/x.EMI", "upper");
    writeScrambled("weapdata/a.b.emi", "dotted");
    writeScrambled("weapdata/notes.emi.txt", "notes");
    // A folder with a fitting name passes the name test and even gets its log line, but adds no
    // definition, so the total grows by 2 and not 3.
    std::filesystem::create_directory("weapdata/folder.emi");

    size_t start = logLength();
    setUpParticleEffects(nullptr, 0);
    EXPECT_EQ(logTextFrom(start).find("SG "), std::string::npos) << "logTxt 0 writes no SG line";
    std::vector<std::string> loaded = names();
    ASSERT_EQ(loaded.size(), kBaseEmitters.size() + 2);
    EXPECT_EQ(std::vector<std::string>(loaded.end() - 2, loaded.end()),
              (std::vector<std::string>{"from_emit", "from_emi"}));

    freeEmitters();
    start = logLength();
    setUpParticleEffects(nullptr, 1);
    const std::string log = logTextFrom(start);
    EXPECT_TRUE(linesInOrder(log, {"SG particle systems initialized\n",
                                   "SG emitter file (default.emi) loaded\n",
                                   "SG emitter file (weapdata\\c.emit) loaded\n",
                                   "SG emitter file (weapdata\\folder.emi) loaded\n",
                                   "SG emitter file (weapdata\\good.emi) loaded\n"}));
    for (const char* skipped : {"x.EMI", "a.b.emi", "notes"})
        EXPECT_EQ(log.find(skipped), std::string::npos) << skipped;
    EXPECT_EQ(names().size(), kBaseEmitters.size() + 2);
}

// The game-over celebration's bursts, drawn into a frame the way the match draws them.
TEST_F(EffectSetupTest, ConfettiBurstsFanOutInTheirColoursAndAreGoneWithinASecond)
{
    // Draw works with the global pixel format, so a local 32-bit one is swapped in, and the old
    // one is put back before the local goes out of scope.
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    PixelFormat* savedFormat = currentPixelFormat;
    currentPixelFormat = &format;
    setUpParticleEffects(nullptr, 0);

    const struct
    {
        const char* name;
        int x;
        uint32_t colourMask; // the channels the colour has
    } bursts[] = {{"confetti1", 150, 0xFF0000},
                  {"confetti2", 300, 0x00FF00},
                  {"confetti3", 450, 0x0000FF},
                  {"confetti4", 600, 0xFFFF00}};
    const int y = 200;
    // At 0.004 s a step, the 0.03 s lifetime is passed on the eighth update, at 0.032 s.
    for (const auto& burst : bursts)
        ASSERT_NE(createEmitter(gravParticles, burst.x, y, 0.03, burst.name), nullptr);

    int steps = 0;
    for (; steps < 25; ++steps) // 0.1 s
    {
        gravParticles.Update();
        updateEmitters();
    }
    EXPECT_EQ(emitterInstances.Count(), 0) << "a 0.03 s burst is over";
    for (const auto& burst : bursts)
    {
        int count = 0;
        for (int32_t i = gravParticles.m_first; i != -1; i = gravParticles.m_particles[i].next)
        {
            const Particle& particle = gravParticles.m_particles[i];
            // The four bursts share one pool, so particles are told apart by which channels are
            // non-zero, whatever the shade.
            const uint32_t colour = (particle.r ? 0xFF0000u : 0) | (particle.g ? 0xFF00u : 0) |
                                    (particle.b ? 0xFFu : 0);
            count += colour == burst.colourMask;
        }
        EXPECT_GE(count, 60) << burst.name;
        EXPECT_LE(count, 100) << burst.name;
    }

    std::vector<uint32_t> frame(800 * 600);
    gravParticles.Draw(reinterpret_cast<uint8_t*>(frame.data()), 800 * 4);
    for (const auto& burst : bursts)
    {
        // Pixels of the burst's colour on every side of its origin: a full fan.
        bool sides[4] = {};
        // A speed of nearly 120 covers about 12 pixels in 0.1 s, so 30 leaves room, and origins
        // 150 apart keep the windows from overlapping.
        for (int py = y - 30; py <= y + 30; ++py)
            for (int px = burst.x - 30; px <= burst.x + 30; ++px)
            {
                const uint32_t pixel = frame[size_t(py) * 800 + px];
                if (pixel == 0)
                    continue;
                EXPECT_EQ(pixel & ~burst.colourMask, 0u) << burst.name;
                sides[0] = sides[0] || px < burst.x - 2;
                sides[1] = sides[1] || px > burst.x + 2;
                sides[2] = sides[2] || py < y - 2;
                sides[3] = sides[3] || py > y + 2;
            }
        for (int side = 0; side < 4; ++side)
            EXPECT_TRUE(sides[side]) << burst.name << " side " << side;
    }

    // The count carries on from 25, so this runs 225 more steps.
    for (; steps < 250; ++steps) // 1 s in all
    {
        gravParticles.Update();
        updateEmitters();
    }
    EXPECT_EQ(gravParticles.m_first, -1);
    currentPixelFormat = savedFormat;
}

} // namespace
