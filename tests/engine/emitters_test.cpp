/*
 * Checks the emitter engine from text to particles. parseEmitterText appends definitions to
 * emitterDefs, createEmitter turns the first one with the wanted name into an instance in
 * emitterInstances, and updateEmitters moves the nodes by stepSeconds and adds particles to the
 * instance's system. Tests of motion and emission go through start, then step and read the runtime
 * nodes or the live particles. Both lists are global, so the fixture clears them before and after
 * a test, and loops that start emitters again call freeEmitters first. The last fixture adds a
 * working folder for scrambled files.
 */
#include "engine/emitters.h"

#include "engine/frame.h"
#include "engine/particles.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "platform/scramble.h"
#include "tests/support/log_watch.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One definition named "e" with these NODE tags, after a header tag.
std::string emitterText(const std::vector<std::string>& nodeAttributes)
{
    // Without the EMITTERS tag in front, the EMITTER tag itself would be taken as the header and
    // the definition lost.
    std::string text = "<EMITTERS>\n<EMITTER name=\"e\">\n";
    for (const std::string& attributes : nodeAttributes)
        text += "<NODE " + attributes + "/>\n";
    return text + "</EMITTER>\n</EMITTERS>\n";
}

// Pairs each name with its node count in list order, so one comparison covers order, duplicates
// and how the nodes were shared out.
std::vector<std::pair<std::string, int>> definitions()
{
    std::vector<std::pair<std::string, int>> out;
    for (auto* link = emitterDefs.head; link; link = link->next)
        out.emplace_back(link->element.name, link->element.nodes.Count());
    return out;
}

// Returns pointers into the instance's own list, so tests can compare parents by address and see
// the effect of later updates. They hold only as long as the instance does.
std::vector<EmitterRuntimeNode*> runtimeNodes(EmitterInstance& instance)
{
    std::vector<EmitterRuntimeNode*> nodes;
    for (auto* link = instance.nodes.head; link; link = link->next)
        nodes.push_back(&link->element);
    return nodes;
}

int instanceCount()
{
    return emitterInstances.Count();
}

// Gives each test empty emitter lists and a particle system of its own, without gravity or mask,
// so particles change speed for no outside reason.
class EmitterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freeEmitters();
        stepSeconds = 0.004;
        system.Init(0, 384, nullptr);
    }
    // Instances point at the member system, so they must be gone before the fixture is destroyed.
    void TearDown() override { freeEmitters(); }

    // The particles of the system, oldest first.
    std::vector<Particle> particles() const
    {
        std::vector<Particle> out;
        // The live particles are a chain of slot indices that starts at m_first and ends with -1;
        // the slots themselves need not be in order.
        for (int32_t i = system.m_first; i != -1; i = system.m_particles[i].next)
            out.push_back(system.m_particles[i]);
        return out;
    }

    size_t liveCount() const { return particles().size(); }

    // Parsing appends and createEmitter takes the earliest "e", so a second call in one test needs
    // freeEmitters first, or it would start the old definition again. A lifetime of 0 means the
    // emitter does not end by itself.
    EmitterInstance* start(const std::vector<std::string>& nodes, double lifetime = 0)
    {
        parseEmitterText(emitterText(nodes).c_str());
        return createEmitter(system, 100, 200, lifetime, "e");
    }

    ParticleSystem system;
};

TEST_F(EmitterTest, TheGrammarReadsTagsByPosition)
{
    // Longer than a name may be: the last case expects the first 49 characters to be kept.
    const std::string longName(60, 'x');
    // A tag's place decides its role. After the header come definitions, each with its NODE tags
    // and at most one closing tag, and the first tag that fits nowhere ends the parse. So the
    // OTHER tag hides "b" in one case, a second closing tag does so in another, and a lower-case
    // tag stops the reading too. A missing closing tag does no harm, and a NODE cut off in the
    // middle of a value still counts.
    const struct
    {
        std::string text;
        std::vector<std::pair<std::string, int>> defs;
    } cases[] = {
        {"", {}},
        // The first tag is the header, whatever it is, and a NODE is no definition.
        {"<EMITTER name=\"a\"><NODE /></EMITTER>", {}},
        {"<X><EMITTER name=\"a\"><NODE /></EMITTER><EMITTER name=\"b\"><NODE /><NODE /></EMITTER>",
         {{"a", 1}, {"b", 2}}},
        {"<X><EMITTER name=\"a\"><NODE /><EMITTER name=\"b\"/><NODE /></X>", {{"a", 1}, {"b", 1}}},
        {"<X><EMITTER name=\"a\"></EMITTER><OTHER/><EMITTER name=\"b\"></EMITTER>", {{"a", 0}}},
        {"<X><EMITTER name=\"a\"><NODE /></EMITTER></EMITTER><EMITTER name=\"b\">", {{"a", 1}}},
        {"<X><EMITTER><NODE />", {{"", 1}}},
        {"<X><EMITTER name=\"a\"><NODE r=\"1", {{"a", 1}}},
        {"<X><emitter name=\"a\"><NODE />", {}},
        {"<X><EMITTER name=\"a\"><node/><NODE />", {{"a", 0}}},
        {"<X><EMITTER name=\"" + longName + "\">", {{longName.substr(0, 49), 0}}},
    };
    for (const auto& c : cases)
    {
        freeEmitterDefs();
        parseEmitterText(c.text.c_str());
        EXPECT_EQ(definitions(), c.defs) << c.text;
    }
    freeEmitterDefs();
    // These two texts hold two definitions each, and names may repeat, so the list ends up with
    // four.
    parseEmitterText(cases[2].text.c_str());
    parseEmitterText(cases[3].text.c_str());
    EXPECT_EQ(definitions().size(), 4u) << "a second text appends";
}

TEST_F(EmitterTest, NodeKeysAreReadByNameAndMissingOnesAreZero)
{
    // The first node sets each key to a value of its own, so a key stored in the wrong field shows
    // up; the second node is empty and shows the defaults.
    parseEmitterText(emitterText({"pivitParent=\"-1\" pivitAngle=\"90\" "
                                  "pivitRotationSpeed_DPS=\"45\" pivitDistance=\"7.5\" "
                                  "pivitDistanceMin=\"2\" pivitDistanceMax=\"9\" "
                                  "pivitDistanceSpeed_PPS=\"3\" particlesPerSecond=\"250\" "
                                  "particleLowSpeed_PPS=\"40\" particleHighSpeed_PPS=\"-40\" "
                                  "r=\"1\" g=\"2\" b=\"3\" a=\"4\" sprayAngle=\"180\" "
                                  "sprayRotationSpeed_DPS=\"-30\" spraySpread=\"360\" "
                                  "emitLength=\"0.5\" pauseLength=\"-2\" matchSpeedFlag=\"TRUE\"",
                                  ""})
                         .c_str());
    ASSERT_EQ(definitions(), (std::vector<std::pair<std::string, int>>{{"e", 2}}));
    const EmitterNode& node = emitterDefs.head->element.nodes.head->element;
    EXPECT_EQ(node.pivitParent, -1);
    EXPECT_EQ(node.pivitAngle, 90);
    EXPECT_EQ(node.pivitRotationSpeed_DPS, 45);
    EXPECT_EQ(node.pivitDistance, 7.5);
    EXPECT_EQ(node.pivitDistanceMin, 2);
    EXPECT_EQ(node.pivitDistanceMax, 9);
    EXPECT_EQ(node.pivitDistanceSpeed_PPS, 3);
    EXPECT_EQ(node.particlesPerSecond, 250);
    EXPECT_EQ(node.particleLowSpeed_PPS, 40);
    EXPECT_EQ(node.particleHighSpeed_PPS, -40);
    EXPECT_EQ((std::vector<int32_t>{node.r, node.g, node.b, node.a}),
              (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(node.sprayAngle, 180);
    EXPECT_EQ(node.sprayRotationSpeed_DPS, -30);
    EXPECT_EQ(node.spraySpread, 360);
    EXPECT_EQ(node.emitLength, 0.5);
    // The text says -2: a negative length is read as 0, unlike the speeds and angles, which keep
    // their sign.
    EXPECT_EQ(node.pauseLength, 0);
    EXPECT_EQ(node.matchSpeedFlag, 1);
    const EmitterNode& empty = emitterDefs.head->element.nodes.tail->element;
    // A missing pivot is 0, which means the first node, and not -1, which means no pivot.
    EXPECT_EQ(empty.pivitParent, 0);
    EXPECT_EQ(empty.particlesPerSecond, 0);
    EXPECT_EQ(empty.matchSpeedFlag, 0);

    EmitterInstance* handle = createEmitter(system, 0, 0, 0, "e");
    ASSERT_NE(handle, nullptr);
    const EmitterRuntimeNode& runtime = *runtimeNodes(*handle)[0];
    // Angles and the spread are turned into radians with 3.1415927, the rotation speeds with
    // 3.14159. The two differ by far more than EXPECT_DOUBLE_EQ allows, so swapping them fails
    // here.
    EXPECT_DOUBLE_EQ(runtime.angle, 90 / 180.0 * 3.1415927);
    EXPECT_DOUBLE_EQ(runtime.rotationSpeed, 45 * 3.14159 / 180);
    EXPECT_DOUBLE_EQ(runtime.sprayRotationSpeed, -30 * 3.14159 / 180);
    EXPECT_DOUBLE_EQ(runtime.spread, 2 * 3.1415927);
    // The interval is one second divided by the rate: 1 / 250 = 0.004.
    EXPECT_DOUBLE_EQ(runtime.particleInterval, 0.004);
}

// The comparison is exact, so "True", "1" and even "TRUE" with a trailing space read as 0, just
// like a missing key.
TEST_F(EmitterTest, OnlyTwoSpellingsOfTheFlagAreTrue)
{
    const struct
    {
        const char* attribute;
        int32_t flag;
    } cases[] = {{"matchSpeedFlag=\"TRUE\"", 1},  {"matchSpeedFlag=\"true\"", 1},
                 {"matchSpeedFlag=\"True\"", 0},  {"matchSpeedFlag=\"1\"", 0},
                 {"matchSpeedFlag=\"TRUE \"", 0}, {"", 0}};
    for (const auto& c : cases)
    {
        freeEmitterDefs();
        parseEmitterText(emitterText({c.attribute}).c_str());
        EXPECT_EQ(emitterDefs.head->element.nodes.head->element.matchSpeedFlag, c.flag)
            << c.attribute;
    }
}

TEST_F(EmitterTest, OutOfRangeValuesReadAsZeroOrTheNearestByteWithALogLine)
{
    const size_t start = logLength();
    // The value 1e999 is too big for a double and is treated like a written "inf". Colour channels
    // are clamped instead: 300 becomes 255 and the lowest 32-bit integer becomes 0.
    parseEmitterText(emitterText({"particlesPerSecond=\"inf\" pivitDistance=\"nan\" "
                                  "sprayAngle=\"1e999\" r=\"300\" a=\"-2147483648\""})
                         .c_str());
    const EmitterNode& node = emitterDefs.head->element.nodes.head->element;
    EXPECT_EQ(node.particlesPerSecond, 0);
    EXPECT_EQ(node.pivitDistance, 0);
    EXPECT_EQ(node.sprayAngle, 0);
    EXPECT_EQ(node.r, 255);
    EXPECT_EQ(node.a, 0);
    // The lines come in the order in which the parser asks for the keys, not that of the text:
    // pivitDistance is reported before particlesPerSecond although it is written after it.
    EXPECT_TRUE(linesInOrder(
        logTextFrom(start),
        {"Emitter NODE pivitDistance=\"nan\" is not a finite number; it reads as 0\n",
         "Emitter NODE particlesPerSecond=\"inf\" is not a finite number; it reads as 0\n",
         "Emitter NODE r=\"300\" is not 0 to 255; it reads as 255\n",
         "Emitter NODE a=\"-2147483648\" is not 0 to 255; it reads as 0\n",
         "Emitter NODE sprayAngle=\"1e999\" is not a finite number; it reads as 0\n"}));
}

TEST_F(EmitterTest, AFileFullOfBadValuesLogsOnlyTheFirstFew)
{
    const std::vector<std::string> nodes(40, "particlesPerSecond=\"inf\"");
    // The second round shows that the limit of 16 lines counts afresh for each text and is not
    // used up for the whole run.
    for (int text = 0; text < 2; ++text)
    {
        const size_t start = logLength();
        parseEmitterText(emitterText(nodes).c_str());
        const std::string log = logTextFrom(start);
        size_t lines = 0;
        for (size_t at = log.find("is not a finite number"); at != std::string::npos;
             at = log.find("is not a finite number", at + 1))
            ++lines;
        EXPECT_EQ(lines, 16u);
        EXPECT_TRUE(linesInOrder(log, {"Emitter text: further bad values are read the same way "
                                       "without a log line\n"}));
    }
    // Values beyond the log limit are still read, so no node is dropped. The tail is the
    // definition from the second text.
    EXPECT_EQ(emitterDefs.tail->element.nodes.Count(), 40);
}

// The pivot number is a count of steps from the first node, taken modulo the nodes made so far,
// the new one included. -1 means no pivot, and the other negative numbers tried here land on the
// first node.
TEST_F(EmitterTest, ThePivotIsCountedAmongTheNodesSoFarAndWraps)
{
    EmitterInstance* handle =
        start({"", "pivitParent=\"-1\"", "pivitParent=\"1\"", "pivitParent=\"5\"",
               "pivitParent=\"-7\"", "pivitParent=\"2147483647\"", "pivitParent=\"-2147483648\""});
    ASSERT_NE(handle, nullptr);
    const std::vector<EmitterRuntimeNode*> nodes = runtimeNodes(*handle);
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(nodes[0]->parent, nodes[0]); // a missing key is the first node: itself
    EXPECT_EQ(nodes[1]->parent, nullptr);
    EXPECT_EQ(nodes[2]->parent, nodes[1]);
    EXPECT_EQ(nodes[3]->parent, nodes[1]); // 5 steps over four nodes
    EXPECT_EQ(nodes[4]->parent, nodes[0]);
    EXPECT_EQ(nodes[5]->parent, nodes[1]); // 2147483647 = 6 x 357913941 + 1
    EXPECT_EQ(nodes[6]->parent, nodes[0]);

    freeEmitters();
    // The same 5 that gave the second of four nodes now wraps over two: 5 mod 2 = 1, which is the
    // new node itself.
    handle = start({"pivitParent=\"-1\"", "pivitParent=\"5\""});
    const std::vector<EmitterRuntimeNode*> two = runtimeNodes(*handle);
    EXPECT_EQ(two[1]->parent, two[1])
        << "with two nodes, 5 steps from the first land on the second";
}

// A node's offset is its pivot's offset plus its distance along its angle. Nodes are updated in
// list order, so a child sees the position its pivot has just reached: the third node already
// builds on the second one's 8.
TEST_F(EmitterTest, NodesOrbitTheirPivotAndBreatheBetweenTheirBounds)
{
    EmitterInstance* handle =
        start({"pivitDistance=\"10\" pivitDistanceMax=\"10\"",
               "pivitParent=\"-1\" pivitDistance=\"8\" pivitDistanceMin=\"5\" "
               "pivitDistanceMax=\"10\" pivitDistanceSpeed_PPS=\"1000\"",
               "pivitParent=\"1\" pivitAngle=\"90\" pivitDistance=\"2\" pivitDistanceMax=\"2\""});
    const std::vector<EmitterRuntimeNode*> nodes = runtimeNodes(*handle);
    // The second node moves 1000 x 0.004 = 4 a step. From 8 it reaches 12, passes its bound of 10
    // by 2 and is set back to 8 with its speed reversed.
    EmitterInstance::Update(0.004, *handle);
    EXPECT_DOUBLE_EQ(nodes[0]->offsetX, 10);
    EXPECT_DOUBLE_EQ(nodes[1]->distance, 8); // 12 reflected at 10
    EXPECT_EQ(nodes[1]->distanceSpeed, -1000);
    // The cosine term stays in because 3.1415927 / 2 is not exactly a right angle, which leaves a
    // tiny remainder.
    EXPECT_DOUBLE_EQ(nodes[2]->offsetX, 8 + std::cos(3.1415927 / 2) * 2);
    EXPECT_DOUBLE_EQ(nodes[2]->offsetY, 2);
    EmitterInstance::Update(0.004, *handle);
    EXPECT_DOUBLE_EQ(nodes[0]->offsetX, 20) << "its own pivot: the offset keeps growing";
    EXPECT_DOUBLE_EQ(nodes[0]->previousOffsetX, 10);
    EXPECT_DOUBLE_EQ(nodes[1]->distance, 6); // 4 reflected at 5
    EXPECT_EQ(nodes[1]->distanceSpeed, 1000);
}

// The age is compared after the step is added: 0.004 and 0.008 are within 0.01, and 0.012 passes
// it, so the third update removes the instance. The pointer to it must not be read after that.
TEST_F(EmitterTest, ALifetimeEndsOnTheStepThatPassesItAndZeroNeverEnds)
{
    EmitterInstance* brief = start({"particlesPerSecond=\"1\" emitLength=\"1\""}, 0.01);
    EmitterInstance* lasting = createEmitter(system, 0, 0, 0, "e");
    ASSERT_NE(brief, nullptr);
    ASSERT_NE(lasting, nullptr);
    updateEmitters();
    updateEmitters();
    EXPECT_EQ(instanceCount(), 2);
    EXPECT_DOUBLE_EQ(brief->age, 0.008);
    updateEmitters();
    EXPECT_EQ(instanceCount(), 1);
    EXPECT_EQ(&emitterInstances.head->element, lasting);
    // These 1000 steps are 4 s, far beyond the other emitter's 0.01 s.
    for (int i = 0; i < 1000; ++i)
        updateEmitters();
    EXPECT_EQ(instanceCount(), 1);
    EXPECT_EQ(lasting->age, 0) << "only a positive lifetime counts the age";
}

// The speed is low + (low - high) x a random fraction. With 50 and 100 that runs from 50 down
// towards 0, so the high bound is not reached at all.
TEST_F(EmitterTest, SpeedsRunFromTheLowBoundByLowMinusHigh)
{
    start({"pivitParent=\"-1\" particlesPerSecond=\"1000000\" particleLowSpeed_PPS=\"50\" "
           "particleHighSpeed_PPS=\"100\" emitLength=\"1\""});
    updateEmitters();
    const std::vector<Particle> out = particles();
    // A million a second asks for 4000 particles in one step of 0.004 s, and the limit for each
    // node and update cuts that down.
    ASSERT_EQ(out.size(), size_t(kMaxParticlesPerNodeUpdate));
    double lowest = 1e9;
    double highest = -1e9;
    for (const Particle& particle : out)
    {
        EXPECT_EQ(particle.x, 100);
        EXPECT_EQ(particle.y, 200);
        EXPECT_EQ(particle.vy, 0) << "no spread: every particle leaves along the spray angle";
        lowest = std::min(lowest, particle.vx);
        highest = std::max(highest, particle.vx);
    }
    // The floor of 0.05 is 50 - 50 x 0.999. The checks on both ends also demand that the draws
    // fill the range and do not cluster.
    EXPECT_GE(lowest, 0.05 - 1e-12);
    EXPECT_LT(lowest, 1.0);
    EXPECT_LE(highest, 50);
    EXPECT_GT(highest, 49);
}

// Time left over when a phase ends counts towards the next one. With 0.018 and 0.011, the fifth
// step reaches 0.020 and enters the pause at 0.002; the eighth reaches 0.014 and goes back to
// emitting at 0.003, so the pause returns on the twelfth. Starting each phase from zero would
// bring it a step later. A zero pause is skipped, while a zero emit length with a real pause stays
// paused.
TEST_F(EmitterTest, EmitAndPausePhasesAlternate)
{
    const struct
    {
        const char* lengths;
        const char* pattern; // per step: E emitting, P paused
    } cases[] = {
        {"emitLength=\"0.018\" pauseLength=\"0.011\"", "EEEEPPPEEEEPPP"},
        {"emitLength=\"0.01\" pauseLength=\"0\"", "EEEEEEEEEEEEEE"},
        {"emitLength=\"0\" pauseLength=\"0\"", "EEEEEEEEEEEEEE"},
        {"emitLength=\"0\" pauseLength=\"0.01\"", "PPPPPPPPPPPPPP"},
    };
    for (const auto& c : cases)
    {
        freeEmitters();
        // Particles of the case before would otherwise be in the first count, which is compared
        // with 0.
        system.Reset();
        EmitterInstance* handle =
            start({std::string("pivitParent=\"-1\" particlesPerSecond=\"1000\" ") + c.lengths});
        const EmitterRuntimeNode& node = *runtimeNodes(*handle)[0];
        std::string pattern;
        size_t before = 0;
        for (size_t step = 0; step < std::strlen(c.pattern); ++step)
        {
            updateEmitters();
            const size_t now = liveCount();
            pattern += node.paused ? 'P' : 'E';
            // The system's own Update is not called, so no particle fades out and the count grows
            // exactly when the node emits: 1000 x 0.004 = 4 a step.
            EXPECT_EQ(now > before, !node.paused) << c.lengths << " step " << step;
            EXPECT_LE(node.phaseTimer, std::max(node.emitLength, node.pauseLength) + 1e-12);
            before = now;
        }
        EXPECT_EQ(pattern, c.pattern) << c.lengths;
    }
}

// A matching node adds its change of offset, divided by the step time, to the particle's speed.
// The owner's position is left out of that difference, although it does move the place where
// particles appear.
TEST_F(EmitterTest, MatchingSpeedAddsTheNodesOwnMotionButNotTheOwners)
{
    for (const bool matching : {true, false})
    {
        freeEmitters();
        system.Reset();
        EmitterInstance* handle =
            start({std::string("pivitParent=\"-1\" pivitDistance=\"10\" "
                               "pivitDistanceMax=\"10\" pivitRotationSpeed_DPS=\"900\" "
                               "particlesPerSecond=\"300\" emitLength=\"1\" matchSpeedFlag=") +
                   (matching ? "\"true\"" : "\"false\"")});
        updateEmitters();
        // If this move were counted, it would add 50 / 0.004 = 12500 to the second particle's
        // speed.
        handle->x += 50; // the owner's move
        updateEmitters();
        const std::vector<Particle> out = particles();
        // At 300 a second the interval is 0.00333 s, so each of the two steps yields one particle.
        ASSERT_EQ(out.size(), 2u);
        // On its first update a node has no earlier offset to compare with, so even a matching one
        // adds no speed.
        EXPECT_EQ(out[0].vx, 0);
        EXPECT_EQ(out[0].vy, 0);
        const double turn = 0.004 * 900 * 3.14159 / 180;
        const double vx = matching ? (std::cos(2 * turn) - std::cos(turn)) * 10 / 0.004 : 0;
        const double vy = matching ? (std::sin(2 * turn) - std::sin(turn)) * 10 / 0.004 : 0;
        EXPECT_NEAR(out[1].vx, vx, 1e-9);
        EXPECT_NEAR(out[1].vy, vy, 1e-9);
        EXPECT_NEAR(out[1].x, 150 + std::cos(2 * turn) * 10, 1e-9);
    }
}

TEST_F(EmitterTest, TheSameSeedEmitsTheSameParticles)
{
    const std::vector<std::string> node = {
        "pivitParent=\"-1\" particlesPerSecond=\"2500\" particleLowSpeed_PPS=\"40\" "
        "particleHighSpeed_PPS=\"-40\" spraySpread=\"360\" emitLength=\"1\""};
    std::vector<std::vector<double>> runs;
    for (int run = 0; run < 2; ++run)
    {
        freeEmitters();
        system.Reset();
        // Seeding comes before start, so every random draw from the emitter's creation onwards is
        // repeated in the second run.
        seedRandom(1234);
        start(node);
        for (int i = 0; i < 5; ++i)
            updateEmitters();
        std::vector<double> values;
        for (const Particle& particle : particles())
            values.insert(values.end(), {particle.x, particle.y, particle.vx, particle.vy});
        runs.push_back(values);
    }
    // Four values are stored for each particle, so this asks for more than 40 of the 50 that 2500
    // a second gives in five steps. Two empty runs would be equal as well and prove nothing.
    EXPECT_GT(runs[0].size(), 4u * 40);
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(EmitterTest, EmittersAreFoundByExactNameAndEndedByHandle)
{
    parseEmitterText("<X><EMITTER name=\"twin\"><NODE /></EMITTER>"
                     "<EMITTER name=\"twin\"><NODE /><NODE /></EMITTER>"
                     "<EMITTER name=\"other\"><NODE /></EMITTER>");
    // Names are compared with their case, and a failed search adds no instance.
    EXPECT_EQ(createEmitter(system, 0, 0, 0, "Twin"), nullptr);
    EXPECT_EQ(createEmitter(system, 0, 0, 0, "nothing"), nullptr);
    EXPECT_EQ(instanceCount(), 0);
    EmitterInstance* first = createEmitter(system, 1, 2, 0, "twin");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(runtimeNodes(*first).size(), 1u) << "the earlier definition wins";
    EXPECT_EQ(first->x, 1);
    EXPECT_EQ(first->y, 2);
    EXPECT_EQ(first->system, &system);
    EmitterInstance* second = createEmitter(system, 0, 0, 0, "other");
    EmitterInstance* third = createEmitter(system, 0, 0, 0, "other");

    destroyEmitter(second);
    // A handle that has left the list, or a null one, changes nothing, so the count stays at 2 and
    // the neighbours keep their order.
    destroyEmitter(second); // no longer known
    destroyEmitter(nullptr);
    EXPECT_EQ(instanceCount(), 2);
    EXPECT_EQ(&emitterInstances.head->element, first);
    EXPECT_EQ(&emitterInstances.tail->element, third);

    // The call removes the instance at current and moves current to the next one. It returns 1
    // while there is a next one and 0 when the list is used up, so a loop must not step on by
    // itself as well.
    emitterInstances.current = emitterInstances.head;
    EXPECT_EQ(removeCurrentEmitterAndStep(), 1);
    EXPECT_EQ(&emitterInstances.current->element, third);
    EXPECT_EQ(removeCurrentEmitterAndStep(), 0);
    EXPECT_EQ(instanceCount(), 0);

    createEmitter(system, 0, 0, 0, "other");
    createEmitter(system, 0, 0, 0, "other");
    emitterInstances.current = nullptr; // an owner's search that ran off the end
    // Clearing does not depend on where current points. It drops instances and leaves the
    // definitions, so new emitters can be started without loading again.
    clearEmitterInstances();
    EXPECT_EQ(emitterInstances.head, nullptr);
    EXPECT_EQ(definitions().size(), 3u);
}

// Feeds extreme values through parsing, updating, moving and drawing. Each update has to return,
// within the particle limit, whatever the node says.
TEST_F(EmitterTest, HostileNodesEndEveryUpdateWithABoundedParticleCount)
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    PixelFormat* savedFormat = currentPixelFormat;
    currentPixelFormat = &format;
    std::vector<uint32_t> frame(800 * 600);
    constexpr int kEither = -1; // whether these emit at all depends on rounding
    const struct
    {
        const char* node;
        int emits;
    } cases[] = {
        {"emitLength=\"0\" pauseLength=\"0\"", true},
        {"emitLength=\"-5\" pauseLength=\"-5\"", true},
        {"emitLength=\"1e-300\"", true},
        {"emitLength=\"1e-300\" pauseLength=\"1e-300\"", kEither},
        {"emitLength=\"0\" pauseLength=\"1e-300\"", kEither},
        {"emitLength=\"1\" pauseLength=\"1e-300\"", true},
        {"emitLength=\"1e308\" pauseLength=\"1e308\"", true},
        {"particlesPerSecond=\"1e308\"", true},
        {"particlesPerSecond=\"1e-300\"", false},
        {"particlesPerSecond=\"0\"", false},
        {"particlesPerSecond=\"-100\"", false},
        {"particlesPerSecond=\"inf\"", false},
        {"particlesPerSecond=\"nan\"", false},
        {"pivitDistance=\"1e308\" pivitDistanceMax=\"-1e308\" pivitDistanceSpeed_PPS=\"1e308\"",
         true},
        {"pivitDistanceMin=\"1e308\" pivitDistanceSpeed_PPS=\"-1e308\" matchSpeedFlag=\"true\"",
         true},
        {"particleLowSpeed_PPS=\"1e308\" particleHighSpeed_PPS=\"-1e308\"", true},
        {"pivitRotationSpeed_DPS=\"1e308\" sprayRotationSpeed_DPS=\"1e308\" "
         "spraySpread=\"1e308\"",
         true},
        {"pivitParent=\"2147483647\" pivitDistance=\"1e308\"", true},
        {"pivitParent=\"-2147483648\"", true},
        {"a=\"100000\"", true},
    };
    for (const auto& c : cases)
    {
        freeEmitters();
        system.Reset();
        // The first of two equal keys counts, so the case's own values win.
        const std::string node =
            std::string(c.node) + " particlesPerSecond=\"100000\" emitLength=\"1\"";
        // Two equal nodes also make the pivot wrap over two entries, and they are why the limit
        // below is doubled.
        EmitterInstance* handle = start({node, node});
        ASSERT_NE(handle, nullptr) << c.node;
        size_t emitted = 0;
        for (int step = 0; step < 20; ++step)
        {
            const size_t before = liveCount();
            updateEmitters();
            const size_t now = liveCount();
            // Counted before system.Update can take particles away, so the unsigned difference
            // cannot wrap below zero.
            EXPECT_LE(now - before, size_t(2 * kMaxParticlesPerNodeUpdate)) << c.node;
            emitted += now - before;
            system.Update();
            // Huge speeds and distances put particles far off the frame, so drawing each step
            // tests the clipping too.
            system.Draw(reinterpret_cast<uint8_t*>(frame.data()), 800 * 4);
        }
        if (c.emits != kEither)
        {
            EXPECT_EQ(emitted > 0, c.emits == 1) << c.node;
        }
    }
    currentPixelFormat = savedFormat;
}

// Adds an empty working folder to the emitter fixture, so that relative paths given to
// loadEmitterFile resolve inside it.
class EmitterFileTest : public EmitterTest
{
protected:
    void SetUp() override
    {
        EmitterTest::SetUp();
        folder = freshTestFolder("emitters");
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        EmitterTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // The text is taken by value because scrambling overwrites it in place.
    static void writeScrambled(const std::string& path, std::string text)
    {
        scrambleFile(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()));
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path folder;
};

TEST_F(EmitterFileTest, AFileIsDescrambledAndAppendedOrRefusedWhole)
{
    std::filesystem::create_directory("weapdata");
    writeScrambled("weapdata/Sparks.emi", emitterText({"", ""}));
    // The file was written as Sparks.emi under weapdata, so case and backslashes in the asked path
    // must not matter.
    EXPECT_EQ(loadEmitterFile("WEAPDATA\\sparks.emi"), 1);
    EXPECT_EQ(definitions(), (std::vector<std::pair<std::string, int>>{{"e", 2}}));

    std::ofstream("empty.emi").close();
    // An empty file counts as loaded though it adds no definition; a missing file or a null path
    // gives 0.
    EXPECT_EQ(loadEmitterFile("empty.emi"), 1);
    EXPECT_EQ(loadEmitterFile("missing.emi"), 0);
    EXPECT_EQ(loadEmitterFile("../emitters.emi"), 0);
    EXPECT_EQ(loadEmitterFile(nullptr), 0);

    // A zero byte ends the text: what follows it is never read.
    std::string cut = emitterText({""}) + '\0' + "<EMITTER name=\"after\"><NODE />";
    // This puts a zero byte just before the first closing tag, so the text ends right after the
    // NODE. The unclosed definition still counts, making two with the one from Sparks.emi, while
    // "after" is not read.
    cut.insert(cut.find("</EMITTER>"), std::string(1, '\0'));
    writeScrambled("cut.emi", cut);
    EXPECT_EQ(loadEmitterFile("cut.emi"), 1);
    EXPECT_EQ(definitions().size(), 2u);

    writeScrambled("huge.emi", emitterText({""}));
    // The file begins with a proper definition and is then stretched one byte past the limit of
    // 16777216. The size alone refuses it, so the count below stays at 2.
    std::filesystem::resize_file("huge.emi", uintmax_t(kMaxEmitterFileBytes) + 1);
    const size_t start = logLength();
    EXPECT_EQ(loadEmitterFile("huge.emi"), 0);
    EXPECT_TRUE(linesInOrder(logTextFrom(start),
                             {"huge.emi is too large to be an emitter file (16777217 bytes); "
                              "nothing of it is loaded\n"}));
    EXPECT_EQ(definitions().size(), 2u);
}

} // namespace
