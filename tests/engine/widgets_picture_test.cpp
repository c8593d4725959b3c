// The whole widget family on the game's own art, as a player would see it: the control panel
// with every control, each image button in its three states, bevelled buttons (one dimmed), a
// focused text box and a masked one, drawn into an 800 x 600 frame at 16 and 32 bits and saved
// as a PNG a person can look at.
#include "engine/button.h"
#include "engine/imagebank.h"
#include "engine/pixelconvert.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "engine/textbox.h"
#include "platform/shell.h"
#include "tests/engine/widgettest.h"
#include "tests/support/test_folders.h"
#include "tools/pngfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The two ends of a colour ramp, as red, green and blue, and the character that selects it in a
// text: "^6" picks the cyan one.
struct Ramp
{
    char code;
    uint8_t from[3];
    uint8_t to[3];
};

// The colour codes' ramps the game installs for its code-drawing fonts.
constexpr Ramp kCodeRamps[] = {
    {'0', {0, 0, 0}, {20, 20, 20}},      {'1', {0, 0, 0}, {250, 250, 250}},
    {'2', {40, 0, 0}, {250, 0, 0}},      {'3', {40, 18, 0}, {250, 140, 0}},
    {'4', {40, 40, 0}, {250, 250, 0}},   {'5', {10, 40, 0}, {100, 250, 0}},
    {'6', {0, 40, 40}, {0, 250, 250}},   {'7', {25, 25, 50}, {50, 50, 250}},
    {'8', {30, 15, 60}, {140, 60, 250}}, {'9', {40, 0, 40}, {250, 0, 250}},
    {':', {0, 0, 0}, {106, 106, 106}},
};

// Names without the state digit; the bank holds three pictures for each, such as "power0" to
// "power2".
const char* const kPanelControls[] = {"moveleft",   "moveright", "angleleft",  "angle",
                                      "angleright", "power",     "powerleft",  "powerright",
                                      "weapon",     "weaponup",  "weapondown", "fire"};

class WidgetPicture : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The parameter is the frame's depth. 16 bits are split 5-6-5, so green has one bit more
        // than red and blue.
        if (GetParam() == 16)
            format.Set(16, 0xF800, 0x7E0, 0x1F, 0);
        else
            format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        // The global is pointed at a member of this fixture, so the old pointer has to come back
        // before the fixture goes.
        savedFormat = currentPixelFormat;
        currentPixelFormat = &format;
        savedDisplayMode = shellState.displayMode;
        shellState.displayMode = 2;
        folder = freshTestFolder("widgets");
    }
    void TearDown() override
    {
        art.FreeAll();
        // art8Bank is global, unlike art, and would keep its images into the next test.
        art8Bank.FreeAll();
        currentPixelFormat = savedFormat;
        shellState.displayMode = savedDisplayMode;
        // Taking the error code keeps a folder that cannot be removed from throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Fonts get pointers into the fixture's ramps, not copies, so they must not be used after it.
    // A second font shares the same blocks, which are merely filled again with equal values.
    void installRamps(Font& font)
    {
        for (size_t i = 0; i < std::size(kCodeRamps); ++i)
        {
            const Ramp& r = kCodeRamps[i];
            fillColorRamp(255, 0, ramps[i].paletteEntries, r.from[0], r.from[1], r.from[2], r.to[0],
                          r.to[1], r.to[2]);
            // The entries have to be filled before this, as the conversion packs them into the
            // frame's pixel format.
            convertPaletteBlock(format, ramps[i].paletteEntries, ramps[i]);
            font.codePalettes[uint8_t(r.code)] = &ramps[i];
        }
        font.colourCodesOn = 1;
    }

    Image& picture(const std::string& name)
    {
        // A missing name throws because a function that returns a reference cannot use ASSERT; the
        // framework turns the exception into a failed test.
        Image* image = art.Find(name.c_str());
        if (!image)
            throw std::runtime_error("art.bbk has no " + name);
        return *image;
    }

    // The three states of a button drawn with their top-left corner at x, y.
    int32_t drawStateAt(const std::string& name, int state, int32_t x, int32_t y)
    {
        Image& image = picture(name);
        // Cancels the image's own offset, so that x, y is where its corner lands. The image
        // belongs to the bank, so this replaces any hotspot set on it before.
        image.hotspotX = image.xOffset;
        image.hotspotY = image.yOffset;
        ImageButton button;
        button.x = x;
        button.y = y;
        // Only the picture of the wanted state is filled in, as Draw is called for that state
        // alone.
        button.images[state - BUTTON_NORMAL] = &image;
        button.state = state;
        EXPECT_EQ(button.Draw(frame.pixels, frame.pitch, 0), 1) << name;
        // The width lets the caller place the next button beside this one.
        return image.width;
    }

    PixelFormat format;
    PixelFormat* savedFormat = nullptr;
    int savedDisplayMode = 0;
    std::filesystem::path folder;
    ImageBank art;
    PaletteBlock ramps[std::size(kCodeRamps)];
    OwnedImage frame;
    OwnedImage background;
};

} // namespace

TEST_P(WidgetPicture, DrawsTheControlsButtonsAndTextBoxesOnTheGamesArt)
{
    const std::string game = gameFolder().string();
    ASSERT_EQ(art.Load((game + "/art.bbk").c_str(), kBankModeConverted, &format), 1);
    ASSERT_EQ(art8Bank.Load((game + "/art8.bbk").c_str(), kBankModeRaw, &format), 1);
    Font treb11, small;
    // BindGlyphs is given just a name prefix, so the banks have to be loaded before it.
    ASSERT_EQ(treb11.BindGlyphs("treb11_"), 1);
    ASSERT_EQ(small.BindGlyphs("st_sfont_"), 1);
    treb11.gap = 1;
    installRamps(treb11);
    installRamps(small);

    // A night-blue backdrop, so that the panel's and the widgets' blending shows.
    frame.Create(&format, 800, 600);
    // One filled row at a time, from 10, 14, 40 at the top to 59, 73, 139 at the bottom, all
    // within a byte.
    for (int32_t y = 0; y < 600; ++y)
        fillRect(format, frame.pixels, frame.pitch, 0, y, 799, y, uint8_t(10 + y / 12),
                 uint8_t(14 + y / 10), uint8_t(40 + y / 6));
    const Rect screen{0, 0, 799, 599};
    picture("vd_panel").BlitAlphaClipped(frame.pixels, frame.pitch, 0, 450, screen, &format);
    picture("chatbutton").BlitClipped(frame.pixels, frame.pitch, 755, 561, screen, &format);
    // Copied once the panel is drawn but before the widgets, so it holds what lies behind them.
    background.CopyFrom(frame);

    // The match's controls on the panel, where the match places them.
    for (const char* name : kPanelControls)
    {
        ImageButton button;
        for (int state = 0; state < 3; ++state)
        {
            Image& image = picture(name + std::to_string(state));
            // The button's own x and y stay at their defaults, so the hotspot alone places it. For
            // the fire button this puts the corner at 600, 470.
            image.hotspotX = 112;
            image.hotspotY = -142;
            button.images[state] = &image;
        }
        button.state = BUTTON_NORMAL;
        EXPECT_EQ(button.Draw(frame.pixels, frame.pitch, 0), 1) << name;
        if (std::string(name) == "fire")
        {
            EXPECT_EQ(button.HitTest(660, 520), 1) << "the middle of the fire button";
            // This is pixel 0, 0 of the image: inside its rectangle, so a test of the bounds alone
            // would report a hit.
            EXPECT_EQ(button.HitTest(600, 470), 0) << "its rounded corner is see-through";
        }
    }
    const Image& fire = picture("fire0");
    // With the corner at 600, 470, frame pixel 660, 480 is pixel 60, 10 of the picture.
    EXPECT_EQ(pixelAt(frame, 660, 480), pixelAt(fire, 60, 10))
        << "the fire button's opaque pixels replace the panel's";

    // Every state of every image button, normal, hover and pressed from the top down.
    for (int state = BUTTON_NORMAL; state <= BUTTON_PRESSED; ++state)
    {
        // States count from 1 and picture names from 0, so the normal state takes suffix "0".
        const std::string suffix = std::to_string(state - BUTTON_NORMAL);
        drawStateAt("fire" + suffix, state, 10, 10 + 111 * (state - 1));
        drawStateAt("depot" + suffix, state, 140, 10 + 55 * (state - 1));
        drawStateAt("start" + suffix, state, 420, 10 + 55 * (state - 1));
        // The shop names its pressed random button 1 and the hovered one 2.
        const char* randomName[] = {"random0", "random2", "random1"};
        drawStateAt(randomName[state - 1], state, 610, 10 + 35 * (state - 1));
        // Each state gets its own row, at y 180, 230 and 280, and x starts again at 140. "fire" is
        // skipped because it has its own column on the left.
        int32_t x = 140;
        for (const char* name : kPanelControls)
            if (std::string(name) != "fire")
                x += drawStateAt(name + suffix, state, x, 180 + 50 * (state - 1)) + 8;
    }

    // A tabbed panel behind bevelled buttons in each state, one dimmed, and two text boxes.
    Panel panel;
    panel.target = &frame;
    panel.background = &background;
    panel.x = 130;
    panel.y = 340;
    panel.width = 480;
    panel.height = 100;
    // Edges are inclusive and must agree with the fields above: 130 + 480 - 1 = 609 and 340 + 100
    // - 1 = 439.
    panel.rect = {130, 340, 609, 439};
    panel.visible = 1;
    panel.border = {200, 220, 255, 200};
    panel.fill = {20, 30, 60, 170};
    panel.tabX = 12;
    panel.tabWidth = 140;
    panel.tabHeight = 18;
    // The tab in frame coordinates: left 130 + 12 = 142, right 142 + 140 - 1 = 281, bottom 340 +
    // 18 - 1 = 357.
    panel.tabRect = {142, 340, 281, 357};
    panel.Draw();
    treb11.SetTarget(frame.pixels, frame.pitch, &format, 800, 600);
    treb11.ResetStyle();
    // Set after ResetStyle, so the codes work whatever the reset does to the flag.
    treb11.colourCodesOn = 1;
    treb11.DrawText("^6Widgets", 150, 342);

    const struct
    {
        const char* label;
        ButtonState state;
        bool dimmed;
    } buttons[] = {{"^1Normal", BUTTON_NORMAL, false},
                   {"^4Hover", BUTTON_HOVER, false},
                   {"^3Pressed", BUTTON_PRESSED, false},
                   {"^1Dimmed", BUTTON_NORMAL, true}};
    Button bevelled[std::size(buttons)];
    for (size_t i = 0; i < std::size(buttons); ++i)
    {
        // Buttons are 100 pixels wide and start 112 apart, at 145, 257, 369 and 481, which leaves
        // gaps of 12.
        const int32_t left = 145 + int32_t(i) * 112;
        bevelled[i].Create(&frame, &background, &treb11, buttons[i].label, '1', 0, 0, nullptr, left,
                           368, left + 99, 392);
        bevelled[i].base = {90, 130, 200, 255};
        // The shades come from the base colour, so this has to follow its change and precede
        // Redraw.
        bevelled[i].ComputeShades();
        bevelled[i].state = buttons[i].state;
        bevelled[i].dimmed = buttons[i].dimmed;
        bevelled[i].Redraw();
    }
    // Packed values can be compared because both formats keep red in the highest bits, then green,
    // then blue. The points lie 5 pixels inside the fourth and the first button.
    EXPECT_LT(pixelAt(frame, 145 + 3 * 112 + 5, 380), pixelAt(frame, 145 + 5, 380))
        << "the dimmed face is darker than the normal one";

    Button chat;
    chat.Create(&frame, &background, &small, "Chat", '1', 1, 0, nullptr, 755, 561, 788, 574);
    chat.base = {140, 140, 140, 255};
    chat.ComputeShades();
    chat.Redraw();

    TextBox name;
    name.Create(&frame, &background, &treb11, 30, '1', 145, 405, 394, 427);
    name.SetText("Player One");
    name.caretOn = 1;
    name.Render(frame.pixels, frame.pitch, format);
    TextBox password;
    password.Create(&frame, &background, &treb11, 16, '1', 405, 405, 594, 427);
    password.maskCharacter = '*';
    password.fill.alpha = 180;
    password.SetText("secret");
    // Without focus, so that the picture shows a box with a caret beside one that is not being
    // edited.
    password.focus = 0;
    password.Render(frame.pixels, frame.pitch, format);
    // The caret stands after the name, on the text rect's bottom row.
    const int32_t caretX = name.textRect.left + name.MeasureToCaret() + 1;
    // Both points are in the caret's column, but 415 is halfway up the box, so they differ only if
    // something is drawn at the bottom.
    EXPECT_NE(pixelAt(frame, caretX, name.textRect.bottom), pixelAt(frame, caretX, 415));

    // The frame as RGBA, read back to make sure it is a whole picture.
    PixelFormat rgba;
    // Red in the lowest byte gives the order R, G, B, A in memory on a little-endian machine,
    // which is what the PNG writer takes.
    rgba.Set(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    std::vector<uint8_t> bytes(800 * 600 * 4);
    ASSERT_EQ(convertPixels(rgba, format, bytes.data(), 3200, nullptr, frame.pixels, frame.pitch,
                            800, 600),
              1);
    // The frame's format has no alpha bits, so alpha is made opaque by hand before the picture is
    // written.
    for (size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = 255;
    // The depth in the name keeps the two runs from overwriting each other in the folder for kept
    // pictures.
    const std::string file = "widgets_" + std::to_string(GetParam()) + ".png";
    const std::string path = (folder / file).string();
    std::string error;
    ASSERT_TRUE(writeRgbaPng(path, 800, 600, bytes.data(), error)) << error;
    PngPicture written;
    ASSERT_TRUE(readPng(path, written, error)) << error;
    EXPECT_EQ(written.width, 800);
    EXPECT_EQ(written.height, 600);
    // PNG loses nothing, so the bytes read back must be identical.
    EXPECT_EQ(written.pixels, bytes);
    // Kept for a person to look at when asked to.
    if (const char* keep = getenv("VARDUNE_KEEP_TEST_PICTURES"))
    {
        std::error_code ignored;
        // Copied out because TearDown removes the test folder; a failed copy is ignored and does
        // not fail the test.
        std::filesystem::copy_file(path, std::filesystem::path(keep) / file,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

// Names the runs Bits16 and Bits32 instead of by a bare index.
INSTANTIATE_TEST_SUITE_P(Depths, WidgetPicture, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "Bits" + std::to_string(info.param); });
