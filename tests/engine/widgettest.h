// What the widget tests share: a frame in a known format, a mouse and buttons scripted through
// the null layer, the frame's dirty grid shaped and read back, and a small font of solid
// glyphs built in memory.
#pragma once
#include "engine/font.h"
#include "engine/image.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/os/null/audio_records.h"
#include "platform/os/null/window_records.h"
#include "platform/shell.h"
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline PixelFormat widgetFormat32()
{
    PixelFormat format;
    format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    return format;
}

// An image that frees its pixels when it goes, as a plain Image record never does.
struct OwnedImage : Image
{
    ~OwnedImage() { Destroy(); }
};

// Glyphs are solid blocks kGlyphWidth x kGlyphHeight whose bytes are all 255 (opaque white
// through the grey ramp), advancing kGlyphWidth + 1 plus the gap.
class TestFont
{
public:
    static constexpr int32_t kGlyphWidth = 4;
    static constexpr int32_t kGlyphHeight = 7;
    static constexpr int32_t kAdvance = kGlyphWidth + 2; // originalWidth 5, gap 1
    static constexpr int32_t kSpaceWidth = 3;

    TestFont(const PixelFormat& format, int firstCode = 33, int lastCode = 126)
    {
        convertPaletteBlock(format, greyRamp.data(), m_white);
        for (int code = firstCode; code <= lastCode; ++code)
            add(code);
        font.spaceWidth = kSpaceWidth;
        font.gap = 1;
        font.lineHeight = kGlyphHeight;
    }
    void add(int code)
    {
        Image& glyph = m_glyphs[code];
        glyph.Create(nullptr, kGlyphWidth, kGlyphHeight);
        std::memset(glyph.pixels, 255, size_t(glyph.pitch) * size_t(kGlyphHeight));
        glyph.originalWidth = kGlyphWidth + 1;
        glyph.originalHeight = kGlyphHeight;
        glyph.defaultPalette = &m_white;
        glyph.activePalette = &m_white;
        glyph.SetMask(&glyph, 0, 0);
        font.glyphs[code] = &glyph;
    }
    void remove(int code) { font.glyphs[code] = nullptr; }

    Font font;

private:
    PaletteBlock m_white;
    OwnedImage m_glyphs[256];
};

// The mouse, the left button and the keys go through the same records the window procedure
// fills; the frame's grid is shaped so that reports can be read back.
class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetInput();
        os::windowRecord.mouseX = os::windowRecord.mouseY = 0;
        os::windowRecord.clientX = os::windowRecord.clientY = 0;
        m_displayMode = shellState.displayMode;
        shellState.displayMode = 2;
        shapeScreenGrid();
        screenGrid.Reset();
    }
    void TearDown() override
    {
        screenGrid.Clear();
        shellState.displayMode = m_displayMode;
        resetInput();
        os::windowRecord.mouseX = os::windowRecord.mouseY = 0;
    }

    static void mouseAt(int x, int y)
    {
        os::windowRecord.mouseX = x;
        os::windowRecord.mouseY = y;
    }
    static void leftButton(bool down) { recordLeftButton(down); }
    // A press and a release of the left button at x, y, each taken in one step of the widget.
    template <typename Widget> static void clickOn(Widget& widget, int x, int y)
    {
        mouseAt(x, y);
        leftButton(true);
        widget.Update(0.004);
        leftButton(false);
        widget.Update(0.004);
    }
    static void press(int key)
    {
        recordKeyDown(key);
        recordKeyUp(key);
    }

    // The box around everything reported to screenGrid since the last reset, none when nothing
    // was.
    static std::optional<Rect> reported()
    {
        std::optional<Rect> box;
        for (const DirtyCell& cell : screenGrid.cells)
            for (int32_t i = 0; i < cell.count; ++i)
            {
                const Rect& r = cell.rects[i];
                if (!box)
                    box = r;
                else
                    box = Rect{std::min(box->left, r.left), std::min(box->top, r.top),
                               std::max(box->right, r.right), std::max(box->bottom, r.bottom)};
            }
        return box;
    }

private:
    int m_displayMode = 0;
};

// A frame image of the size and format, every pixel set to one packed value.
inline std::unique_ptr<OwnedImage> filledImage(const PixelFormat& format, int32_t width,
                                               int32_t height, uint32_t value)
{
    auto image = std::make_unique<OwnedImage>();
    image->Create(&format, width, height);
    const int bytes = format.bitsPerPixel / 8;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(image->pixels + int64_t(y) * image->pitch + int64_t(x) * bytes, &value,
                        size_t(bytes));
    return image;
}

inline uint32_t pixelAt(const Image& image, int32_t x, int32_t y)
{
    uint32_t value = 0;
    const int bytes = image.format.bitsPerPixel / 8;
    std::memcpy(&value, image.pixels + int64_t(y) * image.pitch + int64_t(x) * bytes,
                size_t(bytes));
    return value;
}

// Two samples a widget can play, 0 "first" and 1 "second", whose playbacks the null audio
// backend records by name.
class RecordedSounds
{
public:
    RecordedSounds()
    {
        os::resetAudioRecord();
        os::audioRecord.open = true;
        m_soundOn = soundOn;
        m_wave = cpConfig.wave;
        soundOn = 1;
        cpConfig.wave = 1;
        sampleTable = {&m_first, &m_second};
    }
    ~RecordedSounds()
    {
        sampleTable.clear();
        soundOn = m_soundOn;
        cpConfig.wave = m_wave;
        os::resetAudioRecord();
    }
    RecordedSounds(const RecordedSounds&) = delete;
    RecordedSounds& operator=(const RecordedSounds&) = delete;

    static constexpr int32_t kFirst = 0;
    static constexpr int32_t kSecond = 1;

    // Every playback since the last call, by name.
    std::vector<std::string> take()
    {
        std::vector<std::string> plays = os::audioRecord.plays;
        os::audioRecord.plays.clear();
        m_first.live = m_second.live = 0;
        return plays;
    }

private:
    os::Sample m_first{"first", kMaxPlaybacks, 0};
    os::Sample m_second{"second", kMaxPlaybacks, 0};
    int m_soundOn = 0;
    int m_wave = 1;
};
