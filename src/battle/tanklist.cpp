// The tank list, whose turn it is, the barrel's geometry and the drawing of a tank.
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/timer.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/common.h"
#include "src/settings/gamesettings.h"

#include <cmath>

LinkedList<Tank> tanks;
int32_t currentTankIndex = 0;

namespace {

constexpr double kPi = 3.1415927;
constexpr uint32_t kTankGraceMs = 100;
// One turret picture per degree, and below one body picture per 5 degrees.
constexpr int32_t kTurretImages = 360;
constexpr int32_t kBodyImages = 72;
constexpr int32_t kArtHotspotX = 49;
constexpr int32_t kArtHotspotY = 39;

uint32_t lastMovingMs = 0;
bool sawMovingTank = false; // no grace to wait out before any tank has moved

double upRadians(const Tank& tank)
{
    return (tank.m_bodyAngle - 90.0) / 180.0 * kPi;
}

// With the option at 1 the barrel turns with the body: 315 on a body tilted by 90 makes 405,
// wrapped to 45. Otherwise the barrel's own angle is already the world angle.
double barrelWorldDegrees(const Tank& tank)
{
    if (gameOptionRows[kTurretOrientationRow].value == 1)
        return wrapAngle360(tank.m_barrelAngle + tank.m_bodyAngle);
    return tank.m_barrelAngle;
}

// An index without a tank yields an empty pivot instead of a null access.
BarrelPivot pivotOfTank(int32_t index)
{
    const Tank* tank = tankByIndex(index);
    return tank ? BarrelPivot{tank->BarrelPivotX(), tank->BarrelPivotY()} : BarrelPivot{};
}

// The tank list answers for the tanks wherever it is linked in.
[[maybe_unused]] const bool hooksInstalled = []
{
    // Set during static initialisation, so no start-up code has to install these hooks.
    tanksMovingTest = tanksStillMoving;
    barrelPivotSource = pivotOfTank;
    return true;
}();

// Image n of a family of `count` starting at `first`; null when the family is missing, n lies
// outside it or the picture has no pixels.
Image* familyImage(int32_t first, int32_t n, int32_t count)
{
    if (first < 0 || n < 0 || n >= count)
        return nullptr;
    // Added as size_t, so a large `first` cannot overflow 32 bits before the bounds test.
    const size_t index = size_t(first) + size_t(n);
    if (index >= art8Bank.imageArray.size())
        return nullptr;
    Image* image = art8Bank.imageArray[index];
    return image && image->pixels ? image : nullptr;
}

// The buried glow: the picture added in grey where the dirt mask lies under it.
void drawGlow(Image& image, uint8_t* target, int32_t pitch, int32_t x, int32_t y)
{
    // The picture belongs to the shared bank, so whatever is changed for the glow is saved here
    // and put back below. Left in place, the grey palette or the mask would show up in later
    // drawing.
    PaletteBlock* palette = image.activePalette;
    Image* mask = image.mask;
    const int32_t hasMask = image.hasMask, maskX = image.maskOffsetX, maskY = image.maskOffsetY;
    const int32_t hotX = image.hotspotX, hotY = image.hotspotY;
    // The fixed hotspot is subtracted here and the picture's own set to zero, so that it is not
    // applied a second time.
    const int32_t at[2] = {x - kArtHotspotX, y - kArtHotspotY};
    image.hotspotX = image.hotspotY = 0;
    image.activePalette = &greyTankPalette;
    image.SetMask(&terrain.m_dirtMask, at[0] + image.xOffset, at[1] + image.yOffset);
    image.BlitAddClipped(target, pitch, at[0], at[1], PlayfieldRect);
    addScreenDirtyImage(image, at[0], at[1]);
    image.hotspotX = hotX;
    image.hotspotY = hotY;
    image.activePalette = palette;
    image.mask = mask;
    image.hasMask = hasMask;
    image.maskOffsetX = maskX;
    image.maskOffsetY = maskY;
}

} // namespace

// The pivot lies 7 px up the body: for a level tank at row 200 it is at row 193. Draw and the
// barrel outline use the same distance.
double Tank::BarrelPivotX() const
{
    return x + std::cos(upRadians(*this)) * 7;
}

double Tank::BarrelPivotY() const
{
    return y + std::sin(upRadians(*this)) * 7;
}

int32_t Tank::BarrelWorldAngle() const
{
    return truncateToInt32(barrelWorldDegrees(*this));
}

// The angle is cut to whole degrees first, so the tip agrees with BarrelWorldAngle. The tip lies
// 15 px beyond the pivot and is then cut to a whole pixel.
double Tank::BarrelTipX() const
{
    const double w = std::trunc(barrelWorldDegrees(*this)) / 180.0 * kPi;
    return truncateToInt32(std::cos(w) * 15 + BarrelPivotX() - 1);
}

double Tank::BarrelTipY() const
{
    const double w = std::trunc(barrelWorldDegrees(*this)) / 180.0 * kPi;
    return truncateToInt32(std::sin(w) * 15 + BarrelPivotY() - 1);
}

namespace {

// The corners are offsets from the base point of a level tank, turned by whole degrees. At 90
// degrees the corner (4, -10) lands near (10, 4): the top leans right. They are listed in order
// around the shape, as the polygon test needs.
void outlineBody(const Tank& tank, Point (&body)[8])
{
    static constexpr int32_t kBody[8][2] = {{4, -10}, {11, -4},  {11, -1},  {3, 2},
                                            {-3, 2},  {-11, -1}, {-11, -4}, {-5, -10}};
    const int32_t a = truncateToInt32(tank.m_bodyAngle);
    const double ca = tableCos(a), sa = tableSin(a);
    for (int n = 0; n < 8; ++n)
    {
        const double lx = kBody[n][0], ly = kBody[n][1];
        body[n] = {truncateToInt32(ca * lx - sa * ly + tank.x),
                   truncateToInt32(sa * lx + ca * ly + tank.y)};
    }
}

// The table describes a barrel pointing straight up, which is world angle 270, so 270 is taken
// off. A world angle of 315 leaves 45, and the muzzle leans up and to the right.
void outlineBarrel(const Tank& tank, int32_t worldAngle, Point (&barrel)[4])
{
    static constexpr int32_t kBarrel[4][2] = {{2, -12}, {2, 0}, {-2, 0}, {-2, -12}};
    const double up = upRadians(tank);
    const int32_t pivotX = truncateToInt32(tank.x + std::cos(up) * 7);
    const int32_t pivotY = truncateToInt32(tank.y + std::sin(up) * 7);
    // In 64 bits: a saturated angle from a message must not wrap the subtraction.
    const int32_t b = wrapTableAngle(int64_t(worldAngle) - 270);
    const double cb = tableCos(b), sb = tableSin(b);
    for (int n = 0; n < 4; ++n)
    {
        const double lx = kBarrel[n][0], ly = kBarrel[n][1];
        // The turned offset is cut before the whole pivot is added. Cutting the sum instead would
        // move negative offsets: -2.5 from pivot 100 gives 98 here, but 97.5 would give 97.
        barrel[n] = {truncateToInt32(cb * lx - sb * ly) + pivotX,
                     truncateToInt32(sb * lx + cb * ly) + pivotY};
    }
}

// Both hit tests cut the point here, which keeps their answers alike.
Point outlinePoint(double px, double py)
{
    return {truncateToInt32(px), truncateToInt32(py)};
}

} // namespace

// The cheap box test comes first. It uses the hit centre that Update stores, while the outlines
// are built from x and y.
int Tank::DeflectProjectile(const Tank& tank, double px, double py)
{
    if (!nearTankOutline(tank, px, py))
        return 0;
    const Point p = outlinePoint(px, py);
    // The barrel only for points the body misses: most tested points lie in neither.
    Point body[8];
    outlineBody(tank, body);
    if (pointInConvexPolygon(p, body, 8))
        return 2;
    Point barrel[4];
    outlineBarrel(tank, tank.BarrelWorldAngle(), barrel);
    return pointInConvexPolygon(p, barrel, 4) ? 2 : 0;
}

// Stores the inputs next to the corners so that outlineHolds can tell when the outline has gone
// stale.
TankOutline tankOutline(const Tank& tank)
{
    TankOutline outline;
    outline.x = tank.x;
    outline.y = tank.y;
    outline.bodyAngle = tank.m_bodyAngle;
    outline.barrelWorldAngle = tank.BarrelWorldAngle();
    outlineBody(tank, outline.body);
    outlineBarrel(tank, outline.barrelWorldAngle, outline.barrel);
    return outline;
}

// Exact comparison is intended: the values are copies, and the smallest move must force a new
// outline. The world angle also catches a change of the turret option.
bool outlineHolds(const TankOutline& outline, const Tank& tank)
{
    return outline.x == tank.x && outline.y == tank.y && outline.bodyAngle == tank.m_bodyAngle &&
           outline.barrelWorldAngle == tank.BarrelWorldAngle();
}

// Leaves out the box test, so a caller wanting DeflectProjectile's answer runs nearTankOutline
// first.
bool insideTankOutline(const TankOutline& outline, double px, double py)
{
    const Point p = outlinePoint(px, py);
    return pointInConvexPolygon(p, outline.body, 8) || pointInConvexPolygon(p, outline.barrel, 4);
}

// Layers go from back to front: barrel, body, overlay, then dirt over them, and last the glow of a
// buried tank.
void Tank::Draw(uint8_t* target, int32_t pitch)
{
    const double up = upRadians(*this);
    const int32_t pivotX = truncateToInt32(x + std::cos(up) * 7);
    const int32_t pivotY = truncateToInt32(y + std::sin(up) * 7);
    const int32_t baseX = truncateToInt32(x), baseY = truncateToInt32(y);

    int32_t c = BarrelWorldAngle() % kTurretImages;
    // The remainder keeps the sign, so -45 becomes picture 315.
    if (c < 0)
        c += kTurretImages;
    m_barrelImage = familyImage(turretImageIndex, c, kTurretImages);
    if (m_barrelImage)
    {
        m_barrelImage->activePalette = m_barrelImage->defaultPalette;
        m_barrelImage->BlitAlphaClipped(target, pitch, pivotX, pivotY, PlayfieldRect,
                                        currentPixelFormat);
        addScreenDirtyImage(*m_barrelImage, pivotX, pivotY);
    }

    // Cut to the 5-degree step below: 47 degrees takes picture 9.
    const int32_t n = truncateToInt32(m_bodyAngle / 5);
    m_bodyImage = familyImage(grayTankImageIndex, n, kBodyImages);
    m_bodyOverlay = familyImage(blackTankImageIndex, n, kBodyImages);
    if (m_bodyImage && m_colour >= 0 && m_colour < kColourCodeCount)
    {
        // Both tanks may share this picture, so the palette is put back after drawing in the
        // player's colour. A colour outside the table skips the body but not the overlay.
        PaletteBlock* palette = m_bodyImage->activePalette;
        m_bodyImage->activePalette = &colourCodePalettes[m_colour];
        m_bodyImage->BlitAlphaClipped(target, pitch, baseX, baseY, PlayfieldRect,
                                      currentPixelFormat);
        m_bodyImage->activePalette = palette;
        addScreenDirtyImage(*m_bodyImage, baseX, baseY);
    }
    if (m_bodyOverlay)
    {
        m_bodyOverlay->BlitAddClipped(target, pitch, baseX, baseY, PlayfieldRect);
        addScreenDirtyImage(*m_bodyOverlay, baseX, baseY);
    }

    // Dirt in front of the tank hides what it covers.
    const int32_t x0 = truncateToInt32(m_centreX - 20.5), y0 = truncateToInt32(m_centreY - 20.5);
    // Edges are inclusive: + 40 covers 41 columns and rows, matching the 41 by 41 area marked
    // dirty below.
    const Rect box = intersectRects({x0, y0, x0 + 40, y0 + 40}, PlayfieldRect);
    if (box.left <= box.right && box.top <= box.bottom && terrain.m_image.pixels)
        terrain.m_image.BlitMaskedClipped(target, pitch, 0, 0, box, currentPixelFormat);
    addScreenDirtyRect(PlayfieldRect, x0, y0, 41, 41);

    // Drawn after the dirt, which would otherwise cover the glow.
    if (!IsBuried() || !terrain.m_dirtMask.pixels)
        return;
    if (m_barrelImage)
        drawGlow(*m_barrelImage, target, pitch, pivotX, pivotY);
    if (m_bodyImage)
        drawGlow(*m_bodyImage, target, pitch, baseX, baseY);
}

// The new tank has the constructor's values, m_index 0 included; the caller fills in the rest. The
// pointer leads into the list's node and is dead after freeAllTanks.
Tank* addTank()
{
    tanks.Append();
    tanks.current->element = Tank();
    return &tanks.current->element;
}

void freeAllTanks()
{
    tanks.Destroy();
}

// Null for a negative n or one past the end, so currentTank is null while the list is empty.
Tank* tankByIndex(int32_t n)
{
    if (n < 0)
        return nullptr;
    auto* node = tanks.head;
    for (; node && n > 0; --n)
        node = node->next;
    return node ? &node->element : nullptr;
}

int32_t tankCount()
{
    int32_t count = 0;
    for (auto* node = tanks.head; node; node = node->next)
        ++count;
    return count;
}

Tank* currentTank()
{
    return tankByIndex(currentTankIndex);
}

void resetAllTankMotion()
{
    for (auto* node = tanks.head; node; node = node->next)
        node->element.ResetMotion();
}

// With two tanks the turn goes 0, 1, 0; with an empty list it stays at 0.
void advanceTurn()
{
    currentTankIndex += 1;
    if (currentTankIndex > tankCount() - 1)
        currentTankIndex = 0;
}

void drawAllTanks(uint8_t* target, int32_t pitch)
{
    for (auto* node = tanks.head; node; node = node->next)
        node->element.Draw(target, pitch);
}

bool tanksStillMoving()
{
    for (auto* node = tanks.head; node; node = node->next)
    {
        const Tank& tank = node->element;
        // Only damage above 0 is ever awarded: a negative or NaN share must not hold the turn.
        if (tank.mode != TANK_RESTING || tank.m_driving || tank.sliding || tank.slidefall ||
            tank.m_pendingDamage > 0)
        {
            // Renewed on each call that finds motion, so the grace time runs from the last such
            // call and not from the moment the tank stopped.
            lastMovingMs = elapsedMs();
            sawMovingTank = true;
            return true;
        }
    }
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 it is 32.
    return sawMovingTank && uint32_t(elapsedMs() - lastMovingMs) < kTankGraceMs;
}
