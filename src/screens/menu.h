// The main menu: six rows of flying letters, the player set-up pages of a local game and, for
// a one-player game, the computer-opponent page. Every text is a group of largeFont letters
// moved by its own SpriteMover through its own colour ramp.
#pragma once
#include "engine/spritemover.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kMenuTextSize = 24;
constexpr int kMenuRowCount = 6;
constexpr int kSetupItemCount = 14;
constexpr int kComputerItemCount = 16;
constexpr int kSwatchCount = 8;
constexpr int kFirstSwatchItem = 5;
constexpr int kMaxTypedName = 8;
constexpr int kColourNameCount = 10;

struct MenuColour
{
    uint8_t red, green, blue;
};

struct MenuItem
{
    char text[kMenuTextSize];
    double x, y; // y is the top of the letters
    int32_t alignment;
    int32_t reverse;
    int32_t origin;
    double inSpeed, inAcceleration, releaseInterval, outSpeed, outAcceleration;
    MenuColour start, end;
    Rect hit; // computed when the group is laid out
};

// The items of one page with the movers and palettes kept for them.
struct MenuGroup
{
    MenuItem* items;
    SpriteMover* movers;
    PaletteBlock* palettes;
    int count;
};

// The selection square's brightness, running 200 down to 70 and back, one step every 5 ms.
struct MenuPulse
{
    int32_t level = 200;
    int32_t direction = -1;
    double clock = 0.0;
    double period = 0.005;
};

enum MenuState
{
    MENU_ROWS = 0,
    MENU_SETUP = 1,
    MENU_COMPUTER = 2,
};

extern MenuItem menuRows[kMenuRowCount];
extern MenuItem setupItems[kSetupItemCount];
extern MenuItem computerItems[kComputerItemCount];
extern MenuGroup rowGroup, setupGroup, computerGroup;
extern const char* const colourNames[kColourNameCount];

extern int menuState;
extern int networkAllowed; // 1 here: every system this runs on plays over the network
extern int lanNoticeShown;
extern int rowChosen;
extern int currentRecord;
extern int setupAllArrived;
extern int setupContinuing;
extern char setupEditBuffer[12]; // holds a record's 11-character name; typing stops at 8
extern int setupCaretOn;
extern MenuPulse setupPulse;
extern int32_t setupSquareX, setupSquareY; // -1 for a colour no swatch offers
extern int menuLeftPressed;                // the left button went down this frame

void menuInitialize();
void menuTerminate();
void menuUpdate();
void menuDraw();
void menuRenderBackground();
void menuReformat(const PixelFormat& format);

// Palettes, movers and hit rectangles of a group; then its letters queued.
void layOutGroup(MenuGroup& group);
void addGroupLetters(MenuGroup& group);
int groupArrived(const MenuGroup& group);
int groupGone(const MenuGroup& group);
void sendGroupBack(MenuGroup& group);
void updateGroup(MenuGroup& group);
void stepPulse(MenuPulse& pulse);
// The two outlines of a selection square in raw pixel values, straight into a locked buffer.
void drawSelectionSquare(uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t level);

// The set-up page of the current record.
void openSetup();

// The computer-opponent page of the current record.
void openComputerPanel();
void computerPanelInput();
void computerPanelStep();
void drawComputerPanel(uint8_t* pixels, int32_t pitch);
extern int computerAllArrived;
extern int computerContinuing;
extern int32_t computerSquareX, computerSquareY;
extern int computersLeft;
