/*
 * Checks how dirt that has lost its support falls, from the zone that starts a column to the pass
 * that settles it. A test paints the mask, marks a zone with markDirtFallZone and steps
 * updateDirtFall; the state in terrain.m_columns, the mask, the frame, the sync log and the
 * recorded sounds show the result. The central rule is that falling moves dirt but neither adds
 * nor loses any, which settle verifies after every step. Marking has to come after painting,
 * because it looks for gaps in the mask as it stands.
 */
#include "src/battle/dirtfall.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/os/null/audio_records.h"
#include "platform/sound.h"
#include "src/battle/common.h"
#include "src/battle/synclog.h"
#include "src/battle/weaponcatalogue.h"
#include "src/settings/gameconfig.h"
#include "tests/src/battle/fieldfixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class DirtFallTest : public EmptyFieldTest
{
protected:
    void SetUp() override
    {
        EmptyFieldTest::SetUp();
        // Loading happens once while samplesLoaded is set, so it is cleared first; otherwise the
        // reset would keep what the previous test loaded.
        dirtFall.samplesLoaded = 0;
        resetDirtFallSounds();
    }
    // Order matters: the logs are closed before their setting is cleared, the samples are freed
    // while the sound system still runs, and the working directory leaves root before the base
    // fixture cleans up.
    void TearDown() override
    {
        closeSyncLogs();
        gameConfig.syncLogTxt = 0;
        syncStepCounter = 0;
        freeDirtFallSounds();
        terrainFallingTest = nullptr;
        for (Image* image : {&frameImage, &backgroundImage})
        {
            image->Destroy();
            image->Init();
        }
        if (soundStarted)
        {
            killSoundSystem();
            sampleTable.clear();
            os::resetAudioRecord();
            std::filesystem::current_path(previous);
        }
        EmptyFieldTest::TearDown();
    }

    // Counts non-zero mask bytes, whatever their value, so rubber, glue and plain dirt weigh the
    // same.
    int32_t dirtInColumn(int32_t x)
    {
        int32_t count = 0;
        for (int32_t y = 0; y < 450; ++y)
            count += mask(x, y) != 0;
        return count;
    }
    int64_t dirtInColumns(int32_t x1, int32_t x2)
    {
        int64_t count = 0;
        for (int32_t x = x1; x <= x2; ++x)
            count += dirtInColumn(x);
        return count;
    }
    // Steps until nothing falls, checking the dirt of the columns after every step; the
    // number of passes it took.
    int32_t settle(int32_t x1, int32_t x2, int32_t maxPasses)
    {
        // The amount at the start is the reference. Callers pass columns whose dirt nothing else
        // changes meanwhile.
        const int64_t dirt = dirtInColumns(x1, x2);
        int32_t steps = 0;
        // A pass needs at most 9 steps, so this allows maxPasses of them and still ends if
        // something falls forever.
        while (anyDirtFalling() && steps < maxPasses * 9)
        {
            updateDirtFall();
            ++steps;
            EXPECT_EQ(dirtInColumns(x1, x2), dirt) << "step " << steps;
        }
        EXPECT_FALSE(anyDirtFalling());
        // A step counts for 4 ms and passes run 30 times a second: 9 steps give 1080 / 1000 = 1
        // pass, 250 steps give 30.
        return steps * 4 * 30 / 1000;
    }
    // No air below the first dirt of the column.
    bool settledColumn(int32_t x)
    {
        // Skips the air on top, then looks for a gap. A column without dirt runs to row 450 and
        // counts as settled.
        int32_t y = 0;
        while (y < 450 && mask(x, y) == 0)
            ++y;
        for (; y < 450; ++y)
            if (mask(x, y) == 0)
                return false;
        return true;
    }
    std::string syncLog()
    {
        // Closing first makes sure the text has reached the file; nothing more is logged after
        // this call.
        closeSyncLogs();
        return readUserFile("synclog.txt");
    }
    // Builds a small sfx folder and enters its parent before the sound system starts. Without
    // withFirst, rocks_1.wav is missing. The record is reset before the device rate is set, so
    // that the rate survives.
    void startSound(bool withFirst)
    {
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(root / "game" / "sfx");
        for (int i = withFirst ? 1 : 2; i <= 6; ++i)
            std::ofstream(root / "game" / "sfx" / ("rocks_" + std::to_string(i) + ".wav")) << "w";
        std::filesystem::current_path(root / "game");
        os::resetAudioRecord();
        os::audioRecord.deviceRates = {44100};
        startSoundSystem();
        soundStarted = true;
    }

    // Holds a value once startSound has run; TearDown looks at soundStarted before it goes back
    // there.
    std::filesystem::path previous;
    bool soundStarted = false;
};

TEST_F(DirtFallTest, ZonesWithoutAGapStartNothing)
{
    fill(100, 200, 110, 449, 128); // solid from row 200
    markDirtFallZone(100, 250, 110, 300);
    markDirtFallZone(300, 250, 310, 300); // open air down to the bottom row
    EXPECT_FALSE(anyDirtFalling());
    // For a column with no gap, top is the last air row above the dirt: 199 over dirt at 200, and
    // the bottom row 449 for a column that is all air.
    EXPECT_EQ(terrain.m_columns[100].top, 199);
    EXPECT_EQ(terrain.m_columns[300].top, 449);
    EXPECT_EQ(terrain.m_columns[100].redraw, 0);
    EXPECT_EQ(isAnythingActive(), 0);
}

TEST_F(DirtFallTest, ABlockLandsWithItsBytesAndColoursInOrder)
{
    makeField(32);
    const int32_t x = 300;
    // Three different values, so a block that landed upside down or with a byte repeated would
    // show.
    const uint8_t bytes[3] = {0x40, 0x20, 0x57};
    for (int32_t i = 0; i < 3; ++i)
    {
        mask(x, 100 + i) = bytes[i];
        terrain.m_image.pixels[size_t(100 + i) * terrain.m_image.pitch + 4 * x] = bytes[i];
    }
    fill(x, 400, x, 449, 128);
    markDirtFallZone(x, 100, x, 150);
    // The span runs from the air row above the block to the lowest row of the gap: dirt starts at
    // 100, ground at 400. The gap is rows 103 to 399, 297 rows, so the block moves from 100 to
    // 397.
    EXPECT_EQ(terrain.m_columns[x].top, 99);
    EXPECT_EQ(terrain.m_columns[x].bottom, 399);
    EXPECT_TRUE(anyDirtFalling());
    EXPECT_EQ(isAnythingActive(), 1);
    settle(x, x, 400);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mask(x, 397 + i), bytes[i]);
        EXPECT_EQ(terrain.m_image.pixels[size_t(397 + i) * terrain.m_image.pitch + 4 * x],
                  bytes[i]);
    }
    // Three falling pixels and the 50 rows of ground from 400 to 449.
    EXPECT_EQ(dirtInColumn(x), 53);
    EXPECT_TRUE(settledColumn(x));
    EXPECT_EQ(terrain.m_columns[x].drawTop, 0);
    EXPECT_EQ(terrain.m_columns[x].drawBottom, 399);
}

TEST_F(DirtFallTest, FallsCloseHolesWidenAndKeepDirtLaidOnTheGap)
{
    struct Run
    {
        int32_t y1, y2;
        uint8_t value;
    };
    const struct
    {
        const char* name;
        // In the first case two runs of 5 rows, 100 to 104 and 110 to 114, have to close up into
        // 10. In the second the zone starts at row 10, within the dirt, yet all 50 rows up to row
        // 0 must come down.
        std::vector<Run> runs;
        int32_t zoneTop, zoneBottom;
        int32_t dirtAfter; // rows of dirt once settled, all resting on the bottom
    } cases[] = {
        {"a hole in the span", {{100, 104, 128}, {110, 114, 0x57}}, 100, 120, 10},
        {"dirt up to row 0", {{0, 49, 128}}, 10, 60, 50},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fill(0, 0, 799, 449, 0);
        // Puts the columns back to their initial state, so that the spans of the previous case do
        // not join this one's.
        for (TerrainColumn& column : terrain.m_columns)
            column = TerrainColumn{};
        for (const Run& run : c.runs)
            fill(500, run.y1, 500, run.y2, run.value);
        markDirtFallZone(500, c.zoneTop, 500, c.zoneBottom);
        settle(500, 500, 460);
        EXPECT_EQ(dirtInColumn(500), c.dirtAfter);
        EXPECT_TRUE(settledColumn(500));
        EXPECT_NE(mask(500, 449), 0);
    }
}

TEST_F(DirtFallTest, AZoneJoiningARunningFallWidensIt)
{
    fill(100, 50, 120, 59, 128);
    fill(100, 300, 120, 449, 128);
    markDirtFallZone(100, 50, 110, 60);
    // 90 steps make 10 passes (90 * 4 * 30 / 1000 = 10.8), so the first columns have moved but are
    // far from the ground at row 300.
    for (int step = 0; step < 90; ++step)
        updateDirtFall();
    const int32_t topBefore = terrain.m_columns[105].top;
    EXPECT_GT(topBefore, 49);
    EXPECT_FALSE(terrain.m_columns[115].Active);
    // This zone covers the running columns 100 to 110 and the resting ones up to 120. The running
    // ones must keep their progress; the others must start.
    markDirtFallZone(100, 0, 120, 70);
    EXPECT_EQ(terrain.m_columns[105].top, topBefore); // the same dirt run, still falling
    EXPECT_TRUE(terrain.m_columns[115].Active);
    settle(100, 120, 460);
    for (int32_t x = 100; x <= 120; ++x)
    {
        EXPECT_TRUE(settledColumn(x)) << x;
        // 10 rows that fell and 150 rows of ground.
        EXPECT_EQ(dirtInColumn(x), 160) << x;
    }
}

TEST_F(DirtFallTest, DirtLaidOnTheGapsLowestRowIsKept)
{
    const int32_t x = 42;
    fill(x, 100, x, 109, 128);
    fill(x, 400, x, 449, 128);
    markDirtFallZone(x, 100, x, 200);
    // 45 steps make 5 passes, so the block is still high above the ground when the extra pixel is
    // laid.
    for (int step = 0; step < 45; ++step)
        updateDirtFall();
    const int32_t bottom = terrain.m_columns[x].bottom;
    ASSERT_EQ(bottom, 399);
    mask(x, bottom) = 0x99; // a dirt ball lands on the gap's lowest row between two passes
    settle(x, x, 400);
    // 10 falling rows, 50 rows of ground and the one laid pixel. That pixel already rests on the
    // ground, so it keeps row 399 and the block stacks up on it. A pass that took the lowest gap
    // row for empty would overwrite it.
    EXPECT_EQ(dirtInColumn(x), 61);
    EXPECT_EQ(mask(x, 399), 0x99);
    EXPECT_TRUE(settledColumn(x));
}

TEST_F(DirtFallTest, CratersOnEveryEdgeAndCornerSettleWithTheirDirt)
{
    gameConfig.syncLogTxt = 1;
    openSyncLogs();
    fill(0, 0, 799, 449, 128);
    // Points the raster code at the dirt mask, so that drawing a circle of value 0 digs a crater.
    // The clip rectangle keeps circles centred on an edge within the mask.
    RasterTarget.pixels = terrain.m_dirtMask.pixels;
    RasterTarget.pitch = terrain.m_dirtMask.pitch;
    RasterTarget.width = 800;
    RasterTarget.height = 450;
    RasterTarget.clip = PlayfieldRect;
    const int32_t centres[8][2] = {{0, 0},     {400, 0}, {799, 0},   {0, 225},
                                   {799, 225}, {0, 449}, {400, 449}, {799, 449}};
    const int64_t dirt = dirtInColumns(0, 799);
    for (const auto& centre : centres)
        fillCircle8(40, centre[0], centre[1], 0);
    // Measured after digging and before any zone is marked, so a later difference can come from
    // falling alone.
    const int64_t dug = dirt - dirtInColumns(0, 799);
    for (const auto& centre : centres)
        markDirtFallZone(centre[0] - 41, centre[1] - 41, centre[0] + 41, centre[1] + 41);
    // No pixel can fall further than the field's 450 rows, which bounds the number of passes.
    const int32_t passes = settle(0, 799, 450);
    EXPECT_LE(passes, 450);
    EXPECT_EQ(dirtInColumns(0, 799), dirt - dug);
    for (int32_t x = 0; x < 800; ++x)
        ASSERT_TRUE(settledColumn(x)) << x;
    const std::string log = syncLog();
    // The log holds the zone as it was passed in, before any cut to the field: 0 - 41 = -41 here,
    // and 799 + 41 = 840 for the last crater.
    EXPECT_NE(log.find("<DIRTZONE x=\"-41\" y=\"-41\" k=\"41\" l=\"41\" loopCounter=\"0\"\\>\n"),
              std::string::npos);
    EXPECT_NE(log.find("<DIRTZONE x=\"758\" y=\"408\" k=\"840\" l=\"490\" loopCounter=\"0\"\\>\n"),
              std::string::npos);
}

TEST_F(DirtFallTest, PassesRunEveryThirtiethOfASecondAndLogTheirColumns)
{
    const int32_t x = 7;
    fill(x, 0, x, 9, 128);
    gameConfig.syncLogTxt = 1;
    openSyncLogs();
    syncStepCounter = 12;
    markDirtFallZone(x, 0, x, 100);
    // Collects the steps in which the top of the span moved. A pass lowers it by one row, so the
    // list marks the passes.
    std::vector<int32_t> passSteps;
    int32_t top = terrain.m_columns[x].top;
    for (int32_t step = 1; step <= 250; ++step)
    {
        updateDirtFall();
        if (terrain.m_columns[x].top != top)
            passSteps.push_back(step);
        top = terrain.m_columns[x].top;
    }
    // 250 steps are 1000 ms, hence exactly 30 passes. The first comes at step 9, as 8 steps are 32
    // ms, short of a thirtieth of a second.
    ASSERT_EQ(passSteps.size(), 30u);
    EXPECT_EQ(passSteps[0], 9);
    const std::string log = syncLog();
    EXPECT_EQ(log.substr(0, log.find("<DIRTFALL")),
              "<DIRTZONE x=\"7\" y=\"0\" k=\"7\" l=\"100\" loopCounter=\"12\"\\>\n");
    // The column is logged after its pass: top is 0 after the first and 1 after the second.
    // loopCounter repeats syncStepCounter, which this test leaves at 12.
    EXPECT_NE(log.find("<DIRTFALL XPos=\"7\" loopCounter=\"12\">\n\t<YPos Active=\"1\" y=\"0\" "
                       "type=\"Earth\" top=\"0\" bottom=\"449\" drawTop=\"0\" "
                       "drawBottom=\"449\"\\>\n<\\DIRTFALL>\n"),
              std::string::npos);
    EXPECT_NE(log.find("<DIRTFALL XPos=\"7\" loopCounter=\"12\">\n\t<YPos Active=\"1\" y=\"1\" "
                       "type=\"Earth\" top=\"1\" bottom=\"449\""),
              std::string::npos);
}

TEST_F(DirtFallTest, RockSoundsCycleFromTheFirstAndRestart)
{
    startSound(true);
    // SetUp ran its reset before sound was started, so loading has to be made to run again now
    // that the files can be found.
    dirtFall.samplesLoaded = 0;
    resetDirtFallSounds();
    const int32_t x = 7;
    fill(x, 0, x, 9, 128);
    markDirtFallZone(x, 0, x, 100);
    std::vector<int32_t> order;
    // 1378 steps, long enough for eight sounds. The fall outlasts them: 440 rows at over 8 steps a
    // row is more than 3600 steps.
    for (int32_t step = 0; step < 7 * 194 + 20; ++step)
    {
        const int32_t before = dirtFall.soundIndex;
        updateDirtFall();
        if (dirtFall.soundIndex != before)
            order.push_back(dirtFall.soundIndex);
    }
    // After the sixth sample the index returns to 0, which is why the seventh play is rocks_1.wav
    // again.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 1}));
    ASSERT_GE(os::audioRecord.plays.size(), 7u);
    EXPECT_NE(os::audioRecord.plays[0].find("rocks_1.wav"), std::string::npos);
    EXPECT_NE(os::audioRecord.plays[6].find("rocks_1.wav"), std::string::npos);

    // A step with nothing falling sends the cycle back to its start.
    terrain.m_columns[x].Active = 0;
    for (int32_t step = 0; step < 10; ++step)
        updateDirtFall();
    // kRockSoundCount is one past the last index and means that no sound has been started, so the
    // next fall begins with sample 0.
    EXPECT_EQ(dirtFall.soundIndex, kRockSoundCount);
    fill(x, 0, x, 9, 128);
    markDirtFallZone(x, 0, x, 100);
    for (int32_t step = 0; step < 9; ++step)
        updateDirtFall();
    EXPECT_EQ(dirtFall.soundIndex, 0);
}

TEST_F(DirtFallTest, SamplesLoadOncePerMatchEvenWithOneMissing)
{
    startSound(false);
    dirtFall.samplesLoaded = 0;
    resetDirtFallSounds();
    // Counted after the first load, so the two further resets must add nothing, although one
    // sample failed to load.
    const size_t loads = os::audioRecord.sampleLoads.size();
    EXPECT_EQ(dirtFall.samples[0], -1);
    EXPECT_GE(dirtFall.samples[1], 0);
    resetDirtFallSounds();
    resetDirtFallSounds();
    EXPECT_EQ(os::audioRecord.sampleLoads.size(), loads);
    freeDirtFallSounds();
    // The five samples that exist; the missing one, held as -1, is not freed.
    EXPECT_EQ(os::audioRecord.freedSamples.size(), 5u);
    // Freeing also ends the once-only state, so this reset goes to the files again.
    resetDirtFallSounds();
    EXPECT_GT(os::audioRecord.sampleLoads.size(), loads);
}

TEST_F(DirtFallTest, PlaySampleIgnoresIndicesOutsideTheTable)
{
    startSound(true);
    dirtFall.samplesLoaded = 0;
    resetDirtFallSounds();
    // The size of the table is the first index past its end; the others lie far beyond it or below
    // 0.
    for (int32_t index : {-1, -7, INT32_MIN, INT32_MAX, int32_t(sampleTable.size())})
        playSample(index);
    EXPECT_TRUE(os::audioRecord.plays.empty());
    // A valid index still plays, which shows that the silence above came from the index and not
    // from a dead sound system.
    playSample(dirtFall.samples[2]);
    ASSERT_EQ(os::audioRecord.plays.size(), 1u);
    EXPECT_NE(os::audioRecord.plays[0].find("rocks_3.wav"), std::string::npos);
}

// The pass repaints exactly the strips drawTop .. drawBottom of the columns that fell, each
// pixel from the field: the dirt's colour where the mask holds dirt, else the background.
TEST_F(DirtFallTest, APassRepaintsTheStripsOfTheColumnsThatFell)
{
    makeField(32);
    const PixelFormat& format = terrain.m_image.format;
    frameImage.Create(&format, 800, 600);
    backgroundImage.Create(&format, 800, 600);
    const auto pixel = [](Image& image, int32_t x, int32_t y) -> uint32_t& {
        return *reinterpret_cast<uint32_t*>(image.pixels + size_t(y) * image.pitch + 4 * size_t(x));
    };
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
        {
            // A pixel's colour holds its own position, x in the low 10 bits and y above them, so a
            // strip copied from the wrong place shows up. Field and background differ in a higher
            // bit that y, at most 599, cannot reach.
            pixel(backgroundImage, x, y) = 0x00100000u | uint32_t(y) << 10 | uint32_t(x);
            pixel(frameImage, x, y) = 0x00EEEEEE;
            if (y < 450)
                pixel(terrain.m_image, x, y) = 0x00800000u | uint32_t(y) << 10 | uint32_t(x);
        }
    // Each column: dirt on rows 40..59 above a gap down to its row, dirt below that (449: air to
    // the bottom). Neighbours rise and fall, stand alone or share a drawTop of their own.
    const struct
    {
        int32_t x, gapBottom, drawTop;
    } columns[] = {
        {0, 300, 0},    {1, 449, 0},   {100, 200, 0}, {101, 180, 0},  {102, 160, 0},
        {103, 160, 0},  {104, 220, 0}, {105, 300, 0}, {106, 300, 0},  {107, 250, 0},
        {108, 59, 0},   {109, 400, 0}, {111, 120, 0}, {112, 120, 30}, {113, 90, 30},
        {114, 140, 30}, {115, 140, 0}, {798, 449, 0}, {799, 100, 0},
    };
    for (const auto& c : columns)
    {
        fill(c.x, 40, c.x, 59, 128);
        // With 449 there is no ground to paint: the run would start at row 450, below the field.
        if (c.gapBottom < 449)
            fill(c.x, c.gapBottom + 1, c.x, 449, 0x57);
        // Gives columns 112 to 114 a strip that starts lower than their neighbours', so adjoining
        // strips differ at both ends.
        terrain.m_columns[size_t(c.x)].drawTop = c.drawTop;
        markDirtFallZone(c.x, 50, c.x, 449);
    }
    std::vector<int32_t> fell;
    for (int32_t x = 0; x < 800; ++x)
        if (terrain.m_columns[size_t(x)].Active == 1)
            fell.push_back(x);
    EXPECT_EQ(fell.size(), std::size(columns) - 1); // 108 has no gap
    for (int step = 0; step < 9; ++step)            // one pass
        updateDirtFall();
    // Top 1 and bottom 0 form an empty strip, so a column that did not fall, such as 108 or 110,
    // must keep its old frame pixels.
    std::vector<int32_t> top(800, 1), bottom(800, 0);
    for (const int32_t x : fell)
    {
        top[size_t(x)] = terrain.m_columns[size_t(x)].drawTop;
        bottom[size_t(x)] = terrain.m_columns[size_t(x)].drawBottom;
    }
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
        {
            const bool strip = y >= top[size_t(x)] && y <= bottom[size_t(x)];
            // The strip is tested first, so the mask is not read for the frame rows below the
            // field.
            const uint32_t expected = !strip       ? 0x00EEEEEEu
                                      : mask(x, y) ? pixel(terrain.m_image, x, y)
                                                   : pixel(backgroundImage, x, y);
            ASSERT_EQ(pixel(frameImage, x, y), expected) << x << "," << y;
        }
}

TEST_F(DirtFallTest, DrawReportsStripsUntilTheColumnSettled)
{
    screenGrid.Allocate();
    screenGrid.Reset();
    const int32_t x = 600;
    fill(x, 100, x, 101, 128);
    fill(x, 103, x, 449, 128);
    // The gap is the single row 102, which one pass closes.
    markDirtFallZone(x, 100, x, 102);
    drawDirtFall();
    // Drawing leaves the flag set while the column still falls.
    EXPECT_EQ(terrain.m_columns[x].redraw, 1);
    for (int32_t step = 0; step < 9; ++step)
        updateDirtFall();
    EXPECT_FALSE(anyDirtFalling());
    // The column has settled, but its last movement still has to reach the screen. This draw
    // reports it and then clears the flag.
    drawDirtFall();
    EXPECT_EQ(terrain.m_columns[x].redraw, 0);
    bool reported = false;
    // A strip is one column wide, so its left and right edge are both x. The grid was not reset
    // between the two draws, so a report from either will do.
    for (const DirtyCell& cell : screenGrid.cells)
        for (int32_t i = 0; i < cell.count; ++i)
            reported = reported || (cell.rects[i].left == x && cell.rects[i].right == x);
    EXPECT_TRUE(reported);
    screenGrid.Reset();
}

TEST(DirtFallCleared, EveryEntryDoesNothingWithoutAField)
{
    // Runs without the fixture and removes the field itself; marking, stepping and drawing must
    // all return with nothing started.
    terrain.DestroyImages();
    markDirtFallZone(0, 0, 799, 449);
    updateDirtFall();
    drawDirtFall();
    EXPECT_FALSE(anyDirtFalling());
}

} // namespace
