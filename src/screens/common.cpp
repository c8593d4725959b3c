/*
 * Holds what the screens share: cursors, sounds, palettes, the backdrop, the control panel, the
 * weapon popup, floating numbers and key repeat. loadCommonGfx fills it once banks and fonts are
 * ready, and reformatCommonGfx renews the parts that depend on the pixel format. Drawing mostly
 * composes in backgroundImage, copies to frameImage and reports rectangles to screenGrid, while
 * cursor, arrow and numbers go into a buffer the caller passes. Mouse and keys both end in
 * panelControlOperations, whose entries are copied into the hotspots and the repeat table and must
 * be bound again after a change.
 */
#include "src/screens/common.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/netconnection.h"
#include "platform/netmessage.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/scenes.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Indexed by PanelControl. An empty entry means that the control does nothing, and the callers
// test for it before calling.
ControlOperation panelControlOperations[CONTROL_COUNT] = {};

Image* cursorNormal = nullptr;
Image* cursorHover = nullptr;
Image* cursorBusy = nullptr;
Image* currentCursor = nullptr;
int cursorVisible = 0;
// While this is 1, the panel's hotspots and the keys are ignored and the busy cursor shows.
int controlsLocked = 0;
Image* weaponPopupFrame = nullptr;
Image* backdropSource = nullptr;
Image* chatButtonImage = nullptr;
Image* playerArrowImage = nullptr;
int playerArrowVisible = 0;
double playerArrowOffset = 0.0;
double playerArrowSpeed = 0.0;
double playerArrowAcceleration = 0.0;
// Indexes into art8Bank.imageArray; -1 means that the family's first picture was not found.
int turretImageIndex = -1;
int grayTankImageIndex = -1;
int blackTankImageIndex = -1;

// Sample numbers; a negative one is not loaded. killCommonGfx puts -1 back after freeing, so a
// sample is not freed twice.
int clickSound = -1;
int beepSound = -1;
int selectSound = -1;
int warnSound = -1;

PaletteBlock colourCodePalettes[kColourCodeCount];
PaletteBlock highlightPalette;
PaletteBlock greyTankPalette;
// Seconds for each turn by one entry. 256 turns of 0.00390625 make 1 second for the whole ramp.
double highlightPeriod = 0.00390625;
double highlightClock = 0.0;

namespace {

PixelFormat highlightFormat; // what highlightPalette was last converted for

} // namespace

Image backdropImage;
Image weaponPopupImage;
// Rows that weaponPopupImage has room for; 0 while it has no pixels, so that row drawing is
// refused.
int32_t weaponPopupRows = 0;

LinkedList<PanelHotspot> panelHotspots;
LinkedList<FloatingNumber> floatingNumbers;
double floatingNumberClock = 0.0;
// Start angle for the next floating number. It grows with each number added and sinks back to 0 as
// time passes.
double floatingNumberPhase = 0.0;
LinkedList<KeyRepeat> keyRepeats;

MousePos mousePos;
int menuMusicPlaying = 0;
int matchMusicPlaying = 0;
char localIpText[16] = {};

namespace {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
constexpr int32_t kBackdropWidth = 800;
constexpr int32_t kBackdropHeight = 450;
constexpr int32_t kPanelY = 450;
constexpr int32_t kChatButtonX = 755;
constexpr int32_t kChatButtonY = 561;
constexpr int32_t kPaletteLineY = 31;

struct ColourRamp
{
    uint8_t r0, g0, b0, r1, g1, b1;
};

// Colour codes '0' to ':', dark to bright.
constexpr ColourRamp kColourCodeRamps[kColourCodeCount] = {
    {0, 0, 0, 20, 20, 20},    {0, 0, 0, 250, 250, 250},  {40, 0, 0, 250, 0, 0},
    {40, 18, 0, 250, 140, 0}, {40, 40, 0, 250, 250, 0},  {10, 40, 0, 100, 250, 0},
    {0, 40, 40, 0, 250, 250}, {25, 25, 50, 50, 50, 250}, {30, 15, 60, 140, 60, 250},
    {40, 0, 40, 250, 0, 250}, {0, 0, 0, 106, 106, 106},
};

// One panel control. The prefix with 0, 1 or 2 appended names its three pictures, and the extra
// rectangle is handed to the hotspot along with its count.
struct HotspotLayout
{
    const char* prefix;
    PanelControl control;
    int32_t extraCount;
    Rect extra;
};

constexpr HotspotLayout kHotspotLayout[CONTROL_COUNT] = {
    {"moveleft", CONTROL_MOVE_LEFT, 0, {}},
    {"moveright", CONTROL_MOVE_RIGHT, 0, {}},
    {"fire", CONTROL_FIRE, 0, {}},
    {"angleleft", CONTROL_ANGLE_LEFT, 0, {}},
    {"angle", CONTROL_ANGLE_DRAG, 0, {}},
    {"angleright", CONTROL_ANGLE_RIGHT, 0, {}},
    {"weapon", CONTROL_WEAPON_DRAG, 1, {243, 553, 378, 579}},
    {"weaponup", CONTROL_WEAPON_UP, 0, {}},
    {"weapondown", CONTROL_WEAPON_DOWN, 0, {}},
    {"power", CONTROL_POWER_DRAG, 1, {437, 537, 557, 556}},
    {"powerleft", CONTROL_POWER_LEFT, 0, {}},
    {"powerright", CONTROL_POWER_RIGHT, 0, {}},
};

struct RepeatKey
{
    int32_t key;
    PanelControl control;
};

// These act again and again while held, faster each time, through the table that
// buildKeyRepeatTable makes.
constexpr RepeatKey kRepeatKeys[] = {
    {37, CONTROL_ANGLE_LEFT}, {39, CONTROL_ANGLE_RIGHT}, {38, CONTROL_POWER_RIGHT},
    {40, CONTROL_POWER_LEFT}, {65, CONTROL_WEAPON_UP},   {90, CONTROL_WEAPON_DOWN},
};

// Keys that act once per press.
constexpr RepeatKey kPressKeys[] = {
    {32, CONTROL_FIRE},
    {188, CONTROL_MOVE_LEFT},
    {190, CONTROL_MOVE_RIGHT},
};

// Seconds between actions: 0.4 at first, then 0.05 less after each action, down to 0.05 from the
// seventh action on.
constexpr double kFirstRepeat = 0.4;
constexpr double kRepeatSpeedUp = 0.05;
constexpr double kFastestRepeat = 0.05;

constexpr double kNumberPhaseClock = 0.3;
constexpr double kNumberPhaseStep = 60.0;
constexpr double kNumberRise = 40.0;   // pixels a second
constexpr double kNumberSwing = 180.0; // degrees a second
constexpr double kNumberGoneY = -20.0;

int32_t bytesPerPixel(const Image& image)
{
    return image.format.bitsPerPixel / 8;
}

// The rectangle cut to the screen; false when nothing is left.
bool clipToScreen(int32_t x, int32_t width, int32_t y, int32_t height, Rect& out)
{
    // Right and bottom edges are inclusive, and the sum is made in 64 bits so that a large x or
    // width cannot overflow. A width of 0 gives x2 = x - 1, which ends as an empty rectangle.
    const int64_t x2 = int64_t(x) + width - 1;
    const int64_t y2 = int64_t(y) + height - 1;
    out.left = std::max(x, ScreenRect.left);
    out.top = std::max(y, ScreenRect.top);
    out.right = int32_t(std::min<int64_t>(x2, ScreenRect.right));
    out.bottom = int32_t(std::min<int64_t>(y2, ScreenRect.bottom));
    return out.left <= out.right && out.top <= out.bottom;
}

// Copies `area` of one image into the same place of another of the same format.
void copyImageArea(const Image& source, Image& target, const Rect& area)
{
    // Rows are copied as raw bytes, so images of different depth are left alone. Nothing is
    // converted here.
    if (!source.pixels || !target.pixels || bytesPerPixel(source) != bytesPerPixel(target) ||
        bytesPerPixel(source) == 0)
        return;
    // The area is cut to both images, so callers may pass one larger than either, such as the
    // whole screen.
    const int32_t right = std::min({area.right, source.width - 1, target.width - 1});
    const int32_t bottom = std::min({area.bottom, source.height - 1, target.height - 1});
    const int32_t left = std::max(area.left, 0);
    const int32_t top = std::max(area.top, 0);
    if (left > right || top > bottom)
        return;
    const int32_t bpp = bytesPerPixel(source);
    const size_t rowBytes = size_t(right - left + 1) * size_t(bpp);
    for (int32_t y = top; y <= bottom; ++y)
        std::memcpy(target.pixels + size_t(y) * size_t(target.pitch) + size_t(left) * size_t(bpp),
                    source.pixels + size_t(y) * size_t(source.pitch) + size_t(left) * size_t(bpp),
                    rowBytes);
}

Image* findRequired(const char* name)
{
    // A missing picture is logged and comes back as null, so callers have to cope with null.
    Image* image = artBank.Find(name);
    if (!image)
        logMessage("common: the picture \"%s\" is missing from the art bank\n", name);
    return image;
}

void fillRamp(PaletteBlock& block, const ColourRamp& ramp)
{
    fillColorRamp(255, 0, block.paletteEntries, ramp.r0, ramp.g0, ramp.b0, ramp.r1, ramp.g1,
                  ramp.b1);
}

void convertCommonPalettes(const PixelFormat& format)
{
    for (PaletteBlock& block : colourCodePalettes)
        convertPalette(format, block);
    // Goes through convertRamp, so that highlightFormat records the conversion and turnRamp can
    // trust the converted colours.
    convertRamp(format, highlightPalette, highlightFormat);
    convertPalette(format, greyTankPalette);
}

void bindColourCodes(Font& font)
{
    // The font keeps pointers to the shared blocks, so a later palette conversion reaches it
    // without binding again. Code 10 lands on ':', the character after '9'.
    for (int n = 0; n < kColourCodeCount; ++n)
        font.codePalettes['0' + n] = &colourCodePalettes[n];
    font.colourCodesOn = 1;
}

void appendPanelHotspots()
{
    // The old list is destroyed first, so calling this again replaces the controls instead of
    // doubling them.
    panelHotspots.Destroy();
    char name[kImageNameSize];
    for (const HotspotLayout& layout : kHotspotLayout)
    {
        panelHotspots.Append();
        PanelHotspot& hotspot = panelHotspots.current->element;
        hotspot.state = BUTTON_NORMAL;
        hotspot.complete = 1;
        for (int i = 0; i < 3; ++i)
        {
            std::snprintf(name, sizeof name, "%s%d", layout.prefix, i);
            hotspot.images[i] = findPanelImage(name);
            if (!hotspot.images[i])
                hotspot.complete = 0;
        }
        hotspot.control = layout.control;
        hotspot.extraCount = layout.extraCount;
        hotspot.extraRects[0] = layout.extra;
    }
    bindPanelControls();
}

int tankImageIndex(const char* name)
{
    // The name must be in the index and the bank must also return a picture for it; otherwise the
    // family counts as missing.
    const auto found = art8Bank.nameIndex.find(name);
    if (found == art8Bank.nameIndex.end() || !art8Bank.Find(name))
        return -1;
    return found->second;
}

// The text as it stands (no colour codes, whatever it holds), clipped to the whole image; the
// font's other settings, its override palette among them, are the caller's.
void drawClippedText(Font& font, Image& target, const char* text, int32_t x, int32_t y,
                     int32_t alignment)
{
    font.SetTarget(target.pixels, target.pitch, currentPixelFormat, target.width, target.height);
    // The font's clip setting is put back afterwards, so that this text does not change how the
    // caller's next text is drawn.
    const int32_t clipWas = font.clipEnabled;
    font.clipEnabled = 1;
    font.DrawAligned(text, x, y, alignment);
    font.clipEnabled = clipWas;
}

void runControl(PanelControl control)
{
    // Looks the operation up at the moment of the key press, unlike the hotspots and repeat keys,
    // which hold copies.
    if (panelControlOperations[control])
        panelControlOperations[control]();
}

} // namespace

void bindPanelControls()
{
    // Copies the operations into the hotspots. It has to run again whenever panelControlOperations
    // changes, or clicks keep calling the old ones.
    for (auto* node = panelHotspots.head; node; node = node->next)
        node->element.clickCallback = panelControlOperations[node->element.control];
}

void convertPalette(const PixelFormat& format, PaletteBlock& block)
{
    // Only the table for the given depth is filled. The other one keeps its old contents, so a
    // change of depth needs a new conversion.
    if (format.bitsPerPixel == 16)
        convertPalette16(format, block.paletteEntries, block.convertedPixels16);
    else
        convertPalette32(format, block.paletteEntries, block.convertedPixels);
}

void turnPaletteEntries(PaletteBlock& block)
{
    uint8_t first[4];
    // Moves each of the 256 four-byte entries down by one, with entry 0 going to the end. 1020
    // bytes are the other 255 entries, and they overlap their target, hence memmove.
    std::memcpy(first, block.paletteEntries, 4);
    std::memmove(block.paletteEntries, block.paletteEntries + 4, 1020);
    std::memcpy(block.paletteEntries + 1020, first, 4);
}

void convertRamp(const PixelFormat& format, PaletteBlock& ramp, PixelFormat& convertedFor)
{
    convertPalette(format, ramp);
    convertedFor = format;
}

void refreshRamp(const PixelFormat& format, PaletteBlock& ramp, PixelFormat& convertedFor)
{
    // Converts only when the ramp was last converted for a different format, so repeated calls
    // cost one comparison.
    if (!(convertedFor == format))
        convertRamp(format, ramp, convertedFor);
}

void turnRamp(const PixelFormat& format, PaletteBlock& ramp, PixelFormat& convertedFor)
{
    // The converted colours are rotated below rather than computed again, so they must already
    // belong to this format.
    refreshRamp(format, ramp, convertedFor);
    turnPaletteEntries(ramp);
    // Turned by the same one place as the source entries, so a later full conversion gives the
    // same picture as these rotations.
    if (format.bitsPerPixel == 16)
        std::rotate(ramp.convertedPixels16, ramp.convertedPixels16 + 1,
                    ramp.convertedPixels16 + 256);
    else
        std::rotate(std::begin(ramp.convertedPixels), std::begin(ramp.convertedPixels) + 1,
                    std::end(ramp.convertedPixels));
}

Image* findPanelImage(const char* name)
{
    Image* image = findRequired(name);
    if (image)
    {
        // Written into the bank's own picture, so the hotspot applies wherever that picture is
        // drawn.
        image->hotspotX = kPanelHotspotX;
        image->hotspotY = kPanelHotspotY;
    }
    return image;
}

namespace {

// Every picture of a tank family is drawn about the same point of its canvas.
void setTankFamilyHotspots(int first, int count)
{
    // A first index of -1 skips the loop, and the end of the bank stops it early. The family's
    // pictures must follow one another in the bank.
    for (int n = 0; first >= 0 && n < count && size_t(first + n) < art8Bank.imageArray.size(); ++n)
        if (Image* image = art8Bank.imageArray[size_t(first + n)])
        {
            image->hotspotX = 49;
            image->hotspotY = 39;
        }
}

} // namespace

void lookUpTankImages()
{
    grayTankImageIndex = tankImageIndex("graytank0001");
    blackTankImageIndex = tankImageIndex("blacktank0001");
    turretImageIndex = tankImageIndex("turret0001");
    // The counts are the lengths of the runs in art8Bank: 72 pictures for each tank colour and 360
    // for the turret.
    setTankFamilyHotspots(grayTankImageIndex, 72);
    setTankFamilyHotspots(blackTankImageIndex, 72);
    setTankFamilyHotspots(turretImageIndex, 360);
}

void loadCommonGfx()
{
    // Needs currentPixelFormat, both art banks and the bound fonts, which startGame prepares
    // beforehand.
    const PixelFormat& format = *currentPixelFormat;
    for (int n = 0; n < kColourCodeCount; ++n)
        fillRamp(colourCodePalettes[n], kColourCodeRamps[n]);
    for (Font* font : {&smallFont, &treb11Font, &treb20Font, &iconFont})
        bindColourCodes(*font);

    clickSound = cp_loadWave(copyToPathBuffer("sfx\\crick.wav"));
    beepSound = cp_loadWave(copyToPathBuffer("sfx\\beep.wav"));
    selectSound = cp_loadWave(copyToPathBuffer("sfx\\select.wav"));
    warnSound = cp_loadWave(copyToPathBuffer("sfx\\warn.wav"));

    cursorNormal = artBank.Find("mouse");
    cursorHover = artBank.Find("mouseclick");
    cursorBusy = artBank.Find("clock");
    cursorVisible = 1;
    currentCursor = cursorNormal;

    weaponPopupFrame = findPanelImage("weapon_popup");
    // Fills the highlight entries, which convertCommonPalettes converts again with the others
    // below.
    buildHighlightRamp();

    backdropSource = artBank.Find("purplerain1");
    buildBackdrop(format);

    controlsLocked = 0;
    appendPanelHotspots();

    lookUpTankImages();

    playerArrowVisible = 0;
    playerArrowImage = art8Bank.Find("player_arrow");
    playerArrowOffset = 10.0;
    playerArrowSpeed = 0.0;
    playerArrowAcceleration = 300.0;

    fillRamp(greyTankPalette, {0, 0, 0, 75, 75, 75});
    // Comes after the last ramp has been filled, because it converts the entries as they stand at
    // this moment.
    convertCommonPalettes(format);

    chatButtonImage = artBank.Find("chatbutton");
}

void killCommonGfx()
{
    panelHotspots.Destroy();
    stopAllSounds();
    // With the sound off, the samples are not touched and their numbers stay as they were.
    if (soundOn == 0)
        return;
    for (int* sound : {&clickSound, &beepSound, &selectSound, &warnSound})
    {
        if (*sound >= 0)
            freeSample(*sound);
        *sound = -1;
    }
}

void reformatCommonGfx(const PixelFormat& format)
{
    // Built again from the bank's picture instead of being converted, so reformatArt must have
    // brought the bank into the new format first.
    buildBackdrop(format);
    convertCommonPalettes(format);
}

void buildBackdrop(const PixelFormat& format)
{
    backdropImage.Create(&format, kBackdropWidth, kBackdropHeight);
    if (!backdropImage.pixels || !backdropSource || !backdropSource->pixels ||
        backdropSource->width < 1 || backdropSource->height < 1)
        return;
    const int32_t h = backdropSource->height;
    // Bottom-aligned: a tall picture loses its top rows, a short one leaves black above.
    if (h > kBackdropHeight)
        backdropSource->BlitTiled(&format, kBackdropWidth, kBackdropHeight, backdropImage.pixels,
                                  backdropImage.pitch, 0, 0, 0, h - kBackdropHeight);
    else
        backdropSource->BlitTiled(&format, kBackdropWidth, h, backdropImage.pixels,
                                  backdropImage.pitch, 0, kBackdropHeight - h, 0, 0);
}

void drawControlPanel()
{
    const PixelFormat& format = *currentPixelFormat;
    // Composed from the bottom up: backdrop, panel from row 450 down, then the chat button on the
    // three screens that have one. The finished picture is copied to the frame, but nothing is
    // reported to screenGrid here.
    backgroundImage.Create(&format, kScreenWidth, kScreenHeight);
    if (!backgroundImage.pixels)
        return;
    copyImageArea(backdropImage, backgroundImage, imageBounds(backdropImage));
    if (const Image* panel = artBank.Find("vd_panel"))
        panel->BlitAlphaClipped(backgroundImage.pixels, backgroundImage.pitch, 0, kPanelY,
                                ScreenRect, &format);
    if (chatButtonImage && (requestedScene == SCENE_LOBBY || requestedScene == SCENE_CREATE ||
                            requestedScene == SCENE_CHAT))
        chatButtonImage->BlitClipped(backgroundImage.pixels, backgroundImage.pitch, kChatButtonX,
                                     kChatButtonY, ScreenRect, &format);
    // The frame is made again only when its size or depth differs; otherwise the copy below
    // overwrites it in place.
    if (frameImage.width != backgroundImage.width || frameImage.height != backgroundImage.height ||
        frameImage.format.bitsPerPixel != format.bitsPerPixel)
        frameImage.Create(&format, kScreenWidth, kScreenHeight);
    copyImageArea(backgroundImage, frameImage, ScreenRect);
}

void restoreScreenRect(int32_t x, int32_t width, int32_t y, int32_t height)
{
    Rect area;
    // Puts the clean background back into the frame without reporting it, so callers report the
    // rectangle themselves.
    if (clipToScreen(x, width, y, height, area))
        copyImageArea(backgroundImage, frameImage, area);
}

void drawPanelText(const char* text, int32_t x, int32_t y)
{
    const int32_t w = treb20Font.TextWidth(text);
    const int32_t h = treb20Font.TextHeight(text);
    // The background goes back first, so new text does not pile up on old. Only the new text's own
    // rectangle is cleaned, so a longer old text has to be erased beforehand.
    restoreScreenRect(x - w / 2, w, y, h);
    drawClippedText(treb20Font, frameImage, text, x, y, kAlignCentre);
    addDirtyRect(ScreenRect, screenGrid, x - w / 2, y, w, h);
}

void erasePanelText(const char* text, int32_t x, int32_t y)
{
    // The size comes from the text, so this must be given the same string and position that were
    // drawn.
    const int32_t w = treb20Font.TextWidth(text);
    const int32_t h = treb20Font.TextHeight(text);
    restoreScreenRect(x - w / 2, w, y, h);
    Rect area;
    if (!clipToScreen(x - w / 2, w, y, h, area))
        return;
    // The bare backdrop then goes over the restored background. It ends at row 449, so in the
    // panel below, the copy is cut away and the restored background stays.
    copyImageArea(backdropImage, frameImage, area);
    addDirtyRect(ScreenRect, screenGrid, x - w / 2, y, w, h);
}

void drawMouseCursor(uint8_t* pixels, int32_t pitch)
{
    if (cursorVisible != 1 || !currentCursor || !pixels)
        return;
    // Drawn into the caller's buffer and not into the frame image, so the frame stays free of the
    // cursor.
    currentCursor->BlitAlphaClipped(pixels, pitch, mousePos.x, mousePos.y, ScreenRect,
                                    currentPixelFormat);
    addDirtyImage(*currentCursor, ScreenRect, screenGrid, mousePos.x, mousePos.y);
}

void drawPlayerArrow(uint8_t* pixels, int32_t pitch, double tankX, double tankY, int32_t colour)
{
    if (!playerArrowVisible || !playerArrowImage || !pixels)
        return;
    Image& arrow = *playerArrowImage;
    // The colour is clamped to the existing palettes, and the hotspot is set to the middle so that
    // the position below means the arrow's centre.
    arrow.activePalette = &colourCodePalettes[std::clamp(colour, 0, kColourCodeCount - 1)];
    arrow.hotspotX = arrow.width / 2;
    arrow.hotspotY = arrow.height / 2;
    const int32_t x = int32_t(tankX);
    // With a tank at 300 and the starting offset of 10, the arrow's centre lies at 270.
    const int32_t y = int32_t(tankY - 40.0 + playerArrowOffset);
    arrow.BlitAlphaClipped(pixels, pitch, x, y, PlayfieldRect, currentPixelFormat);
    addDirtyImage(arrow, PlayfieldRect, screenGrid, x, y);
}

void updatePanelHotspots()
{
    const int held = inputState.leftDown;
    bool anyHit = false;
    for (auto* node = panelHotspots.head; node; node = node->next)
    {
        if (controlsLocked == 1 || !node->element.complete)
        {
            node->element.state = BUTTON_NORMAL;
            continue;
        }
        // A click acts on release: the control was pressed in an earlier update, the button is now
        // up and the mouse is still over it. Dragging off while holding sets the state to normal,
        // so that release does nothing.
        if (node->element.state == BUTTON_PRESSED && !held && node->element.clickCallback &&
            node->element.HitTest(mousePos.x, mousePos.y))
        {
            // The cursor is set to this node before the call, so an operation that leaves the list
            // alone lets the loop go on from here.
            panelHotspots.current = node;
            node->element.clickCallback();
            // The operation may have changed the list: go on from where the cursor stands.
            node = panelHotspots.current;
            if (!node)
                break;
        }
        PanelHotspot& hotspot = node->element;
        const bool hit = hotspot.complete && hotspot.HitTest(mousePos.x, mousePos.y) != 0;
        // While the button is held, a control under the mouse counts as pressed, wherever the
        // press began.
        if (held)
            hotspot.state = hit ? BUTTON_PRESSED : BUTTON_NORMAL;
        else
            hotspot.state = hit ? BUTTON_HOVER : BUTTON_NORMAL;
        anyHit = anyHit || hit;
    }
    // Tested after the loop, because an operation run inside it may have locked the controls.
    if (controlsLocked == 1)
        currentCursor = cursorBusy;
    else
        currentCursor = anyHit ? cursorHover : cursorNormal;
}

void drawPanelHotspots()
{
    if (!frameImage.pixels)
        return;
    for (auto* node = panelHotspots.head; node; node = node->next)
    {
        PanelHotspot& hotspot = node->element;
        if (!hotspot.complete)
            continue;
        // Only a Draw that returns non-zero is reported, and the size reported is that of the
        // first picture whatever the state.
        if (hotspot.Draw(frameImage.pixels, frameImage.pitch, 0))
            addDirtyImage(*hotspot.images[0], ScreenRect, screenGrid, hotspot.x, hotspot.y);
    }
}

WeaponInfo* popupWeapon(int32_t row, const PlayerRecord& player, int allWeapons)
{
    if (row < 0)
        return nullptr;
    // With all weapons shown, the row is itself the index among the enabled weapons. Otherwise it
    // is one of the player's slots: if slot 2 holds 7, row 2 shows enabled weapon 7.
    if (allWeapons)
        return enabledWeaponAt(row);
    if (row >= std::clamp(player.weaponCount, 0, kWeaponSlotCount))
        return nullptr;
    return enabledWeaponAt(player.weaponSlots[row]);
}

int32_t weaponChoiceCount(const PlayerRecord& player, int allWeapons)
{
    if (allWeapons)
        return std::max(enabledWeaponCount(), 0);
    // The same clamp as in popupWeapon, so that a count beyond the slot array cannot lead to
    // reading past it.
    return std::clamp(player.weaponCount, 0, kWeaponSlotCount);
}

void buildWeaponPopup(const PlayerRecord& player, int allWeapons)
{
    const int32_t rows = weaponChoiceCount(player, allWeapons);
    // Cleared before Create, so a failed image leaves no rows to draw.
    weaponPopupRows = 0;
    // No choices leave an empty image that draws nothing.
    weaponPopupImage.Create(currentPixelFormat, kPopupWidth, kPopupRowHeight * rows);
    if (!weaponPopupImage.pixels)
        return;
    // Has to be set before the loop, because drawWeaponPopupRow refuses rows at or beyond it.
    weaponPopupRows = rows;
    treb11Font.glyphPalette = nullptr;
    for (int32_t row = 0; row < rows; ++row)
        drawWeaponPopupRow(row, player, allWeapons);
}

void drawWeaponPopupRow(int32_t row, const PlayerRecord& player, int allWeapons)
{
    if (row < 0 || row >= weaponPopupRows || !weaponPopupImage.pixels)
        return;
    const int32_t top = kPopupRowHeight * row;
    // The row is blacked out first, so redrawing it does not mix with its old name, and a row
    // without a weapon ends up black.
    fillRectClipped(*currentPixelFormat, weaponPopupImage.pixels, weaponPopupImage.pitch,
                    imageBounds(weaponPopupImage), 0, top, kPopupWidth - 1,
                    top + kPopupRowHeight - 1, 0, 0, 0);
    const WeaponInfo* weapon = popupWeapon(row, player, allWeapons);
    if (!weapon)
        return;
    // A square as wide as the row is high is kept for the icon on the left, and the name is
    // centred in the rest. In a popup 140 wide with rows 20 high, the name's middle would be at
    // 80.
    const int32_t x = kPopupRowHeight + (kPopupWidth - kPopupRowHeight) / 2 -
                      treb11Font.TextWidth(weapon->name) / 2;
    drawClippedText(treb11Font, weaponPopupImage, weapon->name, x, top + 4, kAlignLeft);
    // The row keeps its icon when the weapon drag redraws it.
    if (weapon->icon)
        weapon->icon->BlitClipped(weaponPopupImage.pixels, weaponPopupImage.pitch, 0, top,
                                  imageBounds(weaponPopupImage), currentPixelFormat);
}

void addFloatingNumber(double tankX, double tankY, int32_t value)
{
    floatingNumbers.Append();
    FloatingNumber& number = floatingNumbers.current->element;
    number.x = tankX;
    number.y = tankY - 15.0;
    // Successive numbers start 60 degrees apart, so those added close together swing out of step:
    // 0, 60, up to 300, and then 360, which the remainder by 359 turns into 1.
    number.phase = std::fmod(floatingNumberPhase, 359.0);
    number.amplitude = 20.0;
    number.value = value;
    floatingNumberPhase += kNumberPhaseStep;
}

void updateFloatingNumbers()
{
    const double dt = stepSeconds;
    floatingNumberClock += dt;
    // Takes back one 60 degree step every 0.3 seconds, stopping at 0, so after a quiet spell new
    // numbers start from the beginning again.
    if (floatingNumberClock > kNumberPhaseClock)
    {
        floatingNumberClock -= kNumberPhaseClock;
        floatingNumberPhase = std::max(floatingNumberPhase - kNumberPhaseStep, 0.0);
    }
    for (auto* node = floatingNumbers.head; node; node = node->next)
    {
        FloatingNumber& number = node->element;
        // In a step of 0.004 seconds a number rises 0.16 pixels and turns 0.72 degrees.
        number.y -= kNumberRise * dt;
        number.phase = std::fmod(number.phase + kNumberSwing * dt, 360.0);
    }
}

void drawFloatingNumbers(uint8_t* pixels, int32_t pitch)
{
    if (!pixels)
        return;
    Font& font = smallFont;
    // No override palette: the glyphs' own colours, clipped to the play field.
    prepareWidgetFont(font, pixels, pitch, *currentPixelFormat, PlayfieldRect, nullptr, '\0', 0);
    char text[16];
    for (auto* node = floatingNumbers.head; node;)
    {
        // Taken before drawing, because the node may be discarded at the end of this pass.
        auto* next = node->next;
        const FloatingNumber& number = node->element;
        // Whole degrees for the sine table, brought into 0 to 359 even if the phase is negative.
        int32_t a = int32_t(number.phase) % 360;
        if (a < 0)
            a += 360;
        const int32_t x = int32_t(tableSin(a) * number.amplitude + number.x);
        const int32_t y = int32_t(number.y);
        std::snprintf(text, sizeof text, "%d", number.value);
        const int32_t w = drawSmallTextCentred(text, x, y);
        addDirtyRect(PlayfieldRect, screenGrid, x - w / 2, y, w, font.TextHeight(text));
        // Numbers are removed here and not in the update, so one that has left the top stays in
        // the list until the next draw.
        if (number.y < kNumberGoneY)
        {
            floatingNumbers.current = node;
            floatingNumbers.DiscardCurrent();
        }
        node = next;
    }
    // Left off for the next user of smallFont, which is shared.
    font.clipEnabled = 0;
}

void clearFloatingNumbers()
{
    floatingNumbers.Destroy();
}

void buildKeyRepeatTable()
{
    keyRepeats.Destroy();
    for (const RepeatKey& key : kRepeatKeys)
    {
        keyRepeats.Append();
        KeyRepeat& repeat = keyRepeats.current->element;
        repeat.key = key.key;
        // The operation is copied now, so the table has to be built again after
        // panelControlOperations changes.
        repeat.callback = panelControlOperations[key.control];
        repeat.elapsed = 0.0;
        repeat.interval = kFirstRepeat;
    }
}

void runKeyRepeat()
{
    if (controlsLocked == 1)
        return;
    const double dt = stepSeconds;
    for (auto* node = keyRepeats.head; node; node = node->next)
    {
        KeyRepeat& repeat = node->element;
        const bool held =
            repeat.key >= 0 && repeat.key < kKeyStateCount && inputState.keyStates[repeat.key] != 0;
        // Letting go restores the slow first interval, so the next press starts over.
        if (!held)
        {
            repeat.elapsed = 0.0;
            repeat.interval = kFirstRepeat;
            continue;
        }
        // Exactly 0 marks a key that was not held in the last step. The loop below subtracts only
        // while elapsed is larger than the interval, so a held key stays above 0 and does not
        // match again.
        if (repeat.elapsed == 0.0)
        {
            // The first step of holding: the first action comes with the next step.
            repeat.elapsed = kFirstRepeat - dt;
            repeat.interval = kFirstRepeat;
        }
        repeat.elapsed += dt;
        // A step longer than the interval runs the action more than once. After the first action
        // the next follows 0.35 seconds later, then 0.3, and so on.
        while (repeat.elapsed > repeat.interval)
        {
            repeat.elapsed -= repeat.interval;
            repeat.interval = std::max(repeat.interval - kRepeatSpeedUp, kFastestRepeat);
            if (repeat.callback)
                repeat.callback();
        }
    }
    for (const RepeatKey& key : kPressKeys)
    {
        if (inputState.keyStates[key.key] != 1)
            continue;
        // Marks the press as used; holding the key does nothing more until its state is 1 again.
        inputState.keyStates[key.key] = 2;
        runControl(key.control);
    }
}

void buildHighlightRamp()
{
    uint8_t* entries = highlightPalette.paletteEntries;
    // The two halves meet at entry 127 with the same colour, and entries 0 and 255 also match, so
    // the turning ramp shows no seam.
    fillColorRamp(127, 0, entries, 100, 100, 0, 255, 255, 0);
    fillColorRamp(255, 127, entries, 255, 255, 0, 100, 100, 0);
    convertRamp(*currentPixelFormat, highlightPalette, highlightFormat);
    highlightPeriod = 0.00390625;
    highlightClock = 0.0;
}

void cycleHighlightRamp()
{
    highlightClock += stepSeconds;
    // A step of 0.004 seconds turns the ramp by one entry and carries 0.00009375 over, so now and
    // then a step turns it by two.
    while (highlightClock > highlightPeriod)
    {
        turnRamp(*currentPixelFormat, highlightPalette, highlightFormat);
        highlightClock -= highlightPeriod;
    }
}

void drawPaletteLine(uint8_t* pixels, int32_t pitch, const PaletteBlock& ramp, int32_t x1,
                     int32_t x2, double period)
{
    // An empty name gives a period of 0: no step through the ramp, and no line.
    if (!pixels || !(period >= 1.0))
        return;
    const PixelFormat& format = *currentPixelFormat;
    const int32_t bpp = format.bitsPerPixel / 8;
    if (bpp != 2 && bpp != 4)
        return;
    // The period is the number of pixels for one pass through the ramp: 64 pixels give 4 entries a
    // pixel.
    const double step = 256.0 / period;
    double i = 0.0;
    // Off-screen pixels still advance the ramp, so the visible part keeps its colours.
    const int32_t first = std::max(x1, ScreenRect.left);
    // With x1 at -10 and 4 entries a pixel, drawing starts at column 0 with entry 40.
    if (first > x1)
        i = std::fmod(step * (double(first) - x1), 256.0);
    const int32_t last = std::min(x2, ScreenRect.right);
    uint8_t* row = pixels + size_t(kPaletteLineY) * size_t(pitch);
    for (int32_t x = first; x <= last; ++x)
    {
        const int32_t entry = std::clamp(int32_t(i), 0, 255);
        // The converted colours are read as they are, so the ramp must already have been converted
        // for the current format.
        if (bpp == 2)
            reinterpret_cast<uint16_t*>(row)[x] = ramp.convertedPixels16[entry];
        else
            reinterpret_cast<uint32_t*>(row)[x] = ramp.convertedPixels[entry];
        i += step;
        while (i >= 256.0)
            i -= 256.0;
    }
}

void getLocalIpText()
{
    // Opened on first need. While networkStarted stays 0, each call tries again.
    if (networkStarted == 0)
    {
        NetMessage address;
        address.port = kGamePort;
        // A failed bind is only reported on the standard output; the outgoing host still works.
        networkStarted = openNetHost(address);
    }
    char text[kNetAddressText];
    formatDottedAddress(netLayer.OwnAddress(), text);
    // The 16 bytes hold the longest dotted address, 15 characters and the closing zero; anything
    // longer would be cut.
    std::snprintf(localIpText, sizeof localIpText, "%s", text);
}

namespace {

void stopMusic(int& playing)
{
    // A second call does nothing, since the flag is already 0. The flag is cleared even with the
    // sound off, so it does not stay set for music that cannot be stopped here.
    if (playing != 1)
        return;
    if (soundOn)
    {
        pauseMusic();
        freeMusic();
    }
    playing = 0;
}

} // namespace

void stopMenuMusic()
{
    stopMusic(menuMusicPlaying);
}

void stopMatchMusic()
{
    stopMusic(matchMusicPlaying);
}
