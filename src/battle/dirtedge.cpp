/*
 * Moves a point pixel by pixel along the boundary between dirt and air, and turns squares of dirt
 * into rubber or glue. A caller takes a first heading from an initialHeading function, then hands
 * position and heading to the walk of the same turning sense, which updates both for the next
 * call. Mask reads go through one clamping helper, while marking writes the mask directly and
 * checks the bounds itself.
 */
#include "src/battle/dirtedge.h"

#include "engine/rasterkernels.h"
#include "src/battle/terrain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kStepX[4] = {0, 1, 0, -1};
constexpr int32_t kStepY[4] = {-1, 0, 1, 0};

// Positions of parts in flight may be anything: far beyond the field they read its border.
int32_t truncated(double v)
{
    // NaN is the one value unequal to itself and becomes 0. The clamp must come before the cast,
    // since converting a double outside the int32_t range is undefined.
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::trunc(v), -1073741824.0, 1073741824.0));
}

bool dirt(const Terrain& t, int64_t x, int64_t y)
{
    return t.ClampedMask(int32_t(std::clamp<int64_t>(x, -1, t.m_width)),
                         int32_t(std::clamp<int64_t>(y, -1, t.m_height))) != 0;
}

// One walk; `turn` is +1 to try the right-hand turn first, 3 (a left turn) for the mirror rule.
void walk(const Terrain& t, int32_t& x, int32_t& y, int32_t& heading, int32_t steps, int32_t turn)
{
    if (!t.HasField())
        return;
    // Negative headings are brought into 0 to 3 as well: -1 becomes 3.
    int32_t h = ((heading % 4) + 4) % 4;
    for (int32_t n = 0; n < steps; ++n)
    {
        // Heading right (1) with turn 1 tries down, right, up, left; with turn 3 it tries up,
        // right, down, left. Going back is the last resort.
        const int32_t order[4] = {(h + turn) % 4, h, (h + 4 - turn) % 4, (h + 2) % 4};
        int32_t next = kHeadingDown;
        if (h == kHeadingDown && y > t.m_height - 1)
            next = order[0]; // below the field the sideways step needs no dirt
        else
            for (int32_t candidate : order)
                if (dirt(t, int64_t(x) + kStepX[candidate], int64_t(y) + kStepY[candidate]))
                {
                    next = candidate;
                    break;
                }
        x += kStepX[next];
        y += kStepY[next];
        h = next;
    }
    heading = h;
}

// The first heading of a walker whose tests of air above, left, below and right give these.
int32_t initialHeading(double px, double py, const int32_t (&headings)[5])
{
    const Terrain& t = terrain;
    if (!t.HasField())
        return headings[4];
    const int32_t x = truncated(px);
    const int32_t y = truncated(py);
    const int64_t probes[4][2] = {{x, y - 1LL}, {x - 1LL, y}, {x, y + 1LL}, {x + 1LL, y}};
    for (int i = 0; i < 4; ++i)
        if (!dirt(t, probes[i][0], probes[i][1]))
            return headings[i];
    return headings[4];
}

void markSquare(int32_t size, int32_t x, int32_t y, uint8_t setBit, uint8_t clearBit, uint8_t r,
                uint8_t g, uint8_t b)
{
    Terrain& t = terrain;
    if (!t.HasField() || !t.m_dirtMask.pixels || size <= 0)
        return;
    const int64_t reach = int64_t(size) - 1;
    const bool tint = t.m_image.pixels && t.m_image.format.bitsPerPixel >= 16;
    for (int64_t row = int64_t(y) - reach; row <= int64_t(y) + reach; ++row)
        for (int64_t column = int64_t(x) - reach; column <= int64_t(x) + reach; ++column)
        {
            // Rows run from the top and columns from the left, so a square crossing the left or
            // top edge marks nothing, while one crossing only the bottom edge keeps the rows
            // already done.
            if (column < 0 || column >= t.m_width || row < 0 || row >= t.m_height)
                return;
            uint8_t& byte = t.m_dirtMask.pixels[size_t(row) * t.m_dirtMask.pitch + size_t(column)];
            // Dirt already of this kind is passed over, so overlapping squares do not tint it
            // twice.
            if (byte == 0 || (byte & setBit))
                continue;
            byte = uint8_t((byte & ~clearBit) | setBit);
            if (tint)
                blendPixel(t.m_image.format, t.m_image.pixels, t.m_image.pitch, int32_t(column),
                           int32_t(row), r, g, b, 200);
        }
}

} // namespace

void walkDirtEdgeClockwise(const Terrain& terrain, int32_t& x, int32_t& y, int32_t& heading,
                           int32_t steps)
{
    walk(terrain, x, y, heading, steps, 1);
}

void walkDirtEdgeAnticlockwise(const Terrain& terrain, int32_t& x, int32_t& y, int32_t& heading,
                               int32_t steps)
{
    walk(terrain, x, y, heading, steps, 3);
}

int32_t initialHeadingClockwise(double x, double y)
{
    // Each heading puts the air that was found on the side the walk tries first: air above gives
    // left, whose right-hand turn is up. The walk thus starts with that air beside it.
    return initialHeading(x, y,
                          {kHeadingLeft, kHeadingDown, kHeadingRight, kHeadingUp, kHeadingLeft});
}

int32_t initialHeadingAnticlockwise(double x, double y)
{
    return initialHeading(x, y,
                          {kHeadingRight, kHeadingUp, kHeadingLeft, kHeadingDown, kHeadingRight});
}

void nudgeOffDirtCorner(double& x, double& y, double vx, double vy)
{
    const Terrain& t = terrain;
    if (!t.HasField())
        return;
    const int64_t cx = truncated(x);
    const int64_t cy = truncated(y);
    const bool right = vx >= 0;
    const int64_t hx = right ? cx - 1 : cx + 1;
    const int64_t behindY = right ? (vy >= 0 ? cy - 1 : cy + 1) : (vy <= 0 ? cy + 1 : cy - 1);
    // Moving right and down at (10, 20), this needs dirt at (10, 20), (9, 20) and (10, 19) and air
    // at (9, 19); x then drops by 1, onto dirt with air directly above.
    if (dirt(t, cx, cy) && dirt(t, hx, cy) && dirt(t, cx, behindY) && !dirt(t, hx, behindY))
        x += right ? -1 : 1;
}

void markRubberSquare(int32_t size, int32_t x, int32_t y)
{
    markSquare(size, x, y, kRubberBit, kGlueBit, 248, 37, 251);
}

void markGlueSquare(int32_t size, int32_t x, int32_t y)
{
    markSquare(size, x, y, kGlueBit, kRubberBit, 233, 233, 0);
}
