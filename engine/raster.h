// Small drawing routines on byte buffers, the line stepping and midpoint circle that every line
// and circle kernel walks, line clipping, the textured-quad rasteriser and colour ramps.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/mathutil.h"
#include "platform/pixelformat.h"

// The implicit target of putPixel, the circles, drawLineClipped and the 8-bit helpers; every
// caller assigns all fields before drawing.
struct RasterTargetRecord
{
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    Rect clip = {0, 0, 0, 0};
    PixelFormat format;
};

extern RasterTargetRecord RasterTarget;

// The 800 x 450 play field.
constexpr Rect PlayfieldRect = {0, 0, 799, 449};

// Visits the points of a line from (x1, y1) to (x2, y2). An x-major line keeps its first row
// longest and may end a row short of y2; a y-major line always ends at (x2, y2).
template <class Plot> void stepLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot&& plot)
{
    const int64_t dx = x2 >= x1 ? int64_t(x2) - x1 : int64_t(x1) - x2;
    const int64_t dy = y2 >= y1 ? int64_t(y2) - y1 : int64_t(y1) - y2;
    const int32_t sx = x2 >= x1 ? 1 : -1;
    const int32_t sy = y2 >= y1 ? 1 : -1;
    int64_t e = 0;
    // Wide, so that the step past the last point cannot overflow at the edge of the range.
    int64_t x = x1;
    int64_t y = y1;
    if (dx > dy)
    {
        for (int64_t n = 0; n <= dx; ++n)
        {
            plot(int32_t(x), int32_t(y));
            e += dy;
            if (e > dx)
            {
                e -= dx;
                y += sy;
            }
            x += sx;
        }
    }
    else
    {
        for (int64_t n = 0; n <= dy; ++n)
        {
            plot(int32_t(x), int32_t(y));
            e += dx;
            if (e > 0)
            {
                e -= dy;
                x += sx;
            }
            y += sy;
        }
    }
}

// The midpoint circle: visit(i, k) once per round, i the minor offset from 0, k the major one
// from the radius, while i <= k.
template <class Visit> void stepCircle(int32_t radius, Visit&& visit)
{
    int32_t i = 0;
    int32_t k = radius;
    int64_t f = int64_t(radius) * radius;
    int64_t g = int64_t(radius) * (int64_t(radius) - 1);
    int64_t e = 2 * int64_t(radius);
    while (i <= k)
    {
        visit(i, k);
        ++i;
        f += 1 - 2 * int64_t(i);
        if (f <= g)
        {
            --k;
            e -= 2;
            g -= e;
        }
    }
}

// The eight points of every round of the midpoint outline, in drawing order; coinciding points
// are visited twice.
template <class Put> void stepOutline(int32_t cx, int32_t cy, int32_t radius, Put&& put)
{
    stepCircle(radius,
               [&](int64_t i, int64_t k)
               {
                   put(cx - i, cy - k);
                   put(cx + i, cy - k);
                   put(cx - i, cy + k);
                   put(cx + i, cy + k);
                   put(cx - k, cy - i);
                   put(cx - k, cy + i);
                   put(cx + k, cy - i);
                   put(cx + k, cy + i);
               });
}

// The rows of the disc bounded by the midpoint outline of the same radius: row(dy, half) once
// for every row offset dy >= 0, the row spanning centre - half to centre + half.
template <class Row> void stepDiscRows(int32_t radius, Row&& row)
{
    bool haveOuter = false;
    int32_t outerK = 0;
    int32_t outerI = 0;
    int32_t lastI = -1;
    stepCircle(radius,
               [&](int32_t i, int32_t k)
               {
                   // The outer row of a k is widest in the last round that had that k.
                   if (haveOuter && k != outerK)
                       row(outerK, outerI);
                   haveOuter = true;
                   outerK = k;
                   outerI = i;
                   row(i, k);
                   lastI = i;
               });
    if (haveOuter && outerK > lastI)
        row(outerK, outerI);
}

// Source pixel (i, j) of a width x height image turned by `angle` whole degrees about
// (centreX, centreY), by forward mapping: plot(i, j, X, Y) for every pixel in row order.
template <class Plot>
void stepRotated(int32_t width, int32_t height, int32_t centreX, int32_t centreY, int32_t angle,
                 Plot&& plot)
{
    // Wrapped once, as a table lookup wraps: a negative multiple of 360 reads entry 360.
    auto cosT = [](int64_t n) { return cosTable[wrapTableAngle(n)] / 1024.0; };
    auto sinT = [](int64_t n) { return sinTable[wrapTableAngle(n)] / 1024.0; };
    const int32_t hw = width / 2;
    const int32_t hh = height / 2;
    const int32_t corner = int32_t(std::atan2(double(hh), double(hw)) * 180.0 / 3.1415927);
    const double r = std::sqrt(double(hw) * hw + double(hh) * hh);
    double rowX = centreX - r * cosT(int64_t(angle) - corner);
    double rowY = centreY + r * sinT(int64_t(angle) - corner);
    const double dx = cosT(angle);
    const double dy = -sinT(angle);
    const double ex = cosT(int64_t(angle) + 270);
    const double ey = -sinT(int64_t(angle) + 270);
    for (int32_t j = 0; j < height; ++j)
    {
        double px = rowX;
        double py = rowY;
        for (int32_t i = 0; i < width; ++i)
        {
            px += dx;
            py += dy;
            plot(i, j, px, py);
        }
        rowX += ex;
        rowY += ey;
    }
}

// A linear ramp over entries first..last (either order) of 4-byte palette entries; the step is
// (end - start) / n, so the end colour itself is never reached. Byte 3 is left alone.
void fillColorRamp(int32_t last, int32_t first, uint8_t* entries, uint8_t r0, uint8_t g0,
                   uint8_t b0, uint8_t r1, uint8_t g1, uint8_t b1);

// 8-bit buffers. clearSpan8, drawCircle8, fillCircle8 and eraseDot8 draw into the RasterTarget
// and clip to its clip; fillRect8 and drawLine8 do not clip.
void clearSpan8(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch);
void fillRect8(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t value);
void drawLine8(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t value);
// The 2 x 2 square at (x, y) that each point of a thick line draws, cut to the clip.
void fillThickPoint8(uint8_t* pixels, int32_t pitch, const Rect& clip, int32_t x, int32_t y,
                     uint8_t value);
void drawThickLine8(uint8_t* pixels, int32_t pitch, const Rect& clip, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, uint8_t value);
// drawThickLine8 from each point to the next, then a dot on the last one (the whole drawing of a
// single point); what the calls would draw twice is drawn once.
void drawThickPolyline8(uint8_t* pixels, int32_t pitch, const Rect& clip, const Point* points,
                        int32_t count, uint8_t value);
void drawCircle8(int32_t cx, int32_t cy, int32_t radius, uint8_t value);
// The disc bounded by drawCircle8's outline of the same radius, each byte written once.
void fillCircle8(int32_t radius, int32_t x, int32_t y, uint8_t value);
void eraseDot8(int32_t cx, int32_t cy);

// Lines more than 65536 pixels long come only from end points far outside any buffer: such a
// line is cut to the clip (grown by the 2 pixels a thick point reaches) so that it is not walked
// pixel by pixel through nothing; false when nothing of it is left. Shorter lines stay as given.
bool cutFarLine(const Rect& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
// Cohen-Sutherland: 1 and the visible part, or 0 with the coordinates untouched.
int clipLine(const Rect& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);

// One side of the quad being drawn, stepped row by row; u, v in 16.16 fixed point.
struct QuadEdge
{
    int32_t direction = 1;
    int32_t rowsLeft = 0;
    int32_t nextVertex = 0;
    int32_t u = 0;
    int32_t v = 0;
    int32_t du = 0;
    int32_t dv = 0;
    int32_t x = 0;
    int32_t xStep = 0;
    int32_t xSign = 1;
    int32_t error = 0;
    int32_t errorIncrement = 0;
    int32_t errorDenominator = 1;
};

// The quad of one drawTexturedQuad call; kept by the caller, so the rasteriser is re-entrant.
struct QuadState
{
    int32_t x[4] = {};
    int32_t y[4] = {};
    int32_t u[4] = {};
    int32_t v[4] = {};
    int32_t bottomVertex = 0;
    int32_t row = 0;
    const uint8_t* texture = nullptr;
    int32_t texturePitch = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
};

int scanPolygonEdge(const QuadState& quad, int32_t startVertex, QuadEdge& edge);
void drawQuadSpan(const QuadState& quad, const Rect& clip, const QuadEdge& leftEdge,
                  const QuadEdge& rightEdge, uint8_t* target, int32_t targetPitch,
                  const PixelFormat& targetFormat, const uint8_t* mask, int32_t maskPitch,
                  int32_t maskX, int32_t maskY);
// vertices and texcoords are four (x, y) and four (u, v) pairs; corner i maps texel i. The
// texture and target are 32-bit; the mask, of the texture's size, weights the blend of every
// texel. Interpolation can step a texel past the texture's edge: reads are held inside it.
void drawTexturedQuad(const int32_t vertices[8], const int32_t texcoords[8], const uint8_t* texture,
                      int32_t texturePitch, int32_t textureWidth, int32_t textureHeight,
                      uint8_t* target, int32_t targetPitch, const PixelFormat& targetFormat,
                      const Rect& clip, const uint8_t* mask, int32_t maskPitch, int32_t maskX,
                      int32_t maskY);

// An 8-bit image turned about (cx, cy); source bytes of 0 are transparent.
void drawRotated8(const uint8_t* source, int32_t angle, uint8_t* target, int32_t targetPitch,
                  int32_t sourcePitch, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  const Rect& clip);
