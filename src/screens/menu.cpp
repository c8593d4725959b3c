/*
 * Runs the pages that lead from the menu into a game. Each frame menuUpdate latches the mouse
 * press, lets the page named by menuState react, then advances the letters in fixed steps;
 * menuDraw puts the moving parts over the flushed frame. A page goes through the same life in
 * order: layOutGroup, addGroupLetters, input once groupArrived holds, sendGroupBack, and the next
 * page or scene after the letters have gone. The row and set-up pages share currentRecord and the
 * counters of players left, which decide whether another set-up page, the computer page or the
 * shop follows.
 */
#include "src/screens/menu.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/os/clock.h"
#include "platform/os/keys.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/menumusic.h"
#include "src/screens/netentry.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"

#include <cstdio>
#include <cstring>

namespace {

// Seconds per movement step. The frame time is cut into these steps, so speed does not depend on
// the frame rate.
constexpr double kStep = 0.004;
// These positions repeat those of setupItems[2] and setupItems[4]. The page redraws both texts
// itself after the letters land, so a changed item position must be changed here too or the text
// jumps.
constexpr int32_t kSetupTextX = 415;
constexpr int32_t kNameY = 165;
constexpr int32_t kColourNameY = 215;
constexpr int32_t kCaretY = 173;
constexpr char kSwatchGlyph = 127;
const char* const kLanNotice = "^:Network games require Windows 2000 or newer";

// The values index menuRows, rowMovers and rowPalettes, so their order must stay that of the
// menuRows table.
enum Row
{
    ROW_ONE_PLAYER,
    ROW_TWO_PLAYERS,
    ROW_LAN,
    ROW_TARGET,
    ROW_TITLE,
    ROW_OPTIONS,
};

// The item starts zeroed and at most 23 characters are copied, so the text always ends in a zero.
// Both speeds stay 0, leaving the movement to the accelerations. Being constexpr, it lets the
// tables be built before any code runs.
constexpr MenuItem row(const char* text, double y, int32_t reverse, int32_t origin, double interval,
                       MenuColour start, MenuColour end)
{
    MenuItem item{};
    for (int n = 0; text[n] && n < kMenuTextSize - 1; ++n)
        item.text[n] = text[n];
    item.x = 400;
    item.y = y;
    item.alignment = kAlignCentre;
    item.reverse = reverse;
    item.origin = origin;
    item.inAcceleration = 3000;
    item.releaseInterval = interval;
    item.outAcceleration = 3000;
    item.start = start;
    item.end = end;
    return item;
}

// Takes row's defaults and overrides the position, the alignment and the inward acceleration; the
// outward acceleration stays 3000.
constexpr MenuItem setupItem(const char* text, double x, double y, int32_t alignment,
                             int32_t reverse, int32_t origin, double inAcceleration,
                             double interval, MenuColour start, MenuColour end)
{
    MenuItem item = row(text, y, reverse, origin, interval, start, end);
    item.x = x;
    item.alignment = alignment;
    item.inAcceleration = inAcceleration;
    return item;
}

struct ColourRamp
{
    MenuColour start, end;
};
// Player colours 2 to 9, in swatch order.
constexpr ColourRamp kSwatchRamps[kSwatchCount] = {
    {{40, 0, 0}, {250, 0, 0}},      {{40, 18, 0}, {250, 140, 0}}, {{40, 40, 0}, {250, 250, 0}},
    {{10, 40, 0}, {100, 250, 0}},   {{0, 40, 40}, {0, 250, 250}}, {{25, 25, 50}, {50, 50, 255}},
    {{30, 15, 60}, {140, 60, 250}}, {{40, 0, 40}, {250, 0, 250}},
};

// Each mover and palette belongs to the item of the same index in its group's table. The letters
// are given pointers to these palettes, so they live as long as the program.
SpriteMover rowMovers[kMenuRowCount];
PaletteBlock rowPalettes[kMenuRowCount];
SpriteMover setupMovers[kSetupItemCount];
PaletteBlock setupPalettes[kSetupItemCount];
SpriteMover computerMovers[kComputerItemCount];
PaletteBlock computerPalettes[kComputerItemCount];

int menuFirstFrame = 0;
int menuLeftWasDown = 0;
// The next three flags are the stages of the row page: letters landed, a row picked, the other
// rows gone. They are only set in that order and are cleared together.
int rowsArrived = 0;
int rowChosenFlag = 0;
int othersGone = 0;
// playersToSetUp stays fixed through the set-up pages while playersLeft counts down; their
// difference gives the number in the page title.
int playersToSetUp = 0;
int playersLeft = 0;
int computersToFollow = 0;
double caretClock = 0.0;
double caretPeriod = 0.4;
Image* caretImage = nullptr;

// Blocks the whole thread for 200 ms, so nothing moves or is drawn meanwhile.
void pressPause()
{
    playSound(clickSound);
    os::sleepMs(200);
}

// Tells whether a row may be picked. The LAN row needs networkAllowed to be 1, or the control key
// held as an override; the other rows always count.
bool rowCounts(int index)
{
    return index != ROW_LAN || networkAllowed == 1 || inputState.keyStates[os::kVkControl] != 0;
}

// Works through the row page's stages, at most one wait per frame: letters arriving, a pick, the
// other rows leaving, the picked row leaving, then the action itself.
void rowInput()
{
    // Cleared before any early return, so the notice lasts only as long as the mouse rests on a
    // refused LAN row and cannot stay behind on another page.
    lanNoticeShown = 0;
    getMousePos(mousePos);
    if (!rowsArrived)
    {
        rowsArrived = groupArrived(rowGroup);
        if (!rowsArrived)
        {
            currentCursor = cursorBusy;
            return;
        }
    }
    if (!rowChosenFlag)
    {
        int over = -1;
        for (int n = 0; n < kMenuRowCount; ++n)
        {
            // The loop does not stop at a hit, so where two rectangles overlapped the later row
            // would win.
            if (!pointInRect(menuRows[n].hit, mousePos.x, mousePos.y))
                continue;
            if (rowCounts(n))
                over = n;
            else
                lanNoticeShown = 1;
        }
        currentCursor = over >= 0 ? cursorHover : cursorNormal;
        if (!menuLeftPressed || over < 0)
            return;
        rowChosen = over;
        rowChosenFlag = 1;
        playSound(clickSound);
        // The other rows leave first and the picked one stays readable until they are gone.
        // Zeroing releaseTimer restarts the release timing for the way out.
        for (int n = 0; n < kMenuRowCount; ++n)
            if (n != rowChosen)
            {
                rowMovers[n].back = 1;
                rowMovers[n].releaseTimer = 0;
            }
        return;
    }
    if (!othersGone)
    {
        for (int n = 0; n < kMenuRowCount; ++n)
            if (n != rowChosen && !rowMovers[n].AllGone())
                return;
        rowMovers[rowChosen].back = 1;
        rowMovers[rowChosen].releaseTimer = 0;
        othersGone = 1;
    }
    if (!rowMovers[rowChosen].AllGone())
        return;
    // Acted on once: a request that is refused starts the menu over.
    const int chosen = rowChosen;
    rowChosen = -1;
    rowChosenFlag = 0;
    othersGone = 0;
    rowsArrived = 0;
    switch (chosen)
    {
    case ROW_ONE_PLAYER:
    case ROW_TWO_PLAYERS:
        // One player gives one set-up page and then one computer; two players give two set-up
        // pages and no computer. The counters must be set before openSetup, which takes the page
        // number from them.
        gameMode = chosen == ROW_ONE_PLAYER ? MODE_ONE_PLAYER : MODE_TWO_PLAYERS;
        menuState = MENU_SETUP;
        playersToSetUp = playersLeft = chosen == ROW_ONE_PLAYER ? 1 : 2;
        computersToFollow = chosen == ROW_ONE_PLAYER ? 1 : 0;
        openSetup();
        break;
    case ROW_LAN:
        enterNetworkPlay();
        break;
    case ROW_TARGET:
        gameMode = MODE_TARGET_PRACTICE;
        requestedScene = SCENE_GAME;
        break;
    case ROW_TITLE:
        requestedScene = SCENE_TITLE;
        break;
    // Only ROW_OPTIONS reaches this, since the other rows have their own case.
    default:
        requestedScene = SCENE_OPTIONS;
        break;
    }
}

// Points the shared largeFont at frameImage, the lasting picture, and not at the locked back
// buffer. Colour codes are off so that a name is drawn exactly as typed.
void prepareLargeFont(const PaletteBlock* palette)
{
    Font& font = largeFont;
    font.SetTarget(frameImage.pixels, frameImage.pitch, currentPixelFormat, frameImage.width,
                   frameImage.height);
    font.ResetStyle();
    font.colourCodesOn = 0;
    font.glyphPalette = const_cast<PaletteBlock*>(palette);
}

// The size is measured from the text passed in, so call this with the old text before changing it;
// measured afterwards, a shorter text would leave part of the old one uncovered. Empty text has no
// size and does nothing.
void eraseSetupText(const char* text, int32_t y)
{
    const int32_t width = largeFont.TextWidth(text);
    const int32_t height = largeFont.TextHeight(text);
    if (width <= 0 || height <= 0)
        return;
    restoreBackgroundBlock(y, width, height, frameImage.pixels, frameImage.pitch, y);
    addScreenDirtyRect(ScreenRect, kSetupTextX, y, width, height);
}

// Draws into frameImage and reports the area, so the text stays until it is erased and needs no
// redraw each frame. Without pixels to draw into it does nothing.
void drawSetupText(const char* text, int32_t y, const PaletteBlock* palette)
{
    if (!frameImage.pixels)
        return;
    prepareLargeFont(palette);
    const int32_t width = largeFont.DrawAligned(text, kSetupTextX, y, kAlignLeft);
    if (width > 0)
        addScreenDirtyRect(ScreenRect, kSetupTextX, y, width, largeFont.TextHeight(text));
}

// A colour outside the table is shown as entry 0 instead of reading past the end.
const char* chosenColourName()
{
    const int colour = playerRecords[currentRecord].colour;
    return colourNames[colour >= 0 && colour < kColourNameCount ? colour : 0];
}

// The square sits on the colour's swatch; the two colours no swatch offers get none and show
// their name through the caption's ramp.
void showChosenColour()
{
    // Swatch k stands for colour k + 2. Colour 4 gives swatch 2, whose item is at x 325, y 265, so
    // the square goes to 302, 268. Colours 0 and 1 give a negative swatch and take the other
    // branch.
    const int colour = playerRecords[currentRecord].colour;
    const int swatch = colour - 2;
    if (swatch >= 0 && swatch < kSwatchCount)
    {
        const MenuItem& item = setupItems[kFirstSwatchItem + swatch];
        setupSquareX = int32_t(item.x - 23);
        setupSquareY = int32_t(item.y + 3);
        // The ramp is copied, not pointed to, because item 4's letters keep using
        // setupPalettes[4]. layOutGroup rewrites that entry, so this function must run after it.
        setupPalettes[4] = setupPalettes[kFirstSwatchItem + swatch];
    }
    else
    {
        setupSquareX = setupSquareY = -1;
        setupPalettes[4] = setupPalettes[3];
    }
    std::snprintf(setupItems[4].text, kMenuTextSize, "%s", chosenColourName());
}

// Stores the typed name in the record and gives the name and the colour name their letters back.
// setupInput emptied those two movers when the page took over the drawing, so without this step
// both texts would have nothing to fly out.
void commitName()
{
    PlayerRecord& record = playerRecords[currentRecord];
    std::snprintf(setupItems[2].text, kMenuTextSize, "%s", setupEditBuffer);
    std::snprintf(record.name, kPlayerNameSize, "%s", setupEditBuffer);
    for (int item : {2, 4})
    {
        const MenuItem& m = setupItems[item];
        setupMovers[item].AddText(largeFont, m.text, m.alignment, m.reverse, &setupPalettes[item],
                                  int32_t(m.x), int32_t(m.y));
        // Marks the new letters as landed, so they start from their places on the page and do not
        // fly in first.
        setupMovers[item].ArriveAll();
    }
}

// The order matters: commitName must refill the two emptied movers before sendGroupBack turns the
// whole group round.
void startContinuing()
{
    commitName();
    setupContinuing = 1;
    sendGroupBack(setupGroup);
}

// Applies one key to the name: the old text is erased, the buffer edited and the result drawn
// again. Keys are virtual key codes, which for letters and digits equal the capital characters, so
// names are typed in capitals.
void typeKey(int key)
{
    eraseSetupText(setupEditBuffer, kNameY);
    const size_t length = std::strlen(setupEditBuffer);
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    // A letter or digit the font has no glyph for is ignored; a space is accepted without that
    // test.
    if ((letter && largeFont.glyphs[uint8_t(key)]) || key == ' ')
    {
        // The limit applies to typing only. A record's name may already be longer: one of 10
        // characters is kept, but takes three backspaces, down to 7, before a new character is
        // accepted.
        if (length < size_t(kMaxTypedName))
        {
            setupEditBuffer[length] = char(key);
            setupEditBuffer[length + 1] = 0;
        }
    }
    else if (key == os::kVkBack)
    {
        if (length > 0)
            setupEditBuffer[length - 1] = 0;
    }
    else if (key == os::kVkReturn)
    {
        playSound(clickSound);
        // A click on CONTINUE in the same frame may already have started the way out, because
        // setupInput still reads a key after it; the test keeps it from starting twice.
        if (!setupContinuing)
            startContinuing();
    }
    drawSetupText(setupEditBuffer, kNameY, &setupPalettes[2]);
    // Restarts the blink with the caret on, so it stays visible while keys keep coming.
    caretClock = 0.0;
    setupCaretOn = 1;
}

} // namespace

MenuItem menuRows[kMenuRowCount] = {
    row("1 PLAYER", 90, 1, kOriginLeft, 0.1875, {10, 40, 0}, {100, 250, 0}),
    row("2 PLAYERS", 140, 0, kOriginRight, 0.1666, {40, 40, 0}, {250, 250, 0}),
    row("LAN GAME", 190, 1, kOriginLeft, 0.123, {30, 15, 60}, {140, 60, 250}),
    row("TARGET PRACTICE", 240, 0, kOriginRight, 0.1, {40, 18, 0}, {250, 140, 0}),
    row("RETURN TO TITLE", 290, 1, kOriginLeft, 0.1, {40, 0, 0}, {250, 0, 0}),
    row("OPTIONS", 390, 0, kOriginBelow, 0.1, {10, 10, 10}, {250, 250, 250}),
};

// Places swatch k at x 225 + 50k, from 225 to 575, which centres the eight on 400. The first four
// come from the left and the rest from the right. The "0" is only a filler that openSetup replaces
// with the swatch glyph.
#define SWATCH(k)                                                                                  \
    setupItem("0", 225 + 50 * (k), 265, kAlignCentre, 1, (k) < 4 ? kOriginLeft : kOriginRight,     \
              1000, 0, kSwatchRamps[k].start, kSwatchRamps[k].end)
// Other code uses fixed indices here: 0 is the title, 2 the name, 4 the colour name, 5 to 12 the
// swatches and 13 CONTINUE. Adding or moving an item means changing those too. openSetup fills in
// the texts of 0, 2, 4 and the swatches, and showChosenColour replaces the black ramp of 4.
MenuItem setupItems[kSetupItemCount] = {
    setupItem("PLAYER #", 400, 90, kAlignCentre, 0, kOriginAbove, 2000, 0.1, {0, 0, 0},
              {210, 210, 210}),
    setupItem("NAME:", 385, 165, kAlignRight, 1, kOriginLeft, 2000, 0.1, {0, 0, 0},
              {180, 180, 180}),
    setupItem("NAMETEXT", 415, 165, kAlignLeft, 0, kOriginRight, 2000, 0.1, {20, 20, 20},
              {255, 255, 255}),
    setupItem("COLOR:", 385, 215, kAlignRight, 1, kOriginLeft, 2000, 0.1, {0, 0, 0},
              {150, 150, 150}),
    setupItem("", 415, 215, kAlignLeft, 0, kOriginRight, 2000, 0.1, {0, 0, 0}, {0, 0, 0}),
    SWATCH(0),
    SWATCH(1),
    SWATCH(2),
    SWATCH(3),
    SWATCH(4),
    SWATCH(5),
    SWATCH(6),
    SWATCH(7),
    setupItem("CONTINUE", 400, 365, kAlignCentre, 1, kOriginBelow, 2000, 0.1, {10, 0, 0},
              {255, 225, 0}),
};
#undef SWATCH

// The three arrays of a group run in parallel and must each hold at least count entries.
MenuGroup rowGroup{menuRows, rowMovers, rowPalettes, kMenuRowCount};
MenuGroup setupGroup{setupItems, setupMovers, setupPalettes, kSetupItemCount};
MenuGroup computerGroup{computerItems, computerMovers, computerPalettes, kComputerItemCount};

const char* const colourNames[kColourNameCount] = {
    "BLACK", "WHITE", "RED", "ORANGE", "YELLOW", "GREEN", "CYAN", "BLUE", "PURPLE", "MAGENTA",
};

int menuState = MENU_ROWS;
int networkAllowed = 1;
int lanNoticeShown = 0;
int rowChosen = -1;
int currentRecord = 0;
int setupAllArrived = 0;
int setupContinuing = 0;
char setupEditBuffer[12] = {};
int setupCaretOn = 0;
MenuPulse setupPulse;
int32_t setupSquareX = -1, setupSquareY = -1;
int menuLeftPressed = 0;

// Prepares a group for a fresh flight: ramps built and converted to the current pixel format,
// movers emptied and configured, hit rectangles measured. It removes letters already queued, so it
// comes before addGroupLetters, and the texts must be set beforehand for the rectangles to fit.
void layOutGroup(MenuGroup& group)
{
    for (int n = 0; n < group.count; ++n)
    {
        MenuItem& item = group.items[n];
        PaletteBlock& palette = group.palettes[n];
        fillColorRamp(255, 0, palette.paletteEntries, item.start.red, item.start.green,
                      item.start.blue, item.end.red, item.end.green, item.end.blue);
        convertPalette(*currentPixelFormat, palette);
        SpriteMover& mover = group.movers[n];
        mover.Clear();
        mover.target = &frameImage;
        mover.background = &backgroundImage;
        mover.clip = PlayfieldRect;
        mover.dirtyGrid = &screenGrid;
        mover.originMode = item.origin;
        mover.originX = mover.originY = 0;
        mover.inSpeed = item.inSpeed;
        mover.inAcceleration = item.inAcceleration;
        mover.outSpeed = item.outSpeed;
        mover.outAcceleration = item.outAcceleration;
        mover.releaseInterval = item.releaseInterval;
        const int32_t width = largeFont.TextWidth(item.text);
        const int32_t height = largeFont.TextHeight(item.text);
        // Centred on x whatever the alignment, so it fits centred items only; the rows, the
        // swatches and CONTINUE are centred. The top 7 pixels are left out. A text 120 wide and 40
        // high at 400, 90 gives 340, 97 to 460, 130.
        item.hit = {int32_t(item.x - width / 2), int32_t(item.y + 7), int32_t(item.x + width / 2),
                    int32_t(item.y + height)};
    }
}

void addGroupLetters(MenuGroup& group)
{
    for (int n = 0; n < group.count; ++n)
    {
        const MenuItem& item = group.items[n];
        SpriteMover& mover = group.movers[n];
        // A second player's page reuses movers that sendGroupBack turned round when the first page
        // left; clearing back makes the new letters fly in. The row movers keep their flag.
        if (group.items != menuRows)
            mover.back = 0;
        mover.AddText(largeFont, item.text, item.alignment, item.reverse, &group.palettes[n],
                      int32_t(item.x), int32_t(item.y));
    }
}

// One mover still under way is enough to hold the page, so input waits for the slowest text.
int groupArrived(const MenuGroup& group)
{
    for (int n = 0; n < group.count; ++n)
        if (!group.movers[n].AllArrived())
            return 0;
    return 1;
}

int groupGone(const MenuGroup& group)
{
    for (int n = 0; n < group.count; ++n)
        if (!group.movers[n].AllGone())
            return 0;
    return 1;
}

// Only turns the movers round; the letters move in later updateGroup calls, and groupGone tells
// when they have left.
void sendGroupBack(MenuGroup& group)
{
    for (int n = 0; n < group.count; ++n)
    {
        group.movers[n].back = 1;
        group.movers[n].releaseTimer = 0;
    }
}

void updateGroup(MenuGroup& group)
{
    for (int n = 0; n < group.count; ++n)
        group.movers[n].Update();
}

// Moves the level by one each period and keeps the remainder. With 4 ms steps and a 5 ms period,
// the first step changes nothing and the second, at 8 ms, makes one change and carries 3 ms. The
// period must be above 0 or the loop never ends.
void stepPulse(MenuPulse& pulse)
{
    pulse.clock += stepSeconds;
    while (pulse.clock >= pulse.period)
    {
        pulse.clock -= pulse.period;
        pulse.level += pulse.direction;
        // The level turns on passing a limit: 201 becomes 199 going down, and 69 becomes 71 going
        // up, so callers see 70 to 200 only.
        if (pulse.level > 200)
        {
            pulse.level = 199;
            pulse.direction = -1;
        }
        else if (pulse.level < 70)
        {
            pulse.level = 71;
            pulse.direction = 1;
        }
    }
}

namespace {

// Writes value as it is, with no colour conversion, and drops points off the screen, so callers
// need not clip. At 16 bits the low half is stored; at 8 bits nothing is written.
void putRawPixel(uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, uint32_t value)
{
    if (!pointInRect(ScreenRect, x, y))
        return;
    const int32_t bytes = currentPixelFormat->bitsPerPixel / 8;
    uint8_t* at = pixels + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytes);
    if (bytes == 2)
    {
        const uint16_t value16 = uint16_t(value);
        std::memcpy(at, &value16, 2);
    }
    else if (bytes >= 3)
        std::memcpy(at, &value, size_t(bytes));
}

// Both corners are included. The vertical sides leave out the first and last row, which the
// horizontal ones have already drawn.
void outlineRaw(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                uint32_t value)
{
    for (int32_t x = x1; x <= x2; ++x)
    {
        putRawPixel(pixels, pitch, x, y1, value);
        putRawPixel(pixels, pitch, x, y2, value);
    }
    for (int32_t y = y1 + 1; y < y2; ++y)
    {
        putRawPixel(pixels, pitch, x1, y, value);
        putRawPixel(pixels, pitch, x2, y, value);
    }
}

} // namespace

// The level is a raw pixel value, so the tint depends on the pixel format. At 202, 268 with size
// 44 by 39 the outer outline ends at 245, 306 and the inner one runs from 203, 269 to 244, 305.
// The inner is 20 lower, which stays positive for stepPulse's 70 and up.
void drawSelectionSquare(uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t level)
{
    outlineRaw(pixels, pitch, x, y, x + width - 1, y + height - 1, uint32_t(level));
    outlineRaw(pixels, pitch, x + 1, y + 1, x + width - 2, y + height - 2, uint32_t(level - 20));
    addScreenDirtyRect(ScreenRect, x, y, width, height);
}

void openSetup()
{
    PlayerRecord& record = playerRecords[currentRecord];
    // A record last used by a computer is reset before its name and colour are read, so a human
    // does not inherit them.
    if (record.computer == 1)
        resetPlayer(currentRecord);
    for (int k = 0; k < kSwatchCount; ++k)
    {
        setupItems[kFirstSwatchItem + k].text[0] = kSwatchGlyph;
        setupItems[kFirstSwatchItem + k].text[1] = 0;
    }
    // With two players the first page has playersLeft 2 and shows 2 - 2 + 1 = 1; the second has 1
    // left and shows 2.
    std::snprintf(setupItems[0].text, kMenuTextSize, "PLAYER %d", playersToSetUp - playersLeft + 1);
    std::snprintf(setupItems[2].text, kMenuTextSize, "%s", record.name);
    std::snprintf(setupEditBuffer, sizeof setupEditBuffer, "%s", record.name);
    layOutGroup(setupGroup);
    setupAllArrived = 0;
    caretClock = 0.0;
    caretPeriod = 0.4;
    setupCaretOn = 1;
    caretImage = largeFont.glyphs[uint8_t('-')];
    setupPulse = MenuPulse{};
    setupContinuing = 0;
    // Goes between the two group calls: it needs the swatch ramps and places that layOutGroup
    // leaves, and it sets the colour name that addGroupLetters turns into letters.
    showChosenColour();
    addGroupLetters(setupGroup);
}

namespace {

void chooseSwatch(int swatch)
{
    playSound(clickSound);
    // The old name is erased while the record still holds the old colour, since chosenColourName
    // reads it from there.
    eraseSetupText(chosenColourName(), kColourNameY);
    const int colour = swatch + 2;
    // The record serves this game and the configuration keeps the choice for later ones. It is
    // saved at each click, while the name is saved only when the page ends.
    playerRecords[currentRecord].colour = colour;
    (currentRecord == 0 ? gameConfig.player1Color : gameConfig.player2Color) = colour;
    saveGameConfig();
    showChosenColour();
    drawSetupText(chosenColourName(), kColourNameY, &setupPalettes[4]);
}

// Runs once per page: the page stops continuing here, whatever follows it.
void finishSetupPage()
{
    setupContinuing = 0;
    PlayerRecord& record = playerRecords[currentRecord];
    char* configured = currentRecord == 0 ? gameConfig.player1Name : gameConfig.player2Name;
    std::snprintf(configured, kConfigTextSize, "%s", record.name);
    saveGameConfig();
    // After a one-player page currentRecord is 1, the record the computer page then works on. With
    // two players the first pass opens the page for record 1 and the second goes to the shop.
    ++currentRecord;
    --playersLeft;
    if (playersLeft > 0 && currentRecord < 2)
        openSetup();
    else if (computersToFollow > 0)
    {
        menuState = MENU_COMPUTER;
        computersLeft = computersToFollow;
        openComputerPanel();
    }
    else
        requestedScene = SCENE_SHOP;
}

// Has three stages: waiting for the letters, editing, and waiting for them to leave. Editing
// begins on the very frame the last letter lands.
void setupInput()
{
    getMousePos(mousePos);
    if (!setupAllArrived)
    {
        if (!groupArrived(setupGroup))
        {
            currentCursor = cursorBusy;
            return;
        }
        // This part runs once per page, as openSetup clears the flag. Keys pressed during the
        // flight are thrown away so they do not end up in the name.
        setupAllArrived = 1;
        clearKeyQueue();
        // The name and the colour name are drawn by the page itself from now on.
        setupMovers[2].Clear();
        setupMovers[4].Clear();
        drawSetupText(setupEditBuffer, kNameY, &setupPalettes[2]);
        drawSetupText(chosenColourName(), kColourNameY, &setupPalettes[4]);
    }
    // Nothing is read while the letters leave, so the committed name and colour stay as they are.
    if (setupContinuing)
    {
        currentCursor = cursorBusy;
        if (groupGone(setupGroup))
            finishSetupPage();
        return;
    }
    currentCursor = cursorNormal;
    for (int k = 0; k < kSwatchCount; ++k)
        if (pointInRect(setupItems[kFirstSwatchItem + k].hit, mousePos.x, mousePos.y))
        {
            currentCursor = cursorHover;
            if (takeLeftClick())
                chooseSwatch(k);
        }
    if (pointInRect(setupItems[13].hit, mousePos.x, mousePos.y))
    {
        currentCursor = cursorHover;
        if (takeLeftClick())
        {
            playSound(clickSound);
            startContinuing();
            currentCursor = cursorNormal;
        }
    }
    // One key a frame, the newest first.
    if (const int key = popKeyPress())
        typeKey(key);
}

// Draws what changes from frame to frame straight into the back buffer, leaving frameImage without
// caret or square. Both are shown only while the page can be edited.
void drawSetupOverlays(uint8_t* pixels, int32_t pitch)
{
    for (SpriteMover& mover : setupMovers)
        mover.Draw(pixels, pitch);
    if (!setupAllArrived || setupContinuing)
        return;
    if (setupCaretOn && caretImage)
    {
        // The caret follows the end of the text, so its place is measured again each frame.
        const int32_t x = kSetupTextX + largeFont.TextWidth(setupEditBuffer) + largeFont.gap;
        caretImage->activePalette = &setupPalettes[2];
        caretImage->BlitAlphaClipped(pixels, pitch, x, kCaretY, ScreenRect, currentPixelFormat);
        addDirtyImage(*caretImage, ScreenRect, screenGrid, x, kCaretY);
    }
    if (setupSquareX >= 0)
        drawSelectionSquare(pixels, pitch, setupSquareX, setupSquareY, 44, 39, setupPulse.level);
}

// Sets every clip and style field it relies on, because smallFont is shared, and puts the
// alignment back to left afterwards. The reported area has a pixel to spare: a text from 200 to
// 600 reports x 199 and width 403.
void drawLanNotice(uint8_t* pixels, int32_t pitch)
{
    Font& font = smallFont;
    font.SetTarget(pixels, pitch, currentPixelFormat, 800, 600);
    font.ResetStyle();
    font.colourCodesOn = 1;
    font.clipEnabled = 1;
    font.clipX1 = ScreenRect.left;
    font.clipY1 = ScreenRect.top;
    font.clipX2 = ScreenRect.right;
    font.clipY2 = ScreenRect.bottom;
    font.alignment = kAlignCentre;
    const Rect drawn = font.DrawText(kLanNotice, 400, 230);
    font.alignment = kAlignLeft;
    if (drawn.left >= 0)
        addScreenDirtyRect(ScreenRect, drawn.left - 1, drawn.top - 1, drawn.right - drawn.left + 3,
                           drawn.bottom - drawn.top + 3);
}

// One fixed step. The rows are updated on every page, but the caret and the square's pulse only on
// the set-up page. The caret flips every 0.4 s, about 100 steps.
void menuStep()
{
    getMousePos(mousePos);
    updateGroup(rowGroup);
    if (menuState == MENU_SETUP)
    {
        updateGroup(setupGroup);
        caretClock += stepSeconds;
        while (caretClock >= caretPeriod)
        {
            caretClock -= caretPeriod;
            setupCaretOn = !setupCaretOn;
        }
        stepPulse(setupPulse);
    }
    else if (menuState == MENU_COMPUTER)
        computerPanelStep();
}

} // namespace

void menuInitialize()
{
    menuFirstFrame = 1;
    currentRecord = 0;
    playersToSetUp = playersLeft = computersToFollow = computersLeft = 0;
    lanNoticeShown = 0;
    layOutGroup(rowGroup);
    rowsArrived = rowChosenFlag = othersGone = 0;
    rowChosen = -1;
    const SettingsWeaponList weapons = catalogueSettingsWeapons();
    // Each reset has to come before its load; the other way round it would wipe what was just
    // read.
    resetGameSettings(weapons);
    loadGameSettings(userFilePath("local.cfg"), weapons);
    resetGameConfig();
    loadGameConfig();
    menuState = MENU_ROWS;
    addGroupLetters(rowGroup);
    currentCursor = cursorNormal;
    // The panel is painted first, as painting it later would cover the letters drawn by
    // DrawArrived.
    drawControlPanel();
    for (SpriteMover& mover : rowMovers)
        mover.DrawArrived();
    startMenuMusic();
    cursorVisible = 1;
    // Starts from the button's present state, so a button still held from the scene before does
    // not count as a press on a row.
    menuLeftWasDown = inputState.leftDown;
    addScreenDirtyRect(ScreenRect, 0, 0, 800, 600);
}

// Empties the movers of all three groups, whichever page was open.
void menuTerminate()
{
    for (MenuGroup* group : {&rowGroup, &setupGroup, &computerGroup})
        for (int n = 0; n < group->count; ++n)
            group->movers[n].Reset();
    currentCursor = cursorNormal;
}

void menuUpdate()
{
    if (menuFirstFrame)
    {
        getMousePos(mousePos);
        menuFirstFrame = 0;
    }
    // True only on the frame the button goes down; holding it gives no further presses.
    menuLeftPressed = inputState.leftDown && !menuLeftWasDown;
    menuLeftWasDown = inputState.leftDown;
    if (inputState.keyStates[os::kVkEscape] == 1)
    {
        // Changing the state from 1 to 2 marks the key as handled, so this test fails on the next
        // frame while the state stays 2.
        inputState.keyStates[os::kVkEscape] = 2;
        pressPause();
        requestedScene = SCENE_TITLE;
    }
    if (menuState == MENU_ROWS)
        rowInput();
    else if (menuState == MENU_SETUP)
        setupInput();
    else if (menuState == MENU_COMPUTER)
        computerPanelInput();
    // Set before the loop because stepPulse and the caret read it. A 10 ms frame runs two steps
    // and carries 2 ms to the next; a frame of 4 ms or less may run none.
    stepSeconds = kStep;
    stepAccumulator += frameTimeMs / 1000.0;
    while (stepAccumulator > kStep)
    {
        stepAccumulator -= kStep;
        menuStep();
    }
}

// The flush comes first, since it would otherwise paint over the moving parts, and the cursor
// last, to stay on top. If the lock fails the frame is skipped and the reported areas wait for the
// next flush.
void menuDraw()
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    flushDirtyRects(lock.pixels, lock.pitch);
    if (lanNoticeShown)
        drawLanNotice(lock.pixels, lock.pitch);
    for (SpriteMover& mover : rowMovers)
        mover.Draw(lock.pixels, lock.pitch);
    if (menuState == MENU_SETUP)
        drawSetupOverlays(lock.pixels, lock.pitch);
    else if (menuState == MENU_COMPUTER)
        drawComputerPanel(lock.pixels, lock.pitch);
    drawMouseCursor(lock.pixels, lock.pitch);
    bbuf.Unlock();
}

// Rebuilds the lasting picture: panel, landed letters, then the name and colour name. Those two
// are drawn by hand because no mover holds them while the page is being edited.
void menuRenderBackground()
{
    drawControlPanel();
    for (MenuGroup* group : {&rowGroup, &setupGroup, &computerGroup})
        for (int n = 0; n < group->count; ++n)
            group->movers[n].DrawArrived();
    if (menuState == MENU_SETUP && setupAllArrived && !setupContinuing)
    {
        drawSetupText(chosenColourName(), kColourNameY, &setupPalettes[4]);
        drawSetupText(setupEditBuffer, kNameY, &setupPalettes[2]);
    }
}

// The palettes are converted before the redraw, which draws through them. The ramps' own entries
// are kept, so a change of format needs no new layout.
void menuReformat(const PixelFormat& format)
{
    for (MenuGroup* group : {&rowGroup, &setupGroup, &computerGroup})
        for (int n = 0; n < group->count; ++n)
            convertPalette(format, group->palettes[n]);
    menuRenderBackground();
}
