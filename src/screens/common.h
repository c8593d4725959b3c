// What every screen shares: the common pictures, sounds and palettes loaded once at start-up,
// the screen background (backdrop and control panel) and its restoring, the mouse cursor, the
// match panel's hot spots, the weapon pop-up and player arrow, the floating score numbers, the
// match's key repeat, the cycling highlight palette, the local address and the music stops.
#pragma once
#include "engine/button.h"
#include "engine/image.h"
#include "platform/input.h"
#include "platform/linkedlist.h"
#include "platform/pixelformat.h"
#include "src/battle/synclog.h" // kGamePort, networkStarted

#include <cstdint>

struct PlayerRecord;

constexpr int kColourCodeCount = 11; // codes '0' to ':'
constexpr int32_t kPanelHotspotX = 112;
constexpr int32_t kPanelHotspotY = -142;
constexpr int32_t kPopupWidth = 134;
constexpr int32_t kPopupRowHeight = 23;

// The twelve panel controls in hot-spot order; the match binds their operations.
enum PanelControl
{
    CONTROL_MOVE_LEFT,
    CONTROL_MOVE_RIGHT,
    CONTROL_FIRE,
    CONTROL_ANGLE_LEFT,
    CONTROL_ANGLE_DRAG,
    CONTROL_ANGLE_RIGHT,
    CONTROL_WEAPON_DRAG,
    CONTROL_WEAPON_UP,
    CONTROL_WEAPON_DOWN,
    CONTROL_POWER_DRAG,
    CONTROL_POWER_LEFT,
    CONTROL_POWER_RIGHT,
    CONTROL_COUNT
};
using ControlOperation = void (*)();
// Null until the match binds them; hot spots and keys with a null operation do nothing.
extern ControlOperation panelControlOperations[CONTROL_COUNT];
// The hot spots take their callbacks from the table again: after the match changed it.
void bindPanelControls();

// A panel control: an image button whose three images must all be present. A node with a
// missing image stays normal, is never hit and never drawn.
struct PanelHotspot : ImageButton
{
    int32_t complete = 0;
    PanelControl control = CONTROL_MOVE_LEFT;
};

struct FloatingNumber
{
    double x = 0.0;         // centre of the swing
    double y = 0.0;         // top of the text
    double phase = 0.0;     // degrees
    double amplitude = 0.0; // pixels
    int32_t value = 0;
};

struct KeyRepeat
{
    int32_t key = 0; // virtual-key code
    ControlOperation callback = nullptr;
    double elapsed = 0.0;
    double interval = 0.0;
};

extern Image* cursorNormal;
extern Image* cursorHover;
extern Image* cursorBusy;
extern Image* currentCursor;
extern int cursorVisible;
extern int controlsLocked;
extern Image* weaponPopupFrame;
extern Image* backdropSource;
extern Image* chatButtonImage;
extern Image* playerArrowImage;
extern int playerArrowVisible;
extern double playerArrowOffset;
extern double playerArrowSpeed;
extern double playerArrowAcceleration;
extern int turretImageIndex;
extern int grayTankImageIndex;
extern int blackTankImageIndex;

extern int clickSound;
extern int beepSound;
extern int selectSound;
extern int warnSound;

// Colour code '0' + n, which is also player colour n.
extern PaletteBlock colourCodePalettes[kColourCodeCount];
extern PaletteBlock highlightPalette;
extern PaletteBlock greyTankPalette;
extern double highlightPeriod;
extern double highlightClock;

extern Image backdropImage;    // 800 x 450 in the screen format
extern Image weaponPopupImage; // 134 wide, 23 pixels a row; no pixels without choices
extern int32_t weaponPopupRows;

extern LinkedList<PanelHotspot> panelHotspots;
extern LinkedList<FloatingNumber> floatingNumbers;
extern double floatingNumberClock;
extern double floatingNumberPhase;
extern LinkedList<KeyRepeat> keyRepeats;

extern MousePos mousePos; // refreshed by every scene's update
extern int menuMusicPlaying;
extern int matchMusicPlaying;
extern char localIpText[16];

void loadCommonGfx();
void killCommonGfx();
// After a change of the screen format: what depends on it is built again, contents kept.
void reformatCommonGfx(const PixelFormat& format);

// The artBank picture of that name with its hot spot set to (112, -142); null when missing.
Image* findPanelImage(const char* name);
// The three tank pictures' indices in art8Bank, -1 for each that is missing.
void lookUpTankImages();

void buildBackdrop(const PixelFormat& format);
void drawControlPanel();
void restoreScreenRect(int32_t x, int32_t width, int32_t y, int32_t height);
void drawPanelText(const char* text, int32_t x, int32_t y);
void erasePanelText(const char* text, int32_t x, int32_t y);
// Overlays drawn straight into the locked back buffer, their rectangles reported.
void drawMouseCursor(uint8_t* pixels, int32_t pitch);
void drawPlayerArrow(uint8_t* pixels, int32_t pitch, double tankX, double tankY, int32_t colour);

void updatePanelHotspots();
void drawPanelHotspots();

// How many weapons the player chooses among: every enabled one in all-weapons mode, else the
// player's own, as many as the slots hold.
int32_t weaponChoiceCount(const PlayerRecord& player, int allWeapons);
// The weapon of pop-up row `row`, null for none.
struct WeaponInfo* popupWeapon(int32_t row, const PlayerRecord& player, int allWeapons);
void buildWeaponPopup(const PlayerRecord& player, int allWeapons);
void drawWeaponPopupRow(int32_t row, const PlayerRecord& player, int allWeapons);

// A number over a hit tank at (tankX, tankY).
void addFloatingNumber(double tankX, double tankY, int32_t value);
void updateFloatingNumbers();
void drawFloatingNumbers(uint8_t* pixels, int32_t pitch);
void clearFloatingNumbers();

void buildKeyRepeatTable();
void runKeyRepeat();

void buildHighlightRamp();
void cycleHighlightRamp();
// Entry 0 moves to the end, the others down by one.
void turnPaletteEntries(PaletteBlock& block);
// The 256 colours converted again after their entries changed.
void convertPalette(const PixelFormat& format, PaletteBlock& block);
// A ramp that turns step by step remembers the format its colours were last converted for, and
// every conversion of it goes through convertRamp. While that is the format in use, a turn
// carries the converted colours along with their entries (conversion goes entry by entry, so
// they come out as a new conversion would give them); otherwise they are converted first.
void convertRamp(const PixelFormat& format, PaletteBlock& ramp, PixelFormat& convertedFor);
// Converts the ramp only when `format` is not the one it was last converted for.
void refreshRamp(const PixelFormat& format, PaletteBlock& ramp, PixelFormat& convertedFor);
void turnRamp(const PixelFormat& format, PaletteBlock& ramp, PixelFormat& convertedFor);
// A one-pixel line at y 31 from x1 to x2 through `ramp`, running once through it every
// `period` pixels; nothing for a period below 1.
void drawPaletteLine(uint8_t* pixels, int32_t pitch, const PaletteBlock& ramp, int32_t x1,
                     int32_t x2, double period);

void getLocalIpText();
void stopMenuMusic();
void stopMatchMusic();
