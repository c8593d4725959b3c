// Lightning bolts: a jagged line between two points, made of straight runs along the axis and
// sideways jumps kept in a band around it, then turned onto the real direction. The lightning
// part draws a bolt into an 8-bit surface, blurs it into a glow and shows the surface through
// its own values with the bolt's colour ramp. Decoration only: the shape never reaches the
// simulation.
#pragma once
#include "engine/image.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

struct LightningBolt
{
    int32_t startOffset; // the bolt's y in its own frame at both ends
    int32_t top;         // the band a jump stays in: top to bottom
    int32_t centre;      // jumps from at least this y go up, from below it down
    int32_t bottom;
    int32_t runMinimum, runMaximum;   // lengths of straight runs along the axis
    int32_t jumpMinimum, jumpMaximum; // lengths of jumps along the axis
    int32_t jumpYDelta;               // sideways steps of a jump are below this
    Point* points;                    // owned
    int32_t capacity;
    int32_t count;
    PaletteBlock palette; // the glow colours the owner fills, handed to the surface

    LightningBolt() : points(nullptr), capacity(0), count(0) { Reset(); }
    ~LightningBolt() { Destroy(); }
    LightningBolt(const LightningBolt&) = delete;
    LightningBolt& operator=(const LightningBolt&) = delete;

    // No points, a zero palette and the default shape.
    void Reset();
    // No points, and every field 0.
    void Destroy();
    // The points of a bolt from (x1, 0) to (x2, y2); the random numbers come from randomInt.
    void Generate(int32_t x1, int32_t x2, int32_t y2);
    // The points joined by 2-pixel lines in white (255 into an 8-bit buffer), clipped; returns
    // the points' bounding box grown by one pixel, all 0 without points.
    Rect Draw(const PixelFormat& format, uint8_t* pixels, int32_t pitch, const Rect& clip) const;
};

// The two halves of Generate: the path along the x axis of the bolt's own frame, `length`
// pixels long, and its turn onto the direction from (x1, 0) to (x2, y2).
void buildBoltPath(LightningBolt& bolt, int32_t length);
void turnBoltPath(LightningBolt& bolt, int32_t x1, int32_t x2, int32_t y2);

// One pass from an 8-bit source into an 8-bit destination of at least its size: every pixel
// becomes the weighted sum of the 5x5 block around it (25 weights, row by row; what lies
// outside the source adds nothing) divided by 48, within 0..255.
void blur5x5(const Image& source, Image& destination, const int32_t weights[25]);
// `passes` blurs of an 8-bit image in place with the glow kernel (weights summing to 48).
void blurImageRepeatedly(Image& image, int32_t passes);
// The image shows through its own values: its palette becomes the bolt's (or its default),
// it becomes its own mask, and an 8-bit image gets its span list anew.
void setPaletteAndSelfMask(LightningBolt* bolt, Image& image);
