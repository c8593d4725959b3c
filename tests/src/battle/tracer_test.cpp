/*
 * Follows text labels from the reading of their weapon-file section, through spawning and timed
 * life, to the pixels they leave in a frame buffer. The fixture puts the real tracer row back into
 * the part table, swaps in a test font and compares drawn buffers with an untouched canvas.
 * Tracers, the font and the dirty grid are globals, so what one test or case leaves there would
 * show up in the next.
 */
#include "src/battle/tracer.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "platform/dirtygrid.h"
#include "tests/engine/widgettest.h"
#include "tests/src/battle/triggerfixture.h"

#include "tests/src/battle/framecanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace triggerfixture;

// Index of the tracers' row in partKindTable. With a wrong index a trigger's label would go to
// recordSpawn and no tracer would appear.
constexpr int kTracerRow = 12;

class TracerTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        // The base SetUp has just put recordSpawn into rows 1 and up, so the real row can go back
        // only after it.
        partKindTable[kTracerRow] = savedRows[kTracerRow];
        format = widgetFormat32();
        savedFont = treb11Font;
        font = std::make_unique<TestFont>(format);
        // 248 is 0xF8, the mark that is drawn behind a label's text.
        font->add(248);
        treb11Font = font->font;
        canvas = std::make_unique<FrameCanvas>(format);
    }
    void TearDown() override
    {
        clearAllTracers();
        treb11Font = savedFont;
        canvas.reset();
        TriggerTest::TearDown();
    }
    // A trigger step and then the tracers' step, in the match's order.
    void matchStep()
    {
        step();
        updateAllTracers();
    }
    // One section read as the file reader hands it over: its name line read already.
    const TracerDef& parse(const std::string& block, const char* name = "Label")
    {
        // Kept through a pointer so that growth of the vector does not move the characters the
        // reader was given: a short string stores them inside itself.
        texts.push_back(std::make_unique<std::string>(block));
        BlockReader reader(texts.back()->c_str(), "test.wep");
        reader.beginSection("TRACER:", name);
        return *static_cast<const TracerDef*>(parseTracerDef(reader, name));
    }

    std::vector<std::unique_ptr<std::string>> texts;
    PixelFormat format;
    std::unique_ptr<FrameCanvas> canvas;
    Font savedFont;
    std::unique_ptr<TestFont> font;
};

TEST_F(TracerTest, ParsesTheTextWholeAndItsTime)
{
    const TracerDef& label =
        parse("{\n TEXT: Two words  here \n DISPLAY_TIME: 1.5\n SOUND_EFFECT: NONE\n}\n");
    EXPECT_STREQ(label.name, "Label");
    // The blanks at both ends go, the double blank inside stays.
    EXPECT_STREQ(label.text, "Two words  here");
    EXPECT_EQ(label.displayTime, 1.5);
    EXPECT_EQ(label.sound.on, 0);
    const TracerDef& empty = parse("{\n}\n", "Empty");
    EXPECT_STREQ(empty.text, "");
    EXPECT_EQ(empty.displayTime, 0.0);
}

TEST_F(TracerTest, HostileTimesAndTextsStayBounded)
{
    const std::string longText(200, 'x');
    const TracerDef& nan = parse("{\n DISPLAY_TIME: nan\n}\n");
    const TracerDef& inf = parse("{\n DISPLAY_TIME: inf\n}\n");
    const TracerDef& cut = parse("{\n TEXT: " + longText + "\n DISPLAY_TIME: -3\n}\n");
    EXPECT_EQ(nan.displayTime, 0.0);
    EXPECT_EQ(inf.displayTime, 0.0);
    // The 200 characters are cut to the field's size less one, which leaves room for the
    // terminator.
    EXPECT_EQ(std::strlen(cut.text), sizeof(TracerDef::text) - 1);
    // A negative time goes in the first step; a NaN one would never run out.
    for (const TracerDef* definition : {&nan, &cut})
    {
        spawnTracer(*definition, 10, 10);
        updateAllTracers();
        EXPECT_FALSE(anyTracerActive());
    }
}

TEST_F(TracerTest, AZeroTimeLabelFromATriggerIsNeverDrawn)
{
    load("TRACER: Flash\n{\n TEXT: Hi\n DISPLAY_TIME: 0\n}\n"
         "TRIGGER: T\n{\n TIMEDELAY: 0\n COMMAND: Flash\n}\n");
    launch("T", 100, 100);
    // The trigger spawns the label and the tracers' update in the same step removes it, so it is
    // gone before a draw can happen.
    matchStep();
    EXPECT_TRUE(tracers.empty());
    std::vector<uint8_t> buffer = canvas->fresh();
    drawAllTracers(buffer.data(), frameImage.pitch);
    EXPECT_EQ(buffer, canvas->fresh());
}

TEST_F(TracerTest, OneSecondEndsAtUpdate250)
{
    spawnTracer(parse("{\n TEXT: Hi\n DISPLAY_TIME: 1\n}\n"), 50, 50);
    int updates = 0;
    // One second over 250 updates is 0.004 s each. The bound of 1000 keeps a label that never ends
    // from hanging the test.
    while (anyTracerActive() && updates < 1000)
    {
        updateAllTracers();
        ++updates;
    }
    EXPECT_EQ(updates, 250);
}

TEST_F(TracerTest, TheLabelIsCentredAndTheNextFrameHoldsNoText)
{
    spawnTracer(parse("{\n TEXT: AB\n DISPLAY_TIME: 0.01\n}\n"), 100, 200);
    std::vector<uint8_t> buffer = canvas->fresh();
    drawAllTracers(buffer.data(), frameImage.pitch);
    // "AB" and the mark: three glyphs of 6 px advance, 7 rows high.
    const int32_t width = treb11Font.TextWidth("AB\xF8");
    const int32_t left = 100 - width / 2;
    // Integer division makes 7 / 2 equal 3, so the top row is 195 and the last glyph row, top + 6,
    // is 201.
    const int32_t top = 200 - 7 / 2 - 2;
    const std::vector<uint8_t> fresh = canvas->fresh();
    const auto pixel = [&](const std::vector<uint8_t>& b, int32_t x, int32_t y)
    {
        return std::memcmp(&b[size_t(y) * frameImage.pitch + size_t(x) * 4],
                           &fresh[size_t(y) * frameImage.pitch + size_t(x) * 4], 4) != 0;
    };
    EXPECT_TRUE(pixel(buffer, left, top));
    EXPECT_TRUE(pixel(buffer, left + 2 * TestFont::kAdvance, top + 6)); // the mark
    EXPECT_FALSE(pixel(buffer, left - 1, top));
    EXPECT_FALSE(pixel(buffer, left, top - 1));

    // 0.01 s is two and a half updates of 0.004 s, so the third one ends the label.
    for (int i = 0; i < 3; ++i)
        updateAllTracers();
    EXPECT_FALSE(anyTracerActive());
    // No tracer is left to draw, so the buffer can match the untouched canvas only if this flush
    // puts back what the label covered.
    flushDirtyRects(buffer.data(), frameImage.pitch); // the next frame's flush
    screenGrid.Reset();
    drawAllTracers(buffer.data(), frameImage.pitch);
    EXPECT_EQ(buffer, canvas->fresh());
}

TEST_F(TracerTest, LabelsAreCutAtTheFieldsBorder)
{
    const TracerDef& label = parse("{\n TEXT: ABCDEFGH\n DISPLAY_TIME: 1\n}\n");
    struct Case
    {
        double x, y;
        bool drawsOnField;
    } cases[] = {
        {798, 448, true},      {2, 2, true},        {1e12, 100, false},
        {-1e12, -1e12, false}, {100, 1e300, false}, {std::nan(""), 3, true}, // NaN places at 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        // The label lasts a whole second, so without this the previous case's label would be drawn
        // again and hide a wrong result.
        clearAllTracers();
        screenGrid.Reset();
        spawnTracer(label, c.x, c.y);
        std::vector<uint8_t> buffer = canvas->fresh();
        drawAllTracers(buffer.data(), frameImage.pitch);
        EXPECT_EQ(canvas->changedBytes(buffer, 0, 450) > 0, c.drawsOnField);
        EXPECT_EQ(canvas->changedBytes(buffer, 450, 600), 0u);
    }
}

} // namespace
