/*
 * Draws shapes into pixel buffers: lines, circles and rectangles of one byte value, colour ramps,
 * rotated one-byte images and masked textured quads. Most routines get their buffer and clip from
 * the caller, but the circle routines draw into RasterTarget, which has to be set up before they
 * run. Shapes are walked by step helpers that hand each point or row to a lambda, which clips and
 * stores it. The quad path is chained instead: drawTexturedQuad finds the top and bottom corners,
 * scanPolygonEdge prepares each side, and drawQuadSpan paints the row between them.
 */
#include "engine/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/pixelops.h"

RasterTargetRecord RasterTarget;

// Runs from `first` to `last` inclusive in either direction, although `last` is the earlier
// parameter. The fourth byte of each entry is left as it was.
void fillColorRamp(int32_t last, int32_t first, uint8_t* entries, uint8_t r0, uint8_t g0,
                   uint8_t b0, uint8_t r1, uint8_t g1, uint8_t b1)
{
    // Counted in 64 bits, since the distance between two int32 values may not fit in 32.
    const int64_t n = (last >= first ? int64_t(last) - first : int64_t(first) - last) + 1;
    const int32_t step = first < last ? 1 : -1;
    double red = r0;
    double green = g0;
    double blue = b0;
    // Divided by the number of entries, not by the gaps between them, so the end colour is
    // approached but not reached: red from 0 to 100 over 4 entries gives 0, 25, 50, 75.
    const double redStep = (double(r1) - r0) / double(n);
    const double greenStep = (double(g1) - g0) / double(n);
    const double blueStep = (double(b1) - b0) / double(n);
    int64_t index = first;
    for (int64_t written = 0; written < n; ++written, index += step)
    {
        uint8_t* entry = entries + index * 4;
        entry[0] = uint8_t(int32_t(red));
        entry[1] = uint8_t(int32_t(green));
        entry[2] = uint8_t(int32_t(blue));
        red += redStep;
        green += greenStep;
        blue += blueStep;
    }
}

// The buffer comes from the caller but the clip from RasterTarget, so the two have to describe the
// same surface. Both ends are inclusive.
void clearSpan8(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch)
{
    const Rect& clip = RasterTarget.clip;
    if (y < clip.top || y > clip.bottom || x1 > clip.right || x2 < clip.left)
        return;
    x1 = std::max(x1, clip.left);
    x2 = std::min(x2, clip.right);
    // A reversed span is still possible here and has to draw nothing: eraseDot8 passes x1 = x2 + 1
    // when its half width is 0.
    if (x2 >= x1)
        std::memset(pixels + int64_t(y) * pitch + x1, 0, size_t(x2 - x1) + 1);
}

// Fills inclusive corners without clipping, so the rectangle must already lie inside the buffer.
void fillRect8(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t value)
{
    // A reversed width would turn into a huge size_t in the memset; reversed rows need no test, as
    // the loop then never runs.
    if (x2 < x1)
        return;
    for (int32_t y = y1; y <= y2; ++y)
        std::memset(pixels + int64_t(y) * pitch + x1, value, size_t(int64_t(x2) - x1 + 1));
}

// Nothing is clipped: every point stepLine produces is stored, so both ends must lie inside the
// buffer.
void drawLine8(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t value)
{
    stepLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) { pixels[int64_t(y) * pitch + x] = value; });
}

// Fills the 2x2 square whose top left pixel is (x, y), cut to the clip. With clip.left = 10, a
// point at x = 9 still draws column 10.
void fillThickPoint8(uint8_t* pixels, int32_t pitch, const Rect& clip, int32_t x, int32_t y,
                     uint8_t value)
{
    // x + 1 and y + 1 are formed in 64 bits, so a coordinate at the int32 maximum cannot overflow.
    if (x > clip.right || int64_t(x) + 1 < clip.left || y > clip.bottom ||
        int64_t(y) + 1 < clip.top)
        return;
    fillRect8(pixels, pitch, std::max(x, clip.left), std::max(y, clip.top),
              int32_t(std::min<int64_t>(int64_t(x) + 1, clip.right)),
              int32_t(std::min<int64_t>(int64_t(y) + 1, clip.bottom)), value);
}

// Each square is clipped on its own, so the ends may lie outside the clip.
void drawThickLine8(uint8_t* pixels, int32_t pitch, const Rect& clip, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, uint8_t value)
{
    stepLine(x1, y1, x2, y2,
             [&](int32_t x, int32_t y) { fillThickPoint8(pixels, pitch, clip, x, y, value); });
}

// Shortens a line only when it spans more than 65536 pixels on an axis, sparing the caller a long
// walk outside the clip. Shorter lines stay untouched because clipLine truncates the new ends to
// whole pixels, which can shift the path. False means that nothing of the line is near the clip.
bool cutFarLine(const Rect& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2)
{
    constexpr int64_t kFar = int64_t(1) << 16;
    if (std::abs(int64_t(x1) - x2) <= kFar && std::abs(int64_t(y1) - y2) <= kFar)
        return true;
    // The margin keeps points just left of or above the clip, whose 2x2 squares still reach into
    // it.
    const Rect around{clampToInt32(int64_t(clip.left) - 2), clampToInt32(int64_t(clip.top) - 2),
                      clampToInt32(int64_t(clip.right) + 2),
                      clampToInt32(int64_t(clip.bottom) + 2)};
    return clipLine(around, x1, y1, x2, y2) != 0;
}

void drawThickPolyline8(uint8_t* pixels, int32_t pitch, const Rect& clip, const Point* points,
                        int32_t count, uint8_t value)
{
    if (count <= 0)
        return;
    // A line may end a row short of its end point, so only a point just drawn is skipped.
    bool drawn = false;
    Point last{};
    auto plot = [&](int32_t x, int32_t y)
    {
        if (drawn && x == last.x && y == last.y)
            return;
        fillThickPoint8(pixels, pitch, clip, x, y, value);
        drawn = true;
        last = {x, y};
    };
    // A line lies in the box of its end points: when the squares at both ends fit the clip, so do
    // all of its squares, which are then stored without tests (twice for a shared point, which
    // draws the same).
    auto plotInside = [&](int32_t x, int32_t y)
    {
        uint8_t* at = pixels + int64_t(y) * pitch + x;
        at[0] = at[1] = at[pitch] = at[pitch + 1] = value;
    };
    // Right and bottom are compared with < because the square also covers x + 1 and y + 1.
    auto fits = [&clip](Point p)
    { return p.x >= clip.left && p.x < clip.right && p.y >= clip.top && p.y < clip.bottom; };
    for (int32_t i = 1; i < count; ++i)
    {
        // Copies, because cutFarLine moves the ends in place and the next segment needs the
        // original point.
        Point a = points[i - 1];
        Point b = points[i];
        if (fits(a) && fits(b))
            stepLine(a.x, a.y, b.x, b.y, plotInside);
        else if (cutFarLine(clip, a.x, a.y, b.x, b.y))
            stepLine(a.x, a.y, b.x, b.y, plot);
    }
    // Closes the line in case the last segment stopped short, and is the only drawing done when
    // count is 1.
    plot(points[count - 1].x, points[count - 1].y);
}

namespace {

// Takes 64-bit coordinates so that callers can test sums that would overflow int32. All four edges
// are inside.
bool insideClip(const Rect& clip, int64_t x, int64_t y)
{
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

} // namespace

void drawCircle8(int32_t cx, int32_t cy, int32_t radius, uint8_t value)
{
    const RasterTargetRecord& t = RasterTarget;
    auto put = [&](int64_t x, int64_t y)
    {
        if (insideClip(t.clip, x, y))
            t.pixels[y * t.pitch + x] = value;
    };
    stepOutline(cx, cy, radius, put);
}

// Paints each row as one clipped memset, mirrored above and below the centre. The radius comes
// before the centre in the parameters.
void fillCircle8(int32_t radius, int32_t x, int32_t y, uint8_t value)
{
    const RasterTargetRecord& t = RasterTarget;
    auto span = [&](int64_t row, int64_t left, int64_t right)
    {
        if (row < t.clip.top || row > t.clip.bottom || left > t.clip.right || right < t.clip.left)
            return;
        left = std::max<int64_t>(left, t.clip.left);
        right = std::min<int64_t>(right, t.clip.right);
        std::memset(t.pixels + row * t.pitch + left, value, size_t(right - left + 1));
    };
    stepDiscRows(radius,
                 [&](int64_t dy, int64_t half)
                 {
                     span(y - dy, x - half, x + half);
                     // Row 0 is its own mirror image and needs only one span.
                     if (dy != 0)
                         span(y + dy, x - half, x + half);
                 });
}

// Clears a small disc through clearSpan8, using each (i, k) pair also with its roles swapped and
// mirrored vertically. A span runs from cx + 1 - i to cx + i, so its width is even: i = 2 clears
// the 4 pixels cx - 1 to cx + 2.
void eraseDot8(int32_t cx, int32_t cy)
{
    const RasterTargetRecord& t = RasterTarget;
    stepCircle(2,
               [&](int32_t i, int32_t k)
               {
                   clearSpan8(cx + 1 - i, cx + i, cy - k, t.pixels, t.pitch);
                   clearSpan8(cx + 1 - i, cx + i, cy + k, t.pixels, t.pitch);
                   clearSpan8(cx + 1 - k, cx + k, cy - i, t.pixels, t.pitch);
                   clearSpan8(cx + 1 - k, cx + k, cy + i, t.pixels, t.pitch);
               });
}

// Moves the outside ends onto the clip's edges and returns 1, or returns 0 with the coordinates
// unchanged when no part is inside. With a clip of 0 to 9 on both axes, (-5, 0)-(5, 10) becomes
// (0, 5)-(4, 9).
int clipLine(const Rect& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2)
{
    // One bit for each side the point is beyond: 1 below, 2 above, 4 right, 8 left. 0 means
    // inside.
    auto outcode = [&](double x, double y)
    {
        int code = 0;
        if (y > clip.bottom)
            code = 1;
        else if (y < clip.top)
            code = 2;
        if (x > clip.right)
            code |= 4;
        else if (x < clip.left)
            code |= 8;
        return code;
    };
    double ax = x1, ay = y1, bx = x2, by = y2;
    int codeA = outcode(ax, ay);
    int codeB = outcode(bx, by);
    // Each move puts a point on an edge; a handful of moves settles any line.
    for (int moves = 0; moves < 16; ++moves)
    {
        if ((codeA | codeB) == 0)
        {
            x1 = int32_t(ax);
            y1 = int32_t(ay);
            x2 = int32_t(bx);
            y2 = int32_t(by);
            return 1;
        }
        // Both ends lie beyond the same side, so the line cannot cross the clip. This also
        // protects the divisions below: a horizontal line beyond the top or bottom, or a vertical
        // one beyond a side, ends here.
        if (codeA & codeB)
            return 0;
        const bool first = codeA != 0;
        const int code = first ? codeA : codeB;
        double x, y;
        if (code & 3)
        {
            const double edge = (code & 1) ? clip.bottom : clip.top;
            x = ax + (bx - ax) * (edge - ay) / (by - ay);
            y = edge;
        }
        else
        {
            const double edge = (code & 4) ? clip.right : clip.left;
            y = ay + (by - ay) * (edge - ax) / (bx - ax);
            x = edge;
        }
        if (first)
        {
            ax = x;
            ay = y;
            codeA = outcode(ax, ay);
        }
        else
        {
            bx = x;
            by = y;
            codeB = outcode(bx, by);
        }
    }
    return 0;
}

// Sets up the side that leaves startVertex in edge.direction, passing over horizontal edges.
// Returns 0 once bottomVertex is reached, which ends the quad. The caller counts rowsLeft down to
// 0, so each side has to run downwards.
int scanPolygonEdge(const QuadState& quad, int32_t startVertex, QuadEdge& edge)
{
    // Adding 4 keeps the sum positive before the wrap: from vertex 0, direction -1 gives 3.
    auto step = [&](int32_t vertex) { return (vertex + edge.direction + 4) & 3; };
    int32_t s = startVertex;
    if (s == quad.bottomVertex)
        return 0;
    int32_t n = step(s);
    int64_t height = int64_t(quad.y[n]) - quad.y[s];
    while (height == 0)
    {
        s = n;
        if (s == quad.bottomVertex)
            return 0;
        n = step(s);
        height = int64_t(quad.y[n]) - quad.y[s];
    }
    edge.rowsLeft = int32_t(height);
    edge.nextVertex = n;
    edge.u = int32_t(int64_t(quad.u[s]) * 65536);
    edge.v = int32_t(int64_t(quad.v[s]) * 65536);
    // Texture coordinates are 16.16 fixed point. With the difference held to 16 bits, the step
    // fits int32 even for a height of 1.
    edge.du = int32_t(int64_t(int16_t(quad.u[n] - quad.u[s])) * 65536 / height);
    edge.dv = int32_t(int64_t(int16_t(quad.v[n] - quad.v[s])) * 65536 / height);
    edge.x = quad.x[s];
    const int64_t d = int64_t(quad.x[n]) - quad.x[s];
    const int64_t magnitude = d < 0 ? -d : d;
    // x advances by whole pixels plus a remainder gathered in `error`. The different starting
    // errors make both directions round up: moving 3 over 2 rows gives 2 after one row (1.5),
    // moving -3 gives -1 (-1.5).
    if (d >= 0)
    {
        edge.xStep = int32_t(d / height);
        edge.xSign = 1;
        edge.error = 0;
    }
    else
    {
        edge.xStep = int32_t(-(magnitude / height));
        edge.xSign = -1;
        edge.error = int32_t(1 - height);
    }
    edge.errorIncrement = int32_t(magnitude % height);
    edge.errorDenominator = int32_t(height);
    return 1;
}

// Paints columns xl to xr - 1 of quad.row, so quads sharing an edge do not both paint it. The
// clip's right column is excluded too.
void drawQuadSpan(const QuadState& quad, const Rect& clip, const QuadEdge& leftEdge,
                  const QuadEdge& rightEdge, uint8_t* target, int32_t targetPitch,
                  const PixelFormat& targetFormat, const uint8_t* mask, int32_t maskPitch,
                  int32_t maskX, int32_t maskY)
{
    int32_t xl = leftEdge.x;
    int32_t xr = rightEdge.x;
    if (xr <= clip.left || xl >= clip.right || xr <= xl)
        return;
    const int64_t width = int64_t(xr) - xl;
    // The texture distance is cut to whole texels, then spread over the width, which the test
    // above keeps positive.
    const int64_t du = (int64_t(rightEdge.u - int64_t(leftEdge.u)) >> 16) * 65536 / width;
    const int64_t dv = (int64_t(rightEdge.v - int64_t(leftEdge.v)) >> 16) * 65536 / width;
    // Starts half a step in, whole texels only: 40 texels over 10 pixels step by 4 and start 2 in,
    // while a step of 1 starts at the edge itself.
    int64_t u = leftEdge.u + ((du >> 1) & ~int64_t(0xFFFF));
    int64_t v = leftEdge.v + ((dv >> 1) & ~int64_t(0xFFFF));
    xr = std::min(xr, clip.right);
    if (xl < clip.left)
    {
        // Skips the texture over the hidden columns; this must come before xl is overwritten.
        u += du * (int64_t(clip.left) - xl);
        v += dv * (int64_t(clip.left) - xl);
        xl = clip.left;
    }
    const ChannelMasks masks = channelMasks(targetFormat);
    uint8_t* row = target + int64_t(quad.row) * targetPitch;
    for (int32_t column = xl; column < xr; ++column)
    {
        // Rounds to the nearest texel and clamps, since rounding can land just outside the
        // texture. The mask is read at the same texel, so it must cover the texture's full size
        // from (maskX, maskY).
        const int64_t tc = std::clamp<int64_t>((u + 0x8000) >> 16, 0, quad.textureWidth - 1);
        const int64_t tr = std::clamp<int64_t>((v + 0x8000) >> 16, 0, quad.textureHeight - 1);
        const int32_t a = mask[(maskY + tr) * maskPitch + maskX + tc];
        uint32_t texel;
        std::memcpy(&texel, quad.texture + tr * quad.texturePitch + tc * 4, 4);
        uint32_t d;
        std::memcpy(&d, row + int64_t(column) * 4, 4);
        d = blendMasked(d, texel, masks, a);
        std::memcpy(row + int64_t(column) * 4, &d, 4);
        u += du;
        v += dv;
    }
}

// Vertices are x, y pairs in order around the quad, such that stepping forward from the top
// follows the right side. In the opposite order the edges cross over and drawQuadSpan rejects the
// rows.
void drawTexturedQuad(const int32_t vertices[8], const int32_t texcoords[8], const uint8_t* texture,
                      int32_t texturePitch, int32_t textureWidth, int32_t textureHeight,
                      uint8_t* target, int32_t targetPitch, const PixelFormat& targetFormat,
                      const Rect& clip, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                      int32_t maskY)
{
    QuadState quad;
    int32_t top = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        quad.x[i] = vertices[2 * i];
        quad.y[i] = vertices[2 * i + 1];
        quad.u[i] = texcoords[2 * i];
        quad.v[i] = texcoords[2 * i + 1];
        if (quad.y[i] < quad.y[top])
            top = i;
        if (quad.y[i] > quad.y[quad.bottomVertex])
            quad.bottomVertex = i;
    }
    quad.texture = texture;
    quad.texturePitch = texturePitch;
    quad.textureWidth = textureWidth;
    quad.textureHeight = textureHeight;
    if (textureWidth < 1 || textureHeight < 1 || quad.y[top] >= quad.y[quad.bottomVertex])
        return;
    QuadEdge left;
    QuadEdge right;
    left.direction = -1;
    right.direction = 1;
    if (!scanPolygonEdge(quad, top, left) || !scanPolygonEdge(quad, top, right))
        return;
    if (quad.y[top] > clip.bottom)
        return;
    // Moves an edge down one row. At a vertex the next edge is set up afresh, so x restarts
    // exactly there and no rounding carries over. False at the bottom vertex leaves that row
    // unpainted.
    auto advance = [&](QuadEdge& edge)
    {
        if (--edge.rowsLeft == 0)
            return scanPolygonEdge(quad, edge.nextVertex, edge) != 0;
        edge.u += edge.du;
        edge.v += edge.dv;
        edge.x += edge.xStep;
        edge.error += edge.errorIncrement;
        if (edge.error > 0)
        {
            edge.x += edge.xSign;
            edge.error -= edge.errorDenominator;
        }
        return true;
    };
    for (quad.row = quad.y[top]; quad.row <= clip.bottom; ++quad.row)
    {
        // Rows above the clip are not painted, but the edges still have to advance through them.
        if (quad.row >= clip.top)
            drawQuadSpan(quad, clip, left, right, target, targetPitch, targetFormat, mask,
                         maskPitch, maskX, maskY);
        if (!advance(left) || !advance(right))
            return;
    }
}

// Sends each non-zero source pixel to its rotated place; zero is transparent and leaves the target
// as it was.
void drawRotated8(const uint8_t* source, int32_t angle, uint8_t* target, int32_t targetPitch,
                  int32_t sourcePitch, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  const Rect& clip)
{
    stepRotated(width, height, cx, cy, angle,
                [&](int32_t i, int32_t j, double x, double y)
                {
                    const uint8_t value = source[int64_t(j) * sourcePitch + i];
                    if (value == 0)
                        return;
                    const int64_t px = int64_t(x + 0.5);
                    const int64_t py = int64_t(y + 0.5);
                    const int64_t fy = int64_t(y);
                    if (!insideClip(clip, px, py))
                        return;
                    target[py * targetPitch + px] = value;
                    // Also fills the row above when y was rounded up, which helps close holes
                    // between rotated rows: y = 4.6 writes rows 5 and 4, y = 4.3 only row 4. Only
                    // the top needs a test, as fy is never below py on screen.
                    if (fy != py && fy >= clip.top)
                        target[fy * targetPitch + px] = value;
                });
}
