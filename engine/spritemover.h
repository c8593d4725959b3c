// Fly-ins: a group of images (menu entries, titles, the letters of a text) released one at a
// time from start points, flying straight with a start speed and a constant acceleration to
// their places, and on request back out again. A settled sprite is drawn once into the target
// image; only sprites in flight are drawn every frame.
#pragma once
#include "engine/font.h"
#include "engine/image.h"
#include "platform/dirtygrid.h"
#include "platform/linkedlist.h"
#include "platform/mathutil.h"

#include <cstdint>

// Where new sprites start.
constexpr int32_t kOriginAbove = 0;
constexpr int32_t kOriginBelow = 1;
constexpr int32_t kOriginLeft = 2;
constexpr int32_t kOriginRight = 3;
constexpr int32_t kOriginPoint = 4;

struct MovingSprite
{
    Image* image = nullptr; // not owned
    double startX = 0, startY = 0;
    double endX = 0, endY = 0;
    double inSpeed = 0, inAcceleration = 0, outSpeed = 0, outAcceleration = 0;
    PaletteBlock* palette = nullptr; // not owned; none draws with the image's default palette
    double x = 0, y = 0;
    double speed = 0, acceleration = 0;
    double heading = 0; // radians
    double totalDistance = 0, travelled = 0;
};

// A plain record: the owner sets target, background, clip, sink, origin and speeds directly.
struct SpriteMover
{
    Image* target;     // not owned; none: arrived sprites are drawn every frame instead
    Image* background; // not owned; none: the target is cleared to black behind a sprite
    Rect clip = {0, 0, 0, 0};
    DirtyRectGrid* dirtyGrid = nullptr;
    int32_t originMode;
    double originX, originY;
    double inSpeed, inAcceleration, outSpeed, outAcceleration;
    double releaseInterval; // seconds; 0 or less releases the whole group at once
    LinkedList<MovingSprite> waiting, moving, arrived;
    double releaseTimer;
    double back; // non-zero while the group flies out

    SpriteMover() { Construct(); }

    // Every field but the clip rectangle and the sink 0 or none, the lists empty.
    void Construct();
    void Destroy();
    // Empties the lists without erasing anything and zeroes the settings (not clip and sink).
    void Reset();
    void AddSprite(double endX, double endY, Image* image, PaletteBlock* palette);
    // One sprite per letter that has a glyph, placed as the font would draw the text (colour
    // codes are letters here); reversed, the last letter is queued first.
    void AddText(const Font& font, const char* text, int32_t alignment, int32_t reverse,
                 PaletteBlock* palette, int32_t x, int32_t y);
    // One step of stepSeconds.
    void Update();
    // The sprites in flight (and, without a target, the arrived ones) into a frame in the
    // current pixel format.
    void Draw(uint8_t* pixels, int32_t pitch);
    void DrawArrived();
    // Every waiting sprite straight to its place.
    void ArriveAll();
    // Erases the arrived sprites from the target and drops the whole group.
    void Clear();
    int AllArrived() const;
    int AllGone() const;

    void DrawSprite(MovingSprite& sprite);
    void EraseSprite(const MovingSprite& sprite);
    void LaunchIn(const MovingSprite& sprite);
    void LaunchBack(const MovingSprite& sprite);
    void AppendMoving(const MovingSprite& sprite);
    void AppendArrived(const MovingSprite& sprite);
};
