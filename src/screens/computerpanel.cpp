// The computer-opponent page of a one-player game: the level chosen here sizes the computer's
// search and is remembered in "vd.cfg".
#include "engine/font.h"
#include "platform/input.h"
#include "platform/mathutil.h"
#include "platform/os/keys.h"
#include "platform/sound.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/menu.h"
#include "src/settings/gameconfig.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cstdio>

namespace {

// Index of the first level number in computerItems: two title lines and the "DIFFICULTY:" label
// come before it. Level k is item 3 + k, so the ten levels fill items 3 to 12, EASY and HARD
// follow, and CONTINUE is 15. Moving a row of the table means changing these constants.
constexpr int kFirstLevelItem = 3;
constexpr int kLevelCount = 10;
constexpr int kContinueItem = 15;

constexpr MenuItem item(const char* text, double x, double y, int32_t reverse, int32_t origin,
                        double inAcceleration, double interval, double outAcceleration,
                        MenuColour end, MenuColour start = {0, 0, 0})
{
    // The zeroed item supplies the text's terminator: the loop copies at most kMenuTextSize - 1
    // characters, so a longer label is cut.
    MenuItem m{};
    for (int n = 0; text[n] && n < kMenuTextSize - 1; ++n)
        m.text[n] = text[n];
    m.x = x;
    m.y = y;
    m.alignment = kAlignCentre;
    m.reverse = reverse;
    m.origin = origin;
    m.inAcceleration = inAcceleration;
    m.releaseInterval = interval;
    m.outAcceleration = outAcceleration;
    m.start = start;
    m.end = end;
    return m;
}

constexpr MenuColour kLevelColours[kLevelCount] = {
    {100, 100, 250}, {100, 100, 226}, {100, 100, 202}, {100, 100, 178}, {100, 100, 154},
    {154, 100, 100}, {178, 100, 100}, {202, 100, 100}, {226, 100, 100}, {250, 100, 100},
};

// Level numbers stand 66 pixels apart: level 0 at x 100 and level 9 at 694, right above EASY and
// HARD. The first five enter from the left, the others from the right.
#define LEVEL(k, text)                                                                             \
    item(text, 100 + 66 * (k), 240, 0, (k) < 5 ? kOriginLeft : kOriginRight, 1000, 0, 3000,        \
         kLevelColours[k])

MenuPulse computerPulse;

// The square's corner follows from the number's own position: level 0 at (100, 240) gives (67,
// 243). The level indexes computerItems unchecked, so callers pass 0 to 9.
void placeSquare(int level)
{
    const MenuItem& number = computerItems[kFirstLevelItem + level];
    computerSquareX = int32_t(number.x - 33);
    computerSquareY = int32_t(number.y + 3);
}

// Runs once the page's letters have left. It saves the level as the next default, then names and
// colours the player.
void finishComputerPage()
{
    computerContinuing = 0;
    PlayerRecord& record = playerRecords[currentRecord];
    gameConfig.cpuDifficulty = record.difficulty;
    saveGameConfig();
    // Levels count from 0 but are shown from 1: 0 gives "CPU-1" and 9 gives "CPU-10".
    const unsigned shown = unsigned(std::clamp(record.difficulty, 0, kLevelCount - 1)) + 1;
    std::snprintf(record.name, kPlayerNameSize, "CPU-%u", shown);
    int colour = 0;
    // Drawn again while it equals record 0's colour, so a computer in record 1 differs from the
    // first player.
    do
        colour = int(randomInt(8)) + 2;
    while (colour == playerRecords[0].colour);
    record.colour = colour;
    --computersLeft;
    ++currentRecord;
    // The next computer gets its own page while one is left and the two records are not used up;
    // otherwise the shop follows.
    if (computersLeft > 0 && currentRecord < 2)
        openComputerPanel();
    else
        requestedScene = SCENE_SHOP;
}

} // namespace

MenuItem computerItems[kComputerItemCount] = {
    item("COMPUTER", 400, 50, 0, kOriginAbove, 2000, 0.1, 3000, {210, 210, 210}),
    item("PLAYER", 400, 90, 0, kOriginAbove, 2000, 0.1, 3000, {180, 180, 180}),
    item("DIFFICULTY:", 400, 170, 1, kOriginLeft, 3000, 0.06, 4000, {150, 150, 150}),
    LEVEL(0, "1"),
    LEVEL(1, "2"),
    LEVEL(2, "3"),
    LEVEL(3, "4"),
    LEVEL(4, "5"),
    LEVEL(5, "6"),
    LEVEL(6, "7"),
    LEVEL(7, "8"),
    LEVEL(8, "9"),
    LEVEL(9, "10"),
    item("EASY", 100, 285, 0, kOriginRight, 2000, 0.1, 3000, {100, 100, 250}),
    item("HARD", 694, 285, 1, kOriginLeft, 2000, 0.1, 3000, {250, 100, 100}),
    item("CONTINUE", 400, 365, 1, kOriginBelow, 2000, 0.1, 3000, {255, 225, 0}, {10, 0, 0}),
};
#undef LEVEL

int computerAllArrived = 0;
int computerContinuing = 0;
int32_t computerSquareX = 0, computerSquareY = 0;
int computersLeft = 0;

void openComputerPanel()
{
    PlayerRecord& record = playerRecords[currentRecord];
    record.computer = 1;
    layOutGroup(computerGroup);
    computerPulse = MenuPulse{};
    computerAllArrived = computerContinuing = 0;
    // A remembered level outside 0 to 9 falls back to 0, because placeSquare uses it as an index:
    // 12 would land on item 15, CONTINUE.
    const int level = gameConfig.cpuDifficulty;
    record.difficulty = level >= 0 && level < kLevelCount ? level : 0;
    placeSquare(record.difficulty);
    addGroupLetters(computerGroup);
}

void computerPanelStep()
{
    updateGroup(computerGroup);
    stepPulse(computerPulse);
}

// Works in three stages: wait for the letters to arrive, take choices, then wait for them to leave
// before finishing the page. Arrival is latched, so groupArrived is not asked again until the page
// reopens.
void computerPanelInput()
{
    getMousePos(mousePos);
    if (!computerAllArrived)
    {
        if (!groupArrived(computerGroup))
        {
            currentCursor = cursorBusy;
            return;
        }
        computerAllArrived = 1;
    }
    if (computerContinuing)
    {
        currentCursor = cursorBusy;
        if (groupGone(computerGroup))
            finishComputerPage();
        return;
    }
    bool over = false;
    for (int level = 0; level < kLevelCount; ++level)
    {
        if (!pointInRect(computerItems[kFirstLevelItem + level].hit, mousePos.x, mousePos.y))
            continue;
        over = true;
        if (menuLeftPressed)
        {
            playSound(clickSound);
            placeSquare(level);
            // A click changes just the record; the configuration is written when the page
            // finishes.
            playerRecords[currentRecord].difficulty = level;
        }
    }
    bool go = false;
    if (pointInRect(computerItems[kContinueItem].hit, mousePos.x, mousePos.y))
    {
        over = true;
        go = takeLeftClick() != 0;
    }
    if (inputState.keyStates[os::kVkReturn] == 1)
    {
        // State 2 marks the press as used, so a later check for 1 does not take the same press
        // again.
        inputState.keyStates[os::kVkReturn] = 2;
        go = true;
    }
    if (go)
    {
        playSound(clickSound);
        computerContinuing = 1;
        sendGroupBack(computerGroup);
    }
    currentCursor = over && !computerContinuing ? cursorHover : cursorNormal;
}

void drawComputerPanel(uint8_t* pixels, int32_t pitch)
{
    for (int n = 0; n < computerGroup.count; ++n)
        computerGroup.movers[n].Draw(pixels, pitch);
    // The square has fixed coordinates and would not follow numbers in motion, so it shows just
    // while the letters stand in place.
    if (computerAllArrived && !computerContinuing)
        drawSelectionSquare(pixels, pitch, computerSquareX, computerSquareY, 64, 39,
                            computerPulse.level);
}
