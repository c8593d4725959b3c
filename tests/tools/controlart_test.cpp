// The control panel and the image buttons the build drew into art.bbk.
#include "tests/tools/bankreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the shapes and places of the panel controls and buttons in art.bbk. The bank is read on
// the first call and then shared as a constant, so the tests can run in any order, and each begins
// by checking fault. Stored offsets are turned into screen boxes by placedControl, while alphaAt
// works in the picture's own coordinates; the power bar check has to convert from one to the
// other.
const bankreader::Bank& artBankFile()
{
    static const bankreader::Bank bank =
        bankreader::readBank(std::string(VARDUNE_GAME_FOLDER) + "/art.bbk");
    return bank;
}

// Counts four bytes per pixel with alpha last, so it suits 32-bit pictures only. With a pitch of
// 136, pixel (2, 1) is read at 136 + 8 + 3 = 147.
int alphaAt(const bankreader::Picture& picture, long x, long y)
{
    return picture.data[size_t(y * picture.number("pitch") + x * 4 + 3)];
}

// All four edges are inclusive: right and bottom name the last pixel covered, so a box 34 wide
// from left 0 has right 33.
struct ScreenBox
{
    long left, top, right, bottom;
};

// Where the match draws a panel control: hot spot (112, -142) at 0, 0.
ScreenBox placedControl(const bankreader::Picture& picture)
{
    // Stored offsets of (349, 328) would land on (237, 470), the top left corner of the move area
    // used below.
    const long left = picture.number("xOffset") - 112;
    const long top = picture.number("yOffset") + 142;
    return {left, top, left + picture.number("width") - 1, top + picture.number("height") - 1};
}

} // namespace

TEST(ControlArt, EveryImageButtonHasOneBinarySilhouetteForItsThreeStates)
{
    const bankreader::Bank& bank = artBankFile();
    ASSERT_EQ(bank.fault, "");
    // The digit added to a family name picks the state: fire0 is the normal picture, fire1 and
    // fire2 are the other two.
    for (const std::string family :
         {"moveleft", "moveright", "fire", "angleleft", "angle", "angleright", "weapon", "weaponup",
          "weapondown", "power", "powerleft", "powerright", "random", "depot", "start"})
    {
        const bankreader::Picture* normal = bank.find(family + "0");
        ASSERT_NE(normal, nullptr) << family;
        const long width = normal->number("width");
        const long height = normal->number("height");
        int opaque = 0, clear = 0;
        for (const char* suffix : {"0", "1", "2"})
        {
            const bankreader::Picture* state = bank.find(family + suffix);
            ASSERT_NE(state, nullptr) << family << suffix;
            EXPECT_EQ(state->number("bpp"), 32) << family << suffix;
            EXPECT_EQ(state->number("alphaMask"), -16777216) << family << suffix;
            // Sizes are fatal checks because the loop below reads this state and the normal one at
            // the same coordinates.
            ASSERT_EQ(state->number("width"), width) << family << suffix;
            ASSERT_EQ(state->number("height"), height) << family << suffix;
            EXPECT_EQ(state->number("xOffset"), normal->number("xOffset")) << family << suffix;
            EXPECT_EQ(state->number("yOffset"), normal->number("yOffset")) << family << suffix;
            for (long y = 0; y < height; ++y)
                for (long x = 0; x < width; ++x)
                {
                    const int alpha = alphaAt(*state, x, y);
                    // A single half-transparent pixel ends the test, so these edges must be drawn
                    // without smoothing.
                    ASSERT_TRUE(alpha == 0 || alpha == 255)
                        << family << suffix << " at " << x << "," << y << ": " << alpha;
                    // Comparing with state 0 keeps the outline fixed while the button changes
                    // state; only colours may differ.
                    ASSERT_EQ(alpha, alphaAt(*normal, x, y))
                        << family << suffix << " at " << x << "," << y;
                    opaque += alpha == 255;
                    clear += alpha == 0;
                }
        }
        EXPECT_GT(opaque, 0) << family << " is drawn";
        EXPECT_GT(clear, 0) << family << " has a shape, not a box";
    }
    // The shop's sprite is the button's normal picture; the weapon-pack screen places its two.
    ASSERT_NE(bank.find("random"), nullptr);
    // Compares the pixel bytes alone; the offsets of the two pictures are not compared.
    EXPECT_EQ(bank.find("random")->data, bank.find("random0")->data);
    EXPECT_EQ(bank.find("random0")->number("xOffset"), 0);
    EXPECT_EQ(bank.find("depot0")->number("xOffset"), 75);
    EXPECT_EQ(bank.find("start0")->number("yOffset"), 500);
}

TEST(ControlArt, PanelControlsLieInsideTheirGroupsWheelAreas)
{
    const bankreader::Bank& bank = artBankFile();
    ASSERT_EQ(bank.fault, "");
    // Screen boxes with inclusive edges, in the same form as placedControl returns, so the edges
    // compare directly.
    const ScreenBox move{237, 470, 331, 514}, angle{482, 464, 563, 517}, power{430, 531, 563, 585},
        weapon{236, 530, 409, 585};
    const struct
    {
        const char* name;
        ScreenBox area;
    } controls[] = {
        {"moveleft", move},    {"moveright", move},  {"angleleft", angle},   {"angle", angle},
        {"angleright", angle}, {"power", power},     {"powerleft", power},   {"powerright", power},
        {"weapon", weapon},    {"weaponup", weapon}, {"weapondown", weapon},
    };
    for (const auto& c : controls)
    {
        // The normal state is enough here, since the test above holds the other states to its size
        // and offsets.
        const bankreader::Picture* picture = bank.find(std::string(c.name) + "0");
        ASSERT_NE(picture, nullptr) << c.name;
        const ScreenBox box = placedControl(*picture);
        EXPECT_GE(box.left, c.area.left) << c.name;
        EXPECT_GE(box.top, c.area.top) << c.name;
        EXPECT_LE(box.right, c.area.right) << c.name;
        EXPECT_LE(box.bottom, c.area.bottom) << c.name;
    }
    // The fire button stays on the panel, clear of the wind text and the chat button.
    const ScreenBox fire = placedControl(*bank.find("fire0"));
    // The panel fills rows 450 to 599, the lowest 150 of the 600 on the screen.
    EXPECT_GE(fire.top, 450);
    EXPECT_LE(fire.bottom, 599);
    EXPECT_LT(fire.right, 730);

    // The power frame is open where the code draws the bar: (440,542)-(555,551).
    const bankreader::Picture& frame = *bank.find("power0");
    // The bar is given in screen coordinates. Taking off the placed corner gives the frame's own
    // pixels, and all 116 by 10 of them must be fully clear or the frame would cover the bar.
    const ScreenBox placed = placedControl(frame);
    for (long y = 542; y <= 551; ++y)
        for (long x = 440; x <= 555; ++x)
            ASSERT_EQ(alphaAt(frame, x - placed.left, y - placed.top), 0) << x << "," << y;
}

TEST(ControlArt, PanelAndChatButtonHaveTheirSizes)
{
    const bankreader::Bank& bank = artBankFile();
    ASSERT_EQ(bank.fault, "");
    const bankreader::Picture* panel = bank.find("vd_panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->number("bpp"), 32);
    EXPECT_EQ(panel->number("width"), 800);
    EXPECT_EQ(panel->number("height"), 150);
    const bankreader::Picture* chat = bank.find("chatbutton");
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->number("width"), 34);
    EXPECT_EQ(chat->number("height"), 14);
    // One pixel below 255 fails: a plain copy ignores alpha, so a clear pixel would show up as a
    // solid one.
    for (long y = 0; y < 14; ++y)
        for (long x = 0; x < 34; ++x)
            ASSERT_EQ(alphaAt(*chat, x, y), 255) << "copied without alpha: opaque everywhere";
}
