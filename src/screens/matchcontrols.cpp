/*
 * Turns clicks, wheel steps and mouse drags into changes to the current tank's barrel angle,
 * power, weapon slot and position, and draws the read-outs that show them. A single step changes
 * the tank and redraws its read-out at once. A drag sets gamePhase and parks the hidden pointer at
 * a fixed centre; runDrag then applies the offset from that centre until the button is released,
 * and finishDrag returns to PHASE_AIM. The read-outs choose their highlight from gamePhase, so the
 * phase has to change before they are redrawn. Names and scores go into backgroundImage, the power
 * bar and weapon read-out into frameImage, and the crosshair and weapon pop-up into the pixels
 * passed in.
 */
#include "src/screens/matchcontrols.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/sound.h"
#include "src/battle/common.h"
#include "src/battle/tank.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Where the pointer goes when a drag ends. It starts as the place of the click, but
// drawPowerBar(1) moves it to the end of the bar during a power drag.
MousePos dragAnchor;
// The three held flags are cleared when their drag starts and set once the button has been seen
// down during it.
int angleDragHeld = 0;
int powerDragHeld = 0;
int weaponDragHeld = 0;
// Vertical shift of the pop-up list in pixels: 0 puts slot 0 on the selected line, and each
// further slot takes one more row height off.
int32_t weaponDragOffset = 0;
// The row to redraw without the highlight once the dragged slot moves on.
int32_t lastDraggedSlot = 0;
// Shared by the line under the name and by drawRampText, so both cycle in step.
PaletteBlock nameUnderlineRamp;
PixelFormat nameUnderlineFormat;
int nameUnderlineOn = 0;
// Ramp entries still owed, carried from one frame to the next as a fraction.
double nameUnderlineClock = 0.0;

namespace {

// The pointer is held here during a drag, so that each frame reads only the movement.
constexpr int32_t kDragCentreX = 400;
constexpr int32_t kDragCentreY = 225;
constexpr double kDragRate = 0.25; // degrees or power per pixel

constexpr double kDriveRate = 30.0; // one pixel a step, 30 steps a second
constexpr double kDriveSeconds = 2.0;

constexpr double kMaxPower = 100.0;

constexpr int32_t kReadoutX = 523;
constexpr int32_t kAngleY = 496;
constexpr int32_t kPowerY = 563;
constexpr int32_t kMovesX = 285;
constexpr int32_t kMovesY = 493;
// The erase texts must be at least as wide as anything drawn in their place: four digits stand for
// three digits and the degree sign, three digits for a power up to 100.
constexpr const char* kAngleErase = "0000";
constexpr const char* kShortErase = "000";
constexpr const char* kDegreeSign = "\xF8";

constexpr int32_t kBarLeft = 440;
constexpr int32_t kBarTop = 542;
constexpr int32_t kBarRight = 555;
constexpr int32_t kBarBottom = 551;
constexpr int32_t kBarStart = 441;
// A full bar ends at 441 + 114 = 555, which is kBarRight.
constexpr double kBarHundredths = 114.0; // pixels per 100 power
constexpr int32_t kBarAnchorY = 546;

constexpr Rect kWeaponReadout = {244, 555, 377, 577};
constexpr int32_t kWeaponNameX = 323;
constexpr int32_t kWeaponNameY = 560;
constexpr int32_t kWeaponIconX = 246;
constexpr int32_t kWeaponIconY = 556;

constexpr Rect kPopupWindow = {244, 462, 377, 578};
constexpr int32_t kPopupX = 246;
// The screen line on which the chosen row rests. The list moves behind kPopupWindow while this
// line stays put.
constexpr int32_t kPopupSelectedY = 510;

constexpr int32_t kNameLeftX = 5;
// One past the last pixel used: a text 100 wide starts at 694 and ends at 793.
constexpr int32_t kNameRightEdge = 794;
constexpr int32_t kNameY = 1;
constexpr int32_t kScoreY = 28;

constexpr double kUnderlineRate = 220.0; // ramp entries a second

constexpr double kPi = 3.1415927;
constexpr double kCrosshairDistance = 75.0;

// A screen area, its edges included, with the operations for a positive and a negative wheel
// count.
struct WheelArea
{
    Rect area;
    ControlOperation up;
    ControlOperation down;
};

// The areas do not overlap, so their order does not matter.
const WheelArea kWheelAreas[] = {
    {{482, 464, 563, 517}, turnAngleLeft, turnAngleRight},
    {{430, 531, 563, 585}, raisePower, lowerPower},
    {{236, 530, 409, 585}, previousWeapon, nextWeapon},
    {{237, 470, 331, 514}, moveTankLeft, moveTankRight},
};

// The mask keeps the index within the two player records whatever currentTankIndex holds.
PlayerRecord& currentPlayer()
{
    return playerRecords[currentTankIndex & 1];
}

void click()
{
    playSound(clickSound);
}

// Every control hides the arrow and clicks.
void acknowledge()
{
    playerArrowVisible = 0;
    click();
}

// Texts from the players are drawn as they stand: no colour codes, never a format.
int32_t plainWidth(Font& font, const char* text)
{
    // The flag belongs to a shared font, so it is put back afterwards. Measuring with the same
    // setting as drawPlainText keeps right-hand texts and dirty rectangles in line with what is
    // drawn.
    const int32_t codesWere = font.colourCodesOn;
    font.colourCodesOn = 0;
    const int32_t width = font.TextWidth(text);
    font.colourCodesOn = codesWere;
    return width;
}

// Text as it stands (no colour codes, never a format) through `palette` (null: the glyphs' own
// colours), clipped to `clip`; returns its width. The font is left pointed at the target.
int32_t drawPlainText(Font& font, uint8_t* pixels, int32_t pitch, const PixelFormat& format,
                      const Rect& clip, const char* text, int32_t x, int32_t y, int32_t alignment,
                      PaletteBlock* palette)
{
    font.SetTarget(pixels, pitch, &format, 0, 0);
    // The clip switch, palette and colour code flag are restored below, but the clip rectangle is
    // not; code that turns clipping on later has to set its own.
    const int32_t clipWas = font.clipEnabled;
    PaletteBlock* kept = font.glyphPalette;
    const int32_t codesWere = font.colourCodesOn;
    font.clipEnabled = 1;
    font.clipX1 = clip.left;
    font.clipY1 = clip.top;
    font.clipX2 = clip.right;
    font.clipY2 = clip.bottom;
    font.glyphPalette = palette;
    font.colourCodesOn = 0;
    const int32_t width = font.DrawAligned(text, x, y, alignment);
    font.colourCodesOn = codesWere;
    font.glyphPalette = kept;
    font.clipEnabled = clipWas;
    return width;
}

// A panel read-out: its old text erased, the new one drawn, through the highlight while
// `highlighted`.
void drawReadout(const char* text, const char* eraseText, int32_t x, int32_t y, bool highlighted)
{
    // The erase comes first because a shorter new text would leave the end of the old one showing,
    // as when 100 becomes 99.
    erasePanelText(eraseText, x, y);
    PaletteBlock* kept = treb20Font.glyphPalette;
    treb20Font.glyphPalette = highlighted ? &highlightPalette : nullptr;
    drawPanelText(text, x, y);
    treb20Font.glyphPalette = kept;
}

// The pointer back where the drag began, shown again.
void releasePointer()
{
    setMousePos(dragAnchor.x, dragAnchor.y);
    // Set along with the real pointer, so that code reading mousePos before the next mouse read
    // finds the anchor.
    mousePos = dragAnchor;
    cursorVisible = 1;
}

// The anchor must be saved before the pointer is moved to the centre. Anything the first drag
// frame needs, such as the weapon list and its offset, has to be ready before this call.
void startDrag(int phase, int& heldFlag)
{
    gamePhase = phase;
    dragAnchor = mousePos;
    cursorVisible = 0;
    setMousePos(kDragCentreX, kDragCentreY);
    heldFlag = 0;
    acknowledge();
}

// The held flag is set while the button is down; a release after that ends the drag.
bool dragReleased(int& heldFlag)
{
    if (inputState.leftDown)
    {
        heldFlag = 1;
        return false;
    }
    return heldFlag != 0;
}

// Brings the angle into 0 up to, but not including, 360, whatever the size of the movement. For
// example -0.25 becomes 359.75, and -360 becomes 360 in the first step and 0 in the second. Values
// between 359 and 360 pass through fmod unchanged, so a drag keeps its fractions there.
double wrapDraggedAngle(double angle)
{
    if (angle < 0.0)
        angle = 360.0 - std::fmod(-angle, 360.0);
    if (angle > 359.0)
        angle = std::fmod(angle, 360.0);
    return angle;
}

// A pop-up row redrawn with its icon, through the highlight when `highlighted`.
void redrawPopupRow(int32_t row, bool highlighted)
{
    PaletteBlock* kept = treb11Font.glyphPalette;
    treb11Font.glyphPalette = highlighted ? &highlightPalette : nullptr;
    drawWeaponPopupRow(row, currentPlayer(), allWeaponsMode);
    treb11Font.glyphPalette = kept;
}

// The phase is kept in a local because gamePhase must already be PHASE_AIM when the read-outs are
// redrawn, or they would stay highlighted. The same reset makes a later endDrag do nothing.
void finishDrag(bool withClick)
{
    Tank* tank = currentTank();
    const int phase = gamePhase;
    gamePhase = PHASE_AIM;
    releasePointer();
    if (phase == PHASE_DRAG_ANGLE)
    {
        // Quarter degrees add up during the drag and are dropped at its end. Truncating, as the
        // read-out does, keeps the shown number from jumping: 45.75 was shown from 45 and becomes
        // 45.
        if (tank)
            tank->m_barrelAngle = std::trunc(tank->m_barrelAngle);
        currentCursor = cursorNormal;
        drawAngleReadout();
    }
    else if (phase == PHASE_DRAG_POWER)
    {
        if (tank)
            tank->m_power = std::trunc(tank->m_power);
        // Redrawn without the drag line that drawDragFeedback put at its end.
        drawPowerBar(0);
        drawPowerReadout();
    }
    else
        drawWeaponReadout();
    if (withClick)
        click();
}

void dragWeapon(const MousePos& mouse)
{
    Tank* tank = currentTank();
    const int32_t choices = currentChoiceCount();
    // Without choices the bounds would cross: the slot stays and no row is drawn.
    if (!tank || choices < 1 || weaponPopupRows < 1)
        return;
    // The offset that brings the last row to the selected line: with five rows, minus four row
    // heights.
    const int32_t lowest = kPopupRowHeight - kPopupRowHeight * weaponPopupRows;
    // Moving the pointer down lowers the offset, so the list slides up towards higher slots. The
    // sum is made in 64 bits so that it cannot overflow before it is clamped, and clamping the
    // stored offset means that pushing past an end builds up nothing to undo.
    weaponDragOffset =
        std::clamp(clampToInt32(int64_t(weaponDragOffset) + kDragCentreY - mouse.y), lowest, 0);
    // The added 11 lets the next slot take over 11 pixels before its row reaches the selected
    // line. The clamp to the choice count keeps the slot valid even if the pop-up has more rows
    // than there are choices.
    const int32_t slot = std::clamp((-weaponDragOffset + 11) / kPopupRowHeight, 0, choices - 1);
    tank->m_weapon = slot;
    if (slot != lastDraggedSlot)
    {
        // Only the old row is redrawn here; drawWeaponPopup highlights the new one when it draws.
        redrawPopupRow(lastDraggedSlot, false);
        lastDraggedSlot = slot;
    }
}

// Without moves left the tank stays and the phase is unchanged, but the control still clicks. The
// phase is set before the read-out is drawn so that the move count appears highlighted.
void drive(int32_t step)
{
    Tank* tank = currentTank();
    if (tank && tank->m_movesLeft > 0)
    {
        getMousePos(mousePos);
        gamePhase = PHASE_TANK_MOVING;
        tank->StartDrive(kDriveRate, kDriveSeconds, step);
        drawMovesReadout();
    }
    acknowledge();
}

// Steps in whole degrees and wraps once, which is enough for a step of one: 0 - 1 gives 359, and
// 359 + 1 gives 360 and then 0. Any fraction is dropped before the step.
void turnAngle(int32_t by)
{
    Tank* tank = currentTank();
    if (tank)
    {
        double angle = std::trunc(tank->m_barrelAngle) + by;
        if (angle < 0.0)
            angle += 360.0;
        if (angle > 359.0)
            angle -= 360.0;
        tank->m_barrelAngle = angle;
        drawAngleReadout();
    }
    acknowledge();
}

void changePower(int32_t by)
{
    Tank* tank = currentTank();
    if (tank)
    {
        // Stops at either end: 99.5 + 1 gives 100, and 0 - 1 stays 0.
        tank->m_power = std::clamp(tank->m_power + by, 0.0, kMaxPower);
        drawPowerReadout();
        drawPowerBar(0);
    }
    acknowledge();
}

void stepWeapon(int32_t by)
{
    Tank* tank = currentTank();
    const int32_t choices = currentChoiceCount();
    // With no choice there is no slot to move to.
    if (tank && choices > 0)
    {
        // The slot stops at the ends and does not wrap. The clamp also pulls in a slot beyond the
        // list: slot 5 with three choices becomes 2 on a step in either direction.
        tank->m_weapon = std::clamp(tank->m_weapon + by, 0, choices - 1);
        drawWeaponReadout();
    }
    acknowledge();
}

// The name's or score's place: player 0 from the left, player 1 against the right edge.
int32_t sideX(int player, int32_t width)
{
    return player == 0 ? kNameLeftX : kNameRightEdge - width;
}

// Text into backgroundImage, then the play field repainted over it into frameImage.
void drawIntoBackground(int player, const char* text, int32_t y, PaletteBlock* palette)
{
    if (!backgroundImage.pixels)
        return;
    Font& font = mediumFont;
    const int32_t width = plainWidth(font, text);
    const int32_t height = font.TextHeight(text);
    const int32_t x = sideX(player, width);
    drawPlainText(font, backgroundImage.pixels, backgroundImage.pitch, backgroundImage.format,
                  imageBounds(backgroundImage), text, x, y, kAlignLeft, palette);
    // Takes x, width, y, height, whereas addDirtyRect takes x, y, width, height.
    restorePlayfieldRect(x, width, y, height);
    addDirtyRect(ScreenRect, screenGrid, x, y, width, height);
}

// Formats shownScore as it is now, so drawing and erasing agree only while that value is
// unchanged. Sixteen characters hold any 32-bit number with its sign and end mark.
void scoreText(int player, char (&text)[16])
{
    std::snprintf(text, sizeof text, "%d", shownScore[player & 1]);
}

// The name as it stands in the record, cut to its field.
void nameText(int player, char (&text)[kPlayerNameSize])
{
    // The whole field is copied and then ended by force, so a name that fills its field without an
    // end mark is still a valid string.
    std::memcpy(text, playerRecords[player & 1].name, kPlayerNameSize);
    text[kPlayerNameSize - 1] = 0;
}

} // namespace

// Draws centred on centreX and marks the area touched: a text 80 wide at 400 marks from 360.
// Nothing is drawn or marked without a pixel buffer.
void drawOverlayText(Font& font, uint8_t* pixels, int32_t pitch, const char* text, int32_t centreX,
                     int32_t y, PaletteBlock* palette)
{
    if (!pixels)
        return;
    const int32_t width = drawPlainText(font, pixels, pitch, *currentPixelFormat, ScreenRect, text,
                                        centreX, y, kAlignCentre, palette);
    addDirtyRect(ScreenRect, screenGrid, centreX - width / 2, y, width, font.TextHeight(text));
}

namespace {

void drawCrosshair(uint8_t* pixels, int32_t pitch)
{
    const Tank* tank = currentTank();
    if (!tank || !crosshairImage)
        return;
    const int32_t pivotX = truncateToInt32(tank->BarrelPivotX());
    const int32_t pivotY = truncateToInt32(tank->BarrelPivotY());
    const double a = tank->BarrelWorldAngle() * kPi / 180.0;
    // Screen y grows downwards, so angles run clockwise from the right: 0 puts the crosshair about
    // 75 pixels to the right of the pivot, and 270 about 75 above it.
    const int32_t x = pivotX + truncateToInt32(kCrosshairDistance * std::cos(a));
    const int32_t y = pivotY + truncateToInt32(kCrosshairDistance * std::sin(a));
    // Clipped to the play field, so that a low aim does not paint over the panel.
    crosshairImage->BlitAlphaClipped(pixels, pitch, x, y, PlayfieldRect, currentPixelFormat);
    addDirtyImage(*crosshairImage, PlayfieldRect, screenGrid, x, y);
}

void drawWeaponPopup(uint8_t* pixels, int32_t pitch)
{
    const Tank* tank = currentTank();
    // The highlighted row is drawn into the list before the list is copied to the screen below;
    // the other way round, the highlight would lag behind the slot.
    if (tank && currentChoiceCount() > 0)
        redrawPopupRow(tank->m_weapon, true);
    if (weaponPopupFrame)
    {
        weaponPopupFrame->BlitAlphaClipped(pixels, pitch, 0, 0, ScreenRect, currentPixelFormat);
        addDirtyImage(*weaponPopupFrame, ScreenRect, screenGrid, 0, 0);
    }
    // The list goes over the frame picture, cut to the window. With the offset at minus the slot's
    // row height times its number, the chosen row lands on kPopupSelectedY.
    if (weaponPopupImage.pixels && weaponPopupRows > 0)
        weaponPopupImage.BlitClipped(pixels, pitch, kPopupX, kPopupSelectedY + weaponDragOffset,
                                     kPopupWindow, currentPixelFormat);
}

} // namespace

// Counts for the player whose turn it is, and callers allow for a result of 0.
int32_t currentChoiceCount()
{
    return weaponChoiceCount(currentPlayer(), allWeaponsMode);
}

void moveTankLeft()
{
    drive(-1);
}

void moveTankRight()
{
    drive(1);
}

void turnAngleLeft()
{
    turnAngle(-1);
}

void turnAngleRight()
{
    turnAngle(1);
}

void startAngleDrag()
{
    startDrag(PHASE_DRAG_ANGLE, angleDragHeld);
}

void startPowerDrag()
{
    startDrag(PHASE_DRAG_POWER, powerDragHeld);
}

// Opens the list with the tank's present slot on the selected line: slot 3 gives an offset of
// minus three row heights. All this is done before startDrag switches the phase, since
// drawDragFeedback shows the pop-up as soon as the phase is set.
void startWeaponDrag()
{
    const Tank* tank = currentTank();
    const int32_t slot = tank ? tank->m_weapon : 0;
    buildWeaponPopup(currentPlayer(), allWeaponsMode);
    weaponDragOffset = clampToInt32(-int64_t(kPopupRowHeight) * slot);
    lastDraggedSlot = slot;
    startDrag(PHASE_DRAG_WEAPON, weaponDragHeld);
}

void previousWeapon()
{
    stepWeapon(-1);
}

void nextWeapon()
{
    stepWeapon(1);
}

void lowerPower()
{
    changePower(-1);
}

void raisePower()
{
    changePower(1);
}

// Runs one step per call whatever the size of the count, so 3 and 1 both raise the power by 1.
// Only the sign picks the direction, and mousePos picks the control.
void applyMouseWheel(int32_t wheelCount)
{
    if (wheelCount == 0)
        return;
    for (const WheelArea& wheel : kWheelAreas)
    {
        const Rect& r = wheel.area;
        if (mousePos.x < r.left || mousePos.x > r.right || mousePos.y < r.top ||
            mousePos.y > r.bottom)
            continue;
        (wheelCount > 0 ? wheel.up : wheel.down)();
        return;
    }
}

// Runs one frame of the drag in progress and does nothing in other phases. The movement is applied
// before the release is tested, so what was moved in the last frame still counts.
void runDrag()
{
    if (gamePhase != PHASE_DRAG_ANGLE && gamePhase != PHASE_DRAG_POWER &&
        gamePhase != PHASE_DRAG_WEAPON)
        return;
    MousePos mouse;
    getMousePos(mouse);
    // The pointer goes back to the centre straight after it is read; otherwise the same offset
    // would be applied again next frame.
    setMousePos(kDragCentreX, kDragCentreY);
    Tank* tank = currentTank();
    // Negative for a move to the right, and subtracted below: from 400 to 440 gives -10, which
    // adds 10 degrees or 10 power. The weapon drag uses the vertical movement instead.
    const double moved = (kDragCentreX - mouse.x) * kDragRate;
    switch (gamePhase)
    {
    case PHASE_DRAG_ANGLE:
        if (tank)
            tank->m_barrelAngle = wrapDraggedAngle(tank->m_barrelAngle - moved);
        if (dragReleased(angleDragHeld))
            return finishDrag(true);
        drawAngleReadout();
        break;
    case PHASE_DRAG_POWER:
        if (tank)
            tank->m_power = std::clamp(tank->m_power - moved, 0.0, kMaxPower);
        if (dragReleased(powerDragHeld))
            return finishDrag(true);
        // Only the number is drawn here; the bar follows in drawDragFeedback.
        drawPowerReadout();
        break;
    default:
        dragWeapon(mouse);
        if (dragReleased(weaponDragHeld))
            return finishDrag(true);
        break;
    }
}

// Ends a drag without waiting for the button and without the click, keeping the value reached so
// far. Outside a drag it has no effect.
void endDrag()
{
    if (gamePhase == PHASE_DRAG_ANGLE || gamePhase == PHASE_DRAG_POWER ||
        gamePhase == PHASE_DRAG_WEAPON)
        finishDrag(false);
}

void drawAngleReadout()
{
    const Tank* tank = currentTank();
    if (!tank)
        return erasePanelText(kAngleErase, kReadoutX, kAngleY);
    // The read-out counts the opposite way from the stored angle: 270 is shown as 90, and 359 as
    // 1. A stored 0 would come out as 360 and is shown as 0.
    int32_t shown = 360 - truncateToInt32(tank->m_barrelAngle);
    if (shown == 360)
        shown = 0;
    char text[24];
    std::snprintf(text, sizeof text, "%d%s", shown, kDegreeSign);
    drawReadout(text, kAngleErase, kReadoutX, kAngleY, gamePhase == PHASE_DRAG_ANGLE);
}

void drawPowerReadout()
{
    const Tank* tank = currentTank();
    if (!tank)
        return erasePanelText(kShortErase, kReadoutX, kPowerY);
    char text[16];
    // Cut to a whole number, so 63.75 reads 63, the value finishDrag will keep.
    std::snprintf(text, sizeof text, "%d", truncateToInt32(tank->m_power));
    drawReadout(text, kShortErase, kReadoutX, kPowerY, gamePhase == PHASE_DRAG_POWER);
}

void drawMovesReadout()
{
    const Tank* tank = currentTank();
    if (!tank)
        return erasePanelText(kShortErase, kMovesX, kMovesY);
    char text[16];
    std::snprintf(text, sizeof text, "%d", tank->m_movesLeft);
    // The highlight depends on the phase at the time of drawing, so this has to be called again
    // after the tank stops for the number to lose it.
    drawReadout(text, kShortErase, kMovesX, kMovesY, gamePhase == PHASE_TANK_MOVING);
}

// Clears the whole bar and then draws the filled part with its edges: power 50 gives 57 pixels and
// an end at 498. Clearing first removes the rest of a longer bar. Without a tank the bar is empty.
void drawPowerBar(int withDragLine)
{
    if (!frameImage.pixels)
        return;
    const Tank* tank = currentTank();
    const double power = tank ? tank->m_power : 0.0;
    // In hundredths, so that a full bar reaches its end pixel exactly; a power that is not a
    // number draws an empty bar.
    const int32_t endX =
        kBarStart + std::clamp(truncateToInt32(power * kBarHundredths / 100.0), 0,
                               truncateToInt32(kMaxPower * kBarHundredths / 100.0));
    const PixelFormat& format = frameImage.format;
    uint8_t* pixels = frameImage.pixels;
    const int32_t pitch = frameImage.pitch;
    fillRectClipped(format, pixels, pitch, ScreenRect, kBarLeft, kBarTop, kBarRight, kBarBottom, 0,
                    0, 0);
    fillRectClipped(format, pixels, pitch, ScreenRect, kBarLeft, kBarTop, endX, kBarBottom, 255, 0,
                    0);
    drawLine(format, pixels, pitch, kBarLeft, kBarTop, endX, kBarTop, 100, 100, 100);
    drawLine(format, pixels, pitch, endX, kBarTop + 1, endX, kBarBottom - 1, 85, 85, 85);
    drawLine(format, pixels, pitch, kBarLeft, kBarBottom, endX, kBarBottom, 70, 70, 70);
    drawLine(format, pixels, pitch, kBarLeft, kBarTop + 1, kBarLeft, kBarBottom - 1, 55, 55, 55);
    if (withDragLine)
    {
        // The drag line covers the bar's right edge in the first colour of the highlight palette.
        const uint8_t* first = highlightPalette.paletteEntries;
        drawLine(format, pixels, pitch, endX, kBarTop + 1, endX, kBarBottom - 1, first[0], first[1],
                 first[2]);
        // The release then leaves the pointer at the end of the bar, ready to grab it again,
        // instead of where the drag began.
        dragAnchor = {endX, kBarAnchorY};
    }
    // The bar's right and bottom edges are themselves drawn, hence the + 1: 116 by 10 pixels. The
    // full size is marked because a shorter bar also changes the part it no longer covers.
    addDirtyRect(ScreenRect, screenGrid, kBarLeft, kBarTop, kBarRight - kBarLeft + 1,
                 kBarBottom - kBarTop + 1);
}

// The field is cleared first, so with no tank, no weapon or no choices it is left black.
void drawWeaponReadout()
{
    if (!frameImage.pixels)
        return;
    const Rect& area = kWeaponReadout;
    fillRectClipped(frameImage.format, frameImage.pixels, frameImage.pitch, ScreenRect, area.left,
                    area.top, area.right, area.bottom, 0, 0, 0);
    const Tank* tank = currentTank();
    const WeaponInfo* weapon =
        tank ? popupWeapon(tank->m_weapon, currentPlayer(), allWeaponsMode) : nullptr;
    if (weapon && currentChoiceCount() > 0)
    {
        // A long name is cut to the field, which is all the next read-out clears.
        drawPlainText(treb11Font, frameImage.pixels, frameImage.pitch, frameImage.format, area,
                      weapon->name, kWeaponNameX, kWeaponNameY, kAlignCentre, nullptr);
        // The icon is drawn after the name, so it stays whole where a long name reaches under it.
        if (weapon->icon)
            weapon->icon->BlitClipped(frameImage.pixels, frameImage.pitch, kWeaponIconX,
                                      kWeaponIconY, ScreenRect, &frameImage.format);
    }
    addDirtyRect(ScreenRect, screenGrid, area.left, area.top, area.right - area.left + 1,
                 area.bottom - area.top + 1);
}

void drawPlayerName(int player)
{
    char name[kPlayerNameSize];
    nameText(player, name);
    // Clamped because the record's colour is used directly as an index into the palettes.
    const int32_t colour = std::clamp(playerRecords[player & 1].colour, 0, kColourCodeCount - 1);
    drawIntoBackground(player & 1, name, kNameY, &colourCodePalettes[colour]);
}

void drawPlayerScore(int player)
{
    char text[16];
    scoreText(player, text);
    drawIntoBackground(player & 1, text, kScoreY, nullptr);
}

// Puts the backdrop back under the score. The area is measured from shownScore, so call this
// before that value changes: if 100 had already become 99, the area would be too narrow and part
// of the old text would remain.
void erasePlayerScore(int player)
{
    if (!backgroundImage.pixels || !backdropImage.pixels)
        return;
    char text[16];
    scoreText(player, text);
    const int32_t width = plainWidth(mediumFont, text);
    const int32_t height = mediumFont.TextHeight(text);
    const int32_t x = sideX(player & 1, width);
    // Rectangles include their right and bottom edges, hence the - 1.
    const Rect area = intersectRects({x, kScoreY, x + width - 1, kScoreY + height - 1},
                                     imageBounds(backdropImage));
    if (isEmptyRect(area) || width < 1 || height < 1)
        return;
    // The backdrop is placed at 0, 0 and clipped to the score's area, so the piece copied is the
    // one that belongs there.
    backdropImage.BlitClipped(backgroundImage.pixels, backgroundImage.pitch, 0, 0, area,
                              &backgroundImage.format);
    restorePlayfieldRect(x, width, kScoreY, height);
    addDirtyRect(ScreenRect, screenGrid, x, kScoreY, width, height);
}

// Everything here reads the current tank, so call it after currentTankIndex has changed.
void redrawTurnReadouts()
{
    drawAngleReadout();
    drawPowerReadout();
    drawPowerBar(0);
    drawWeaponReadout();
    drawMovesReadout();
}

// The two halves run between black and white in opposite directions, so the colours match in the
// middle and where entry 255 meets entry 0. The ramp can therefore turn without a visible jump.
// Must run before the underline or drawRampText is used.
void buildNameUnderlineRamp()
{
    uint8_t* entries = nameUnderlineRamp.paletteEntries;
    fillColorRamp(127, 0, entries, 0, 0, 0, 255, 255, 255);
    fillColorRamp(255, 128, entries, 255, 255, 255, 0, 0, 0);
    convertRamp(*currentPixelFormat, nameUnderlineRamp, nameUnderlineFormat);
    nameUnderlineClock = 0.0;
    nameUnderlineOn = 1;
}

void cycleNameUnderlineRamp()
{
    // In the format in use after every step, turned or not.
    refreshRamp(*currentPixelFormat, nameUnderlineRamp, nameUnderlineFormat);
    // The speed follows time, not the frame rate. A step of 1/60 second adds about 3.67, which
    // gives three turns and leaves 0.67 for the next frame.
    nameUnderlineClock += stepSeconds * kUnderlineRate;
    while (nameUnderlineClock > 1.0)
    {
        turnRamp(*currentPixelFormat, nameUnderlineRamp, nameUnderlineFormat);
        nameUnderlineClock -= 1.0;
    }
}

void drawNameUnderline(uint8_t* pixels, int32_t pitch)
{
    if (!nameUnderlineOn || !pixels)
        return;
    char name[kPlayerNameSize];
    const int player = currentTankIndex & 1;
    nameText(player, name);
    // Measured and placed just as drawPlayerName does it, so the line matches the name's width on
    // either side.
    const int32_t width = plainWidth(mediumFont, name);
    const int32_t x = sideX(player, width);
    // An empty name gives a period below 1, which draws nothing.
    drawPaletteLine(pixels, pitch, nameUnderlineRamp, x, x + width - 1, width);
    if (width > 0)
        addDirtyRect(ScreenRect, screenGrid, x, 31, width, 1);
}

// Shows what the current drag is changing. The crosshair and pop-up go into the pixels given, but
// the power bar is drawn into frameImage, and that call also moves dragAnchor.
void drawDragFeedback(uint8_t* pixels, int32_t pitch)
{
    if (!pixels)
        return;
    if (gamePhase == PHASE_DRAG_ANGLE)
        drawCrosshair(pixels, pitch);
    else if (gamePhase == PHASE_DRAG_POWER)
        drawPowerBar(1);
    else if (gamePhase == PHASE_DRAG_WEAPON)
        drawWeaponPopup(pixels, pitch);
}

// Uses the underline's ramp as the palette, so the text needs buildNameUnderlineRamp first and
// changes colour as cycleNameUnderlineRamp runs.
void drawRampText(uint8_t* pixels, int32_t pitch, const char* text, int32_t centreX, int32_t y)
{
    drawOverlayText(largeFont, pixels, pitch, text, centreX, y, &nameUnderlineRamp);
}
