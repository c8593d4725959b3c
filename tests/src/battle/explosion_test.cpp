// Explosions on an empty field with hand-placed tanks: the section reader and its bounds, ring
// counts and timing, damage and throws, charring, digging and building, and drawing.
#include "src/battle/explosion.h"

#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Spawns explosions from short section texts, steps them with updateAllExplosions and checks their
// rings, the scores, the thrown tanks, the dirt mask and the drawn pixels. An explosion keeps one
// colour value per radius in its rings, with 0 for a ring that is not coloured. Most expectations
// are worked out by hand; the dug disc and the drawn frames are compared with slower reference
// drawings made by helpers here. Option rows, scores, tanks, palette and pixel format are global,
// so the fixture resets or restores them around each test.
constexpr int32_t kSizeRow = 1;
// The value in this row strengthens scaled throws by the factor (value + 1).
constexpr int32_t kKickRow = 2;
// Far above what the longest case needs: 2000 rings at five steps each grow in about 10,000 steps.
constexpr int kStepBound = 200000;

class ExplosionTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        buildTrigTables();
        freeAllTanks();
        // Damage is credited to player 0, whose score the damage test reads.
        currentTankIndex = 0;
        playerRecords[0].score = playerRecords[1].score = 0;
        gameOptionRows[kSizeRow].value = 0;
        gameOptionRows[kKickRow].value = 0;
        savedPointer = currentPixelFormat;
        // Tests write into the palette itself, so its bytes are saved, where for the pixel format
        // the pointer is enough.
        std::memcpy(savedPalette, currentPalette, sizeof savedPalette);
    }
    void TearDown() override
    {
        freeExplosionDefs();
        freeAllTanks();
        playerRecords[0].score = playerRecords[1].score = 0;
        gameOptionRows[kSizeRow].value = 0;
        gameOptionRows[kKickRow].value = 0;
        // Some tests point this at a format on their own stack, which is gone by now.
        currentPixelFormat = savedPointer;
        std::memcpy(currentPalette, savedPalette, sizeof savedPalette);
        EmptyFieldTest::TearDown();
    }

    // The name matters to the ring count: CanopyErase is treated differently from other names.
    static const ExplosionDef& parse(const std::string& body, const char* name = "Boom")
    {
        const std::string text = "{ " + body + " }";
        BlockReader block(text.c_str(), "test.wep");
        block.beginSection("EXPLOSION:", name);
        return *static_cast<const ExplosionDef*>(parseExplosionDef(block, name));
    }
    // Steps until the explosion is removed; false when it outlives the bound.
    static bool runOut(int bound = kStepBound)
    {
        // Stops early once the list is empty; the answer is taken from the list, so an explosion
        // that ends on the last permitted step still counts as done.
        for (int n = 0; n < bound && anyExplosionActive(); ++n)
            updateAllExplosions();
        return !anyExplosionActive();
    }
    // Tank 0 far off; tank 1 with its hit centre at (x, y) and its base point 8 px below.
    Tank& targetAt(double x, double y)
    {
        // Added first so that it gets index 0, the current tank; the target is then tank 1 and not
        // the one that fired. At 10000 it is out of reach of the rings.
        Tank& far = *addTank();
        far.x = far.m_centreX = 10000;
        far.y = far.m_centreY = 10000;
        Tank& tank = *addTank();
        tank.x = tank.m_centreX = x;
        tank.y = y + 8;
        tank.m_centreY = y;
        return tank;
    }

    PixelFormat* savedPointer = nullptr;
    uint8_t savedPalette[kPaletteBytes] = {};
};

TEST_F(ExplosionTest, SectionsReadTheirKeys)
{
    // Words become numbers here: EXPLOSION_IN is -1 and EXPLOSION_OUT 1, LARGE is 2, and the char
    // style OFF is 2.
    const ExplosionDef& d = parse(
        "RADIUS: 12 DAMAGE: 40 DOUBLE_UP_FLAG: TRUE DIRTFALL_FLAG: TRUE ERASE_TERRAIN_FLAG: TRUE"
        " THROW_TANK_FLAG: TRUE THROW_TANK_STYLE: SCALED THROW_TANK_MAGNITUDE: 1.5"
        " THROW_TANK_ANGLE_FLAG: TRUE THROW_TANK_ANGLE: 280 THROW_TANK_ANGLE_SPREAD: 20"
        " CHAR_TERRAIN_STYLE: OFF CHAR_TERRAIN_AMOUNT: -30 DRAW_DIRECTION: EXPLOSION_IN"
        " DRAW_COLOR: 7 DRAW_COLOR_DIRECTION: 2 DRAW_COLOR_LENGTH: 5 ERASE_DIRECTION: EXPLOSION_OUT"
        " ERASE_DELAY: 9 ERASE_COLOR: 33 RANDOMIZE_ANGLEPOWER_FLAG: TRUE"
        " OVERRIDE_CONFIG_SIZE: LARGE SOUND_EFFECT: NONE");
    EXPECT_STREQ(d.name, "Boom");
    EXPECT_EQ(d.radius, 12);
    EXPECT_EQ(d.damage, 40);
    EXPECT_EQ(d.doubleUp, 1);
    EXPECT_EQ(d.dirtFall, 1);
    EXPECT_EQ(d.eraseTerrain, 1);
    EXPECT_EQ(d.throwTank, 1);
    // SCALED is 0, the value an absent key gives too; FIXED is 1.
    EXPECT_EQ(d.throwStyle, 0);
    EXPECT_DOUBLE_EQ(d.throwMagnitude, 1.5);
    EXPECT_EQ(d.throwAngleFlag, 1);
    EXPECT_DOUBLE_EQ(d.throwAngle, 280);
    EXPECT_DOUBLE_EQ(d.throwSpread, 20);
    EXPECT_EQ(d.charStyle, 2);
    // The amount keeps its sign.
    EXPECT_EQ(d.charAmount, -30);
    EXPECT_EQ(d.drawDirection, -1);
    EXPECT_EQ(d.drawColour, 7);
    EXPECT_EQ(d.colourStep, 2);
    EXPECT_EQ(d.colourLength, 5);
    EXPECT_EQ(d.eraseDirection, 1);
    EXPECT_EQ(d.eraseDelay, 9);
    EXPECT_EQ(d.eraseColour, 33);
    EXPECT_EQ(d.randomizeAim, 1);
    EXPECT_EQ(d.overrideFlag, 1);
    EXPECT_EQ(d.overrideSize, 2);
    EXPECT_EQ(d.sound.on, 0);
}

TEST_F(ExplosionTest, WordsAndBoundsOfEachKey)
{
    // The radius is held between 1 and kMaxExplosionRadius, and "nan" ends up at 1. A direction
    // word that is not known leaves the outward 1. Flags are case sensitive, so "true" does not
    // set one.
    const struct
    {
        const char* body;
        int32_t radius, drawDirection, eraseDirection, dirtFall, throwStyle, charStyle;
        // HUGE is no known size and leaves the override off. The erase delay is bounded from above
        // alone: -4 stays -4.
        int32_t overrideFlag, eraseDelay;
    } cases[] = {
        {"", 1, 1, 1, 0, 0, 0, 0, 0}, // empty section: bounded to a working one
        {"RADIUS: 0", 1, 1, 1, 0, 0, 0, 0, 0},
        {"RADIUS: -5", 1, 1, 1, 0, 0, 0, 0, 0},
        {"RADIUS: 2000000000", kMaxExplosionRadius, 1, 1, 0, 0, 0, 0, 0},
        {"RADIUS: 1000", 1000, 1, 1, 0, 0, 0, 0, 0},
        {"RADIUS: nan DRAW_DIRECTION: SIDEWAYS", 1, 1, 1, 0, 0, 0, 0, 0},
        {"DRAW_DIRECTION: EXPLOSION_IN ERASE_DIRECTION: EXPLOSION_IN", 1, -1, -1, 0, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: TRUE", 1, 1, 1, 1, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: FALSE", 1, 1, 1, 0, 0, 0, 0, 0},
        {"DIRTFALL_FLAG: true", 1, 1, 1, 0, 0, 0, 0, 0},
        {"THROW_TANK_STYLE: FIXED", 1, 1, 1, 0, 1, 0, 0, 0},
        {"CHAR_TERRAIN_STYLE: ON", 1, 1, 1, 0, 0, 1, 0, 0},
        {"CHAR_TERRAIN_STYLE: MAYBE", 1, 1, 1, 0, 0, 0, 0, 0},
        {"OVERRIDE_CONFIG_SIZE: HUGE", 1, 1, 1, 0, 0, 0, 0, 0},
        {"OVERRIDE_CONFIG_SIZE: SMALL", 1, 1, 1, 0, 0, 0, 1, 0},
        {"ERASE_DELAY: -4", 1, 1, 1, 0, 0, 0, 0, -4},
        {"ERASE_DELAY: 2000000000", 1, 1, 1, 0, 0, 0, 0, kMaxEraseDelay},
        {"UNKNOWN_KEY: 5 RADIUS: 3", 3, 1, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const ExplosionDef& d = parse(c.body);
        EXPECT_EQ(d.radius, c.radius);
        EXPECT_EQ(d.drawDirection, c.drawDirection);
        EXPECT_EQ(d.eraseDirection, c.eraseDirection);
        EXPECT_EQ(d.dirtFall, c.dirtFall);
        EXPECT_EQ(d.throwStyle, c.throwStyle);
        EXPECT_EQ(d.charStyle, c.charStyle);
        EXPECT_EQ(d.overrideFlag, c.overrideFlag);
        EXPECT_EQ(d.eraseDelay, c.eraseDelay);
    }
}

TEST_F(ExplosionTest, RingCountsFollowTheSizeSetting)
{
    // Sizes 0, 1 and 2 multiply the radius by 1, 1.5 and 2, so 10 gives 10, 15 or 20 rings. An
    // override in the section wins over the setting, and CanopyErase keeps its radius whatever
    // either of them says.
    const struct
    {
        const char* name;
        const char* body;
        int32_t size;
        int32_t rings;
    } cases[] = {
        {"Boom", "RADIUS: 10", 0, 10},
        {"Boom", "RADIUS: 10", 1, 15},
        {"Boom", "RADIUS: 10", 2, 20},
        {"Boom", "RADIUS: 10 OVERRIDE_CONFIG_SIZE: MEDIUM", 2, 15},
        {"CanopyErase", "RADIUS: 10", 2, 10},
        {"CanopyErase", "RADIUS: 10 OVERRIDE_CONFIG_SIZE: LARGE", 0, 10},
        {"Boom", "RADIUS: 1000", 2, 2000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.body);
        gameOptionRows[kSizeRow].value = c.size;
        const Explosion& e = spawnExplosion(400, 200, parse(c.body, c.name));
        EXPECT_EQ(e.count, c.rings);
        EXPECT_EQ(e.rings.size(), size_t(c.rings));
        // Removes the explosion that e refers to, so e must not be read after this.
        clearAllExplosions();
    }
}

TEST_F(ExplosionTest, RingKIsColouredAtStepSixPlusFiveK)
{
    // The erase delay of 100 keeps the first rings from being erased while they are being checked,
    // and a colour of 9 keeps a coloured ring from looking like an empty one.
    const Explosion& e = spawnExplosion(400, 200,
                                        parse("RADIUS: 10 DRAW_COLOR: 9"
                                              " DRAW_DIRECTION: EXPLOSION_OUT"
                                              " ERASE_DIRECTION: EXPLOSION_OUT"
                                              " ERASE_DELAY: 100"));
    // Ring 0 comes at step 6, ring 1 at step 11 and ring 8 at step 46, the last one run here. Ring
    // 9 is left out because the last of the ten is not coloured.
    for (int step = 1; step <= 6 + 5 * 8; ++step)
    {
        updateAllExplosions();
        for (int32_t k = 0; k < 9; ++k)
            ASSERT_EQ(e.rings[size_t(k)] != 0, step >= 6 + 5 * k)
                << "step " << step << " ring " << k;
    }
    EXPECT_TRUE(runOut());
}

TEST_F(ExplosionTest, TanksTakeDamageOnceWhenTheRingsReachThem)
{
    const int32_t count = 30;
    // Up to 15 pixels the damage is whole; beyond that each pixel takes off 1/30. Distance 16
    // gives 100 * 29 / 30 = 96, and 43 gives 100 * 2 / 30 = 6. At 44 the formula would still give
    // 3, but the rings do not get that far.
    const struct
    {
        int32_t distance;
        int32_t points; // -1: never hit
    } cases[] = {
        {0, 100},         {15, 100}, {16, 100 * (count - 1) / count}, {count + 13, 100 * 2 / count},
        {count + 14, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        // Without this the tanks of the last case would stay and the new target would no longer be
        // tank 1.
        freeAllTanks();
        playerRecords[0].score = 0;
        targetAt(400 + c.distance, 200);
        const Explosion& e =
            spawnExplosion(400, 200, parse("RADIUS: 30 DAMAGE: 100 ERASE_DELAY: 5"));
        int hitStep = -1;
        for (int step = 0; step < kStepBound && anyExplosionActive(); ++step)
        {
            updateAllExplosions();
            // The list is checked before e is read, because e is gone once the explosion is
            // removed.
            if (hitStep < 0 && playerRecords[0].score != 0 && anyExplosionActive())
            {
                hitStep = step;
                // A hit may come when the growing ring is within 14 pixels of the tank's centre,
                // but no sooner: for distance 43 the index must have reached 29.
                EXPECT_GE(e.drawIndex, c.distance - 14);
            }
        }
        EXPECT_FALSE(anyExplosionActive());
        // An exact match also shows that the damage was given once, although the rings go on
        // growing after the hit. The -1 of a miss becomes a score of 0.
        EXPECT_EQ(playerRecords[0].score, std::max(c.points, 0));
        EXPECT_EQ(hitStep >= 0, c.points > 0);
    }
}

TEST_F(ExplosionTest, FullDamageWithinFifteenPixelsForEveryRadiusAndDamage)
{
    // The falloff in integers: doubles lose the last point at some pairs (damage 1, radius 49).
    for (int32_t damage = 1; damage <= 200; ++damage)
        for (int32_t radius = 1; radius <= 200; ++radius)
            for (int64_t d : {0, 15})
                ASSERT_EQ(blastPoints(damage, radius, d), damage) << damage << " " << radius;
    // One pixel past the full range: 100 * (30 - 1) / 30 = 96.7, cut to 96.
    EXPECT_EQ(blastPoints(100, 30, 16), 96);
    // The largest damage must come through whole, without overflowing on the way.
    EXPECT_EQ(blastPoints(INT32_MAX, 1, 0), INT32_MAX);
}

TEST_F(ExplosionTest, ThrowsLeanAwayFromTheBlast)
{
    // Angles run from +x through down at 90, so 270 is straight up. A tank to the right of the
    // blast is thrown up and to the right at 315, one to the left at 225, and one directly above
    // or below goes straight up.
    const struct
    {
        double dx, dy;
        int32_t angle;
    } cases[] = {{30, 0, 315}, {-30, 0, 225}, {0, -30, 270}, {0, 30, 270}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        freeAllTanks();
        Tank& tank = targetAt(0, 0);
        tank.x = tank.m_centreX = 400 + c.dx;
        tank.y = 200 + c.dy;
        // Undoes the 8 pixel offset set by targetAt, so that dy holds for both points of the tank.
        tank.m_centreY = tank.y;
        const double x0 = tank.x, y0 = tank.y;
        spawnExplosion(400, 200,
                       parse("RADIUS: 40 DAMAGE: 10 THROW_TANK_FLAG: TRUE"
                             " THROW_TANK_STYLE: FIXED THROW_TANK_MAGNITUDE: 2"));
        EXPECT_TRUE(runOut());
        EXPECT_EQ(tank.mode, TANK_THROWN);
        // Compared as floats, since the expected value comes from the float trig tables.
        EXPECT_FLOAT_EQ(float(tank.m_vx), tableCos(c.angle) * 2);
        EXPECT_FLOAT_EQ(float(tank.m_vy), tableSin(c.angle) * 2);
        // The throw itself moves the tank by one step of its speed; no tank update runs in this
        // test. A second throw would show here as a larger distance.
        EXPECT_DOUBLE_EQ(tank.x, x0 + tank.m_vx);
        EXPECT_DOUBLE_EQ(tank.y, y0 + tank.m_vy);
    }
}

TEST_F(ExplosionTest, ScaledThrowFollowsPointsAndKick)
{
    // A magnitude of 0 counts as 1. In the last row the doubled kick and the halved magnitude
    // cancel out, so it must match the second.
    const struct
    {
        int32_t damage;
        int32_t kick;
        double magnitude;
    } cases[] = {{0, 0, 0}, {50, 0, 0}, {50, 2, 0}, {50, 1, 0.5}};
    for (const auto& c : cases)
    {
        // Packs damage and kick into one number, such as 502 for damage 50 and kick 2, which is
        // different for each row.
        SCOPED_TRACE(c.damage * 10 + c.kick);
        freeAllTanks();
        gameOptionRows[kKickRow].value = c.kick;
        Tank& tank = targetAt(430, 200);
        tank.y = 200; // level with the blast: thrown at 315
        spawnExplosion(400, 200,
                       parse("RADIUS: 40 THROW_TANK_FLAG: TRUE THROW_TANK_STYLE: SCALED DAMAGE: " +
                             std::to_string(c.damage) +
                             " THROW_TANK_MAGNITUDE: " + std::to_string(c.magnitude)));
        EXPECT_TRUE(runOut());
        // A 0-point throw still sets the tank flying.
        EXPECT_EQ(tank.mode, TANK_THROWN);
        // 30 pixels away with 40 rings leaves 50 * 25 / 40 = 31 points.
        const int32_t points = blastPoints(c.damage, 40, 30);
        // For 31 points with no kick and magnitude 1 this is 0.038 * 31 = 1.178.
        const double force = 0.038 * (c.kick + 1) * (c.magnitude != 0 ? c.magnitude : 1) * points;
        EXPECT_FLOAT_EQ(float(tank.m_vx), float(tableCos(315) * force));
    }
}

TEST_F(ExplosionTest, InwardExplosionCharsInItsFirstFrame)
{
    // The check needs a 32-bit terrain image, which the loop below paints white so that any
    // darkening shows.
    makeField(32);
    for (int32_t y = 0; y < 450; ++y)
        for (int32_t x = 0; x < 800; ++x)
            reinterpret_cast<uint32_t*>(terrain.m_image.pixels + y * terrain.m_image.pitch)[x] =
                0x00FFFFFF;
    // The pitch is in bytes, so the row offset is added before the cast to 32-bit pixels.
    const auto pixel = [](int32_t x, int32_t y)
    { return reinterpret_cast<uint32_t*>(terrain.m_image.pixels + y * terrain.m_image.pitch)[x]; };
    const Explosion& e = spawnExplosion(400, 200,
                                        parse("RADIUS: 20 DRAW_DIRECTION: EXPLOSION_IN"
                                              " CHAR_TERRAIN_STYLE: ON CHAR_TERRAIN_AMOUNT: 128"));
    for (int step = 0; step < 5; ++step)
        updateAllExplosions();
    // The first frame comes at step 6, so after five steps the ground must still be untouched.
    EXPECT_EQ(pixel(400, 200), 0x00FFFFFFu);
    updateAllExplosions();
    EXPECT_EQ(e.charred, 1);
    EXPECT_LT(pixel(400, 200) & 0xFF, 0xFFu);
    // 30 pixels from the centre lies outside the 20 rings.
    EXPECT_EQ(pixel(400 + 30, 200), 0x00FFFFFFu);
    EXPECT_TRUE(runOut());
}

// The mask a disc of `radius` leaves in an empty mask at (400, 200).
std::vector<uint8_t> referenceDisc(int32_t radius, uint8_t value, bool doubleUp)
{
    std::vector<uint8_t> mask(800 * 450, 0);
    // The raster functions draw through a global target. One byte stands for one pixel here, so
    // the pitch equals the width and no pixel format is needed.
    RasterTarget.pixels = mask.data();
    RasterTarget.pitch = 800;
    RasterTarget.width = 800;
    RasterTarget.height = 450;
    // The clip corners are inclusive.
    RasterTarget.clip = {0, 0, 799, 449};
    fillCircle8(radius, 400, 200, value);
    if (doubleUp)
        fillCircle8(radius, 401, 200, value);
    return mask;
}

TEST_F(ExplosionTest, DigsOrBuildsTheDiscOfTheLastRing)
{
    // An erase colour of 0, or none, digs. Other values build, and what lands in the mask is
    // kGeneratedDirt whatever the colour, even for 300, which does not fit in a byte.
    const struct
    {
        const char* body;
        uint8_t before, after;
        bool doubleUp;
    } cases[] = {
        {"ERASE_TERRAIN_FLAG: TRUE", kGeneratedDirt, 0, false},
        {"ERASE_TERRAIN_FLAG: TRUE DOUBLE_UP_FLAG: TRUE", kGeneratedDirt, 0, true},
        {"ERASE_TERRAIN_FLAG: TRUE ERASE_COLOR: 40", 0, kGeneratedDirt, false},
        {"ERASE_TERRAIN_FLAG: TRUE ERASE_COLOR: 300 DOUBLE_UP_FLAG: TRUE", 0, kGeneratedDirt, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        // A new field for each row, since the row before has already changed the mask.
        makeField(32);
        fill(0, 0, 799, 449, c.before);
        spawnExplosion(400, 200, parse(std::string("RADIUS: 25 ") + c.body));
        EXPECT_TRUE(runOut());
        // The last ring grown is count - 2: the ring at the end is never coloured.
        std::vector<uint8_t> expected = referenceDisc(23, 1, c.doubleUp);
        // Mismatches are counted and checked once, so a wrong disc gives one failure and not one
        // for each of up to 360,000 pixels. Pixels outside the disc must keep their old value.
        int32_t wrong = 0;
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                wrong += mask(x, y) != (expected[size_t(y) * 800 + x] ? c.after : c.before);
        EXPECT_EQ(wrong, 0);
    }
}

// Every ring drawn as the naive order would: a disc per ring in growing radius.
void drawRingByRing(const Explosion& e, uint8_t* target, int32_t pitch)
{
    RasterTarget.pixels = target;
    RasterTarget.pitch = pitch;
    RasterTarget.width = 800;
    RasterTarget.height = 450;
    RasterTarget.clip = {0, 0, 799, 449};
    // fillCircle turns the palette colour into this format, so it must match the depth of the
    // buffer.
    RasterTarget.format = *currentPixelFormat;
    const int32_t cx = int32_t(e.x), cy = int32_t(e.y);
    // Each disc covers the smaller ones before it, so the outermost coloured ring decides what is
    // seen. That is why a single disc can give the same picture.
    for (int32_t i = 0; i < e.count; ++i)
    {
        const uint32_t v = e.rings[size_t(i)];
        // The whole value is tested, not its low byte: 256 is a coloured ring that uses palette
        // entry 0.
        if (v == 0)
            continue;
        // Entries are four bytes long, and the mask makes colours past 255 wrap round.
        const uint8_t* entry = currentPalette + 4 * (v & 0xFF);
        fillCircle(i, cx, cy, entry[0], entry[1], entry[2]);
        if (e.def.doubleUp == 1)
            fillCircle(i, cx + 1, cy, entry[0], entry[1], entry[2]);
    }
}

TEST_F(ExplosionTest, OneDiscDrawEqualsRingByRing)
{
    // Neighbouring entries get different colours, so a ring drawn with the wrong index changes the
    // buffer.
    for (int32_t i = 0; i < 256; ++i)
    {
        currentPalette[4 * i] = uint8_t(i);
        currentPalette[4 * i + 1] = uint8_t(255 - i);
        currentPalette[4 * i + 2] = uint8_t(i * 7);
    }
    for (int32_t bits : {16, 32})
        for (const char* body : {"DRAW_COLOR: 10 DRAW_COLOR_DIRECTION: 3 DRAW_COLOR_LENGTH: 4",
                                 "DRAW_COLOR: 10 DRAW_COLOR_DIRECTION: 1 DOUBLE_UP_FLAG: TRUE",
                                 "DRAW_COLOR: 250 DRAW_COLOR_DIRECTION: 3"}) // cycles past 255
        {
            SCOPED_TRACE(std::to_string(bits) + " " + body);
            PixelFormat format;
            if (bits == 16)
                format.Set(16, 0xF800, 0x07E0, 0x001F, 0);
            else
                format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
            currentPixelFormat = &format;
            // 1600 bytes a row at 16 bits and 3200 at 32.
            const int32_t pitch = 800 * bits / 8;
            // Centred 10 pixels from the right edge, so the larger rings are clipped there.
            const Explosion& e =
                spawnExplosion(790, 20, parse(std::string("RADIUS: 20 ERASE_DELAY: 8 ") + body));
            int frames = 0;
            while (anyExplosionActive() && frames < kStepBound)
            {
                // Both buffers start out black in each round, so nothing left from the step before
                // can hide a missing draw.
                std::vector<uint8_t> fast(size_t(pitch) * 450, 0), slow(size_t(pitch) * 450, 0);
                drawExplosion(e, fast.data(), pitch);
                drawRingByRing(e, slow.data(), pitch);
                ASSERT_EQ(fast, slow) << "step " << frames;
                // Stepped after the comparison: the state before the first ring is compared too,
                // and e is not read once the explosion has been removed.
                updateAllExplosions();
                ++frames;
            }
            EXPECT_FALSE(anyExplosionActive());
        }
}

TEST_F(ExplosionTest, MaskedPaletteDrawsBlendedOutlines)
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &format;
    // Laid out like the palette, four bytes an entry, with the alpha in the first; entry 20 starts
    // at byte 80.
    std::vector<uint8_t> alphas(1024, 0);
    alphas[4 * 20] = 255;
    Image maskImage;
    maskImage.sourcePalette = alphas.data();
    currentPalette[4 * 20] = 0xFF;
    currentPalette[4 * 20 + 1] = 0;
    currentPalette[4 * 20 + 2] = 0;
    // A copy, so that the mask image is attached here without changing the parsed definition.
    ExplosionDef def = parse("RADIUS: 12 DRAW_COLOR: 20 ERASE_DELAY: 100");
    def.paletteMaskImage = &maskImage;
    const Explosion& e = spawnExplosion(400, 200, def);
    // Ring k appears at step 6 + 5k, so after 60 steps rings 0 to 10 are coloured.
    for (int step = 0; step < 60; ++step)
        updateAllExplosions();
    ASSERT_GT(e.drawIndex, 5);
    std::vector<uint32_t> target(800 * 450, 0);
    drawExplosion(e, reinterpret_cast<uint8_t*>(target.data()), 3200);
    // The ring at radius 3 is an opaque red outline; beyond every ring stays black.
    EXPECT_GE(target[200 * 800 + 403] & 0xFFFFFF, 0xF00000u);
    // Green and blue stay empty, so the outline is pure red.
    EXPECT_EQ(target[200 * 800 + 403] & 0xFFFF, 0u);
    EXPECT_EQ(target[200 * 800 + 400 + e.count + 2], 0u);
    // Alpha 0 leaves the buffer as it was, where a filled disc would cover it.
    alphas[4 * 20] = 0;
    // The same explosion is drawn again with nothing but the alpha changed, which shows that the
    // mask is read at drawing time and not copied at the spawn.
    std::vector<uint32_t> untouched(800 * 450, 0);
    drawExplosion(e, reinterpret_cast<uint8_t*>(untouched.data()), 3200);
    EXPECT_EQ(untouched, std::vector<uint32_t>(800 * 450, 0));
    // The vector owns these bytes, so the image lets go of them before it is destroyed.
    maskImage.sourcePalette = nullptr;
}

TEST_F(ExplosionTest, HostileCentresAndSizesRunOut)
{
    // Four centres by three bodies. None of the centres is a usable place on the field, so what is
    // tested is that stepping and drawing still come to an end.
    for (double at : {std::nan(""), 1e300, -1e300, 1e10})
        for (const char* body :
             {"RADIUS: 1000 ERASE_TERRAIN_FLAG: TRUE DIRTFALL_FLAG: TRUE",
              "RADIUS: 0 DAMAGE: 2000000000",
              "RADIUS: 5 ERASE_DELAY: -2000000000 ERASE_DIRECTION: EXPLOSION_IN"})
        {
            SCOPED_TRACE(std::to_string(at) + " " + body);
            // A tank must be present, so that the distance to such a centre is worked out for
            // damage as well.
            targetAt(0, 0);
            // The large setting doubles the ring counts, which makes 2000 of the radius of 1000.
            gameOptionRows[kSizeRow].value = 2;
            const Explosion& e = spawnExplosion(at, at, parse(body));
            std::vector<uint32_t> target(800 * 450, 0);
            PixelFormat format;
            format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
            currentPixelFormat = &format;
            for (int step = 0; step < 100; ++step)
                updateAllExplosions();
            // The short explosions may be over after 100 steps, and e would then refer to a
            // removed one.
            if (anyExplosionActive())
                drawExplosion(e, reinterpret_cast<uint8_t*>(target.data()), 3200);
            EXPECT_TRUE(runOut());
            // The next targetAt counts on starting with no tanks.
            freeAllTanks();
        }
}

} // namespace
