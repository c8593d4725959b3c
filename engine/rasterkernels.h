// Raster primitives in packed colour for 16-, 24- and 32-bit targets: pixels, rectangles, lines,
// thick and wide lines, circles and discs. Each primitive picks the kernel of its target's depth
// (named after it with 16, 24 or 32 appended) and draws nothing for other depths. Colours are
// packed once per call; blends move each channel by floor((c - d) x a / 256).
#pragma once
#include <cstdint>

#include "engine/raster.h"
#include "platform/pixelformat.h"

// The recent pixels of a blended shape: keys ((x + 1) << 16) | (y + 1), so a zeroed ring is
// empty. The caller owns the keys and empties the ring before a new shape.
struct RecentPixelRing
{
    int32_t capacity = 0;
    int32_t next = 0;
    uint32_t* keys = nullptr;
};

// Packs the colour with the format and stores 2, 3 or 4 bytes at (x, row); no test.
void writeRowPixel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t row,
                   int32_t x, uint8_t r, uint8_t g, uint8_t b);

// One pixel, nothing outside the RasterTarget clip.
void putPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void putPixel16(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void putPixel24(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void putPixel32(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);

// One blended pixel; no test.
void blendPixel(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendPixel16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                  uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendPixel24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                  uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendPixel32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x, int32_t y,
                  uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// One blended pixel, nothing outside the play field.
void blendPixelClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                       int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendPixelClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                         int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendPixelClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                         int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendPixelClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x,
                         int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A filled rectangle; no clipping.
void fillRect(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void fillRect16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void fillRect24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void fillRect32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);

// The filled rectangle clamped to the clip.
void fillRectClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b);
void fillRectClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                       int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b);
void fillRectClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                       int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b);
void fillRectClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                       int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b);

// A blended rectangle; no clipping.
void blendRect(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRect16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRect24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRect32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// The blended rectangle clamped to the clip.
void blendRectClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                      int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                      uint8_t b, uint8_t a);
void blendRectClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a);
void blendRectClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a);
void blendRectClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                        uint8_t b, uint8_t a);

// Blends the pixels of the rectangle not among the ring's recent ones.
void blendRectSkipRecent(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRectSkipRecent16(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRectSkipRecent24(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRectSkipRecent32(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// The same, clamped to the clip.
void blendRectSkipRecentClipped(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendRectSkipRecentClipped16(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                  const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                                  uint8_t a);
void blendRectSkipRecentClipped24(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                  const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                                  uint8_t a);
void blendRectSkipRecentClipped32(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                                  const Rect& clip, RecentPixelRing& ring, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                                  uint8_t a);

// A one-pixel line; no clipping.
void drawLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void drawLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void drawLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void drawLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);

// The part of the line inside the RasterTarget clip.
void drawLineClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b);
void drawLineClipped16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b);
void drawLineClipped24(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b);
void drawLineClipped32(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                       uint8_t b);

// A blended one-pixel line; no clipping.
void blendLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1,
                 int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A blended line that skips the ring's recent pixels.
void blendLineSkipRecent(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendLineSkipRecent16(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendLineSkipRecent24(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendLineSkipRecent32(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                           RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A circle outline in the RasterTarget; coinciding points are written twice.
void drawCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b);
void drawCircle16(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b);
void drawCircle24(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b);
void drawCircle32(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b);

// A blended outline, no pixel blended twice (the centre of radius 0 excepted).
void blendCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                 uint8_t a);
void blendCircle16(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a);
void blendCircle24(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a);
void blendCircle32(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a);

// Blends row y from x1 to x2 with a colour already packed, clipped to the RasterTarget clip, in its
// format.
void blendSpan(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
               uint8_t a);
void blendSpan16(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
                 uint8_t a);
void blendSpan24(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
                 uint8_t a);
void blendSpan32(int32_t x1, int32_t x2, int32_t y, uint8_t* pixels, int32_t pitch, uint32_t colour,
                 uint8_t a);

// A blended disc, one column wider right of cx, each pixel blended once.
void blendFilledCircle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                       uint8_t a);
void blendFilledCircle16(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a);
void blendFilledCircle24(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a);
void blendFilledCircle32(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b,
                         uint8_t a);

// The opaque disc bounded by drawCircle's outline of the same radius, each pixel written once.
void fillCircle(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void fillCircle16(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void fillCircle24(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void fillCircle32(int32_t radius, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);

// 2 x 2 squares along the line, each clamped to the clip.
void drawThickLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                   int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b);
void drawThickLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b);
void drawThickLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b);
void drawThickLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g,
                     uint8_t b);

// Blended 2 x 2 squares along the line in currentPixelFormat, clipped to the play field, each pixel
// once.
void blendThickLine(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendThickLine16(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendThickLine24(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendThickLine32(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Blended squares of thickness + 1 pixels along the line, skipping the ring's recent pixels;
// thickness 0 or less draws a clipped one-pixel line.
void blendWideLine(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                   RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendWideLine16(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendWideLine24(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void blendWideLine32(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip,
                     RecentPixelRing& ring, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t thickness, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
