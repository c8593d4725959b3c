/*
 * Moves a group of sprites through three lists: AddSprite and AddText queue them in `waiting`,
 * Update launches them into `moving`, and at their end position they pass to `arrived`. While
 * `back` is non-zero, Update feeds `moving` from `arrived` instead and drops each sprite whose
 * flight is over. A sprite changes list by being copied to the tail of the next one, after which
 * its old node is discarded. With a target image, arrival paints the sprite into it and leaving
 * erases it again, so Draw has only the flying ones left to paint. Speeds, origin and clip are
 * read when a sprite is added, so they must be set before that.
 */
#include "engine/spritemover.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"

#include <cmath>
#include <cstring>

namespace {

using SpriteList = LinkedList<MovingSprite>;

// Takes out every sprite that `take` says yes to (it may have copied it elsewhere first). The
// cursor ends on the tail, where the list's Append expects it.
template <class Take> void takeWhere(SpriteList& list, Take&& take)
{
    ListNode<MovingSprite>* node = list.head;
    while (node)
    {
        // The successor is read before the call because DiscardCurrent takes this node out of the
        // list.
        ListNode<MovingSprite>* next = node->next;
        if (take(node->element))
        {
            list.current = node;
            list.DiscardCurrent();
        }
        node = next;
    }
    list.current = list.tail;
}

// At the tail, wherever an owner's walk left the cursor.
void append(SpriteList& list, const MovingSprite& sprite)
{
    list.current = list.tail;
    list.Append();
    list.current->element = sprite;
}

// Releases from the head of `queue`: all at once without a positive interval, else one each
// time the timer runs out.
template <class Launch>
void release(SpriteList& queue, double interval, double& timer, double dt, Launch&& launch)
{
    // `timer` counts down to the next release and keeps what is left over between steps. With an
    // interval of 0.5, a timer of 0.4 and a step of 1.0 it falls to -0.6, so two sprites go (-0.1,
    // then 0.4) and the next one is due 0.4 seconds later.
    if (interval <= 0.0)
    {
        takeWhere(queue,
                  [&](const MovingSprite& sprite)
                  {
                      launch(sprite);
                      return true;
                  });
        return;
    }
    timer -= dt;
    while (timer <= 0.0 && queue.head)
    {
        timer += interval;
        // A copy, because the node is discarded before `launch` reads the sprite.
        const MovingSprite first = queue.head->element;
        queue.current = queue.head;
        queue.DiscardCurrent();
        queue.current = queue.tail;
        launch(first);
    }
    // With the queue empty the timer still comes back above 0, as if each interval had been
    // added in turn; however small the interval, that takes no loop.
    if (timer <= 0.0)
        timer = std::fmod(timer, interval) + interval;
}

// Sets up a straight flight: from (0, 0) to (30, 40) the total distance is 50. Equal start and end
// give distance 0, which already counts as finished at the next check in Update.
void startFlight(MovingSprite& sprite, double fromX, double fromY, double toX, double toY,
                 double speed, double acceleration)
{
    sprite.x = fromX;
    sprite.y = fromY;
    sprite.speed = speed;
    sprite.acceleration = acceleration;
    sprite.heading = std::atan2(toY - fromY, toX - fromX);
    sprite.totalDistance = std::sqrt((toX - fromX) * (toX - fromX) + (toY - fromY) * (toY - fromY));
    sprite.travelled = 0.0;
}

} // namespace

void SpriteMover::Construct()
{
    target = background = nullptr;
    originMode = 0;
    originX = originY = 0.0;
    inSpeed = inAcceleration = outSpeed = outAcceleration = 0.0;
    releaseInterval = 0.0;
    emptyList(waiting);
    emptyList(moving);
    emptyList(arrived);
    releaseTimer = 0.0;
    back = 0.0;
}

void SpriteMover::Destroy()
{
    Reset();
}

void SpriteMover::Reset()
{
    Construct();
}

// Queues one sprite with the present speeds copied into it, so later changes to the mover's
// settings affect only sprites added afterwards. A null image is ignored.
void SpriteMover::AddSprite(double endX, double endY, Image* image, PaletteBlock* palette)
{
    if (!image)
        return;
    MovingSprite sprite;
    sprite.image = image;
    sprite.endX = endX;
    sprite.endY = endY;
    sprite.inSpeed = inSpeed;
    sprite.inAcceleration = inAcceleration;
    sprite.outSpeed = outSpeed;
    sprite.outAcceleration = outAcceleration;
    sprite.palette = palette;
    switch (originMode)
    {
    case kOriginAbove:
        sprite.startX = endX;
        // Just outside the clip: with a top of 0 and an image 32 high the sprite starts at -32.
        // The start is kept in the sprite, because LaunchBack flies to the same point.
        sprite.startY = double(clip.top) - image->originalHeight;
        break;
    case kOriginBelow:
        sprite.startX = endX;
        sprite.startY = clip.bottom;
        break;
    case kOriginLeft:
        sprite.startX = double(clip.left) - image->originalWidth;
        sprite.startY = endY;
        break;
    case kOriginRight:
        sprite.startX = clip.right;
        sprite.startY = endY;
        break;
    case kOriginPoint:
        sprite.startX = originX;
        sprite.startY = originY;
        break;
    default:
        // No start of its own: the sprite is in place as soon as it is released.
        sprite.startX = endX;
        sprite.startY = endY;
        break;
    }
    append(waiting, sprite);
}

void SpriteMover::AddText(const Font& font, const char* text, int32_t alignment, int32_t reverse,
                          PaletteBlock* palette, int32_t x, int32_t y)
{
    if (!text)
        return;
    const int32_t width = font.TextWidth(text);
    // 64-bit sums, so that a position near the int32 limits cannot overflow. Centring rounds the
    // half width down: x 100 and width 31 start at 85.
    const int64_t left = alignment == kAlignRight    ? int64_t(x) - width
                         : alignment == kAlignCentre ? int64_t(x) - width / 2
                                                     : int64_t(x);
    const int64_t length = int64_t(std::strlen(text));
    // Reversed, the pen starts at the right edge and steps back before each letter is placed;
    // forwards it steps after. With advances of 10 and 8, a width of 18 and a left edge of 100,
    // both orders put the letters at 100 and 110.
    int64_t pen = reverse ? left + width : left;
    for (int64_t n = 0; n < length; ++n)
    {
        const char c = text[reverse ? length - 1 - n : n];
        // The cast keeps character codes above 127 from becoming negative indices. A character
        // without a glyph is skipped and takes no room, while a space moves the pen but queues no
        // sprite.
        Image* glyph = font.glyphs[uint8_t(c)];
        int64_t advance = 0;
        if (c == ' ')
            advance = int64_t(font.spaceWidth) + font.gap;
        else if (glyph)
            advance = int64_t(glyph->originalWidth) + font.gap;
        else
            continue;
        if (reverse)
            pen -= advance;
        if (c != ' ')
            AddSprite(double(pen), y, glyph, palette);
        if (!reverse)
            pen += advance;
    }
}

void SpriteMover::Update()
{
    const double dt = stepSeconds;
    for (ListNode<MovingSprite>* node = moving.head; node; node = node->next)
    {
        MovingSprite& s = node->element;
        // Speed changes before position: at 100 with acceleration 50, a step of 0.1 gives speed
        // 105 and a move of 10.5. `travelled` adds up the same moves, so arrival is judged by path
        // length and not by comparing coordinates.
        s.speed += dt * s.acceleration;
        s.x += std::cos(s.heading) * s.speed * dt;
        s.y += std::sin(s.heading) * s.speed * dt;
        s.travelled += s.speed * dt;
    }
    if (back == 0.0)
    {
        // Releasing comes after the movement above, so a new sprite spends its first step at its
        // start point.
        release(waiting, releaseInterval, releaseTimer, dt,
                [&](const MovingSprite& sprite) { LaunchIn(sprite); });
        takeWhere(moving,
                  [&](MovingSprite& sprite)
                  {
                      if (!(sprite.travelled >= sprite.totalDistance))
                          return false;
                      // The last step usually overshoots: moves of 10.5 towards a distance of 50
                      // end at 52.5. The place is set exactly before drawing and storing, because
                      // EraseSprite later works out its rectangle from x and y.
                      sprite.x = sprite.endX;
                      sprite.y = sprite.endY;
                      DrawSprite(sprite);
                      AppendArrived(sprite);
                      return true;
                  });
        return;
    }
    // Flying out, the arrived sprites are the queue and the same timer paces them. Those that
    // finish are dropped without being drawn into the target.
    release(arrived, releaseInterval, releaseTimer, dt,
            [&](const MovingSprite& sprite) { LaunchBack(sprite); });
    takeWhere(moving,
              [](const MovingSprite& sprite) { return sprite.travelled >= sprite.totalDistance; });
}

namespace {

// One sprite at its current place, clipped, through its mask when it has one; reported.
void drawSpriteInto(const MovingSprite& sprite, uint8_t* pixels, int32_t pitch,
                    const PixelFormat* format, const Rect& clip, DirtyRectGrid* grid)
{
    Image& image = *sprite.image;
    // Set at every draw, since sprites may share one image and differ in palette.
    image.activePalette = sprite.palette ? sprite.palette : image.defaultPalette;
    const int32_t x = truncateToInt32(sprite.x);
    const int32_t y = truncateToInt32(sprite.y);
    if (image.hasMask == 1 && image.mask)
        image.BlitAlphaClipped(pixels, pitch, x, y, clip, format);
    else
        image.BlitClipped(pixels, pitch, x, y, clip, format);
    if (grid)
        addDirtyImage(image, clip, *grid, x, y);
}

} // namespace

void SpriteMover::Draw(uint8_t* pixels, int32_t pitch)
{
    if (!pixels)
        return;
    for (const ListNode<MovingSprite>* node = moving.head; node; node = node->next)
        drawSpriteInto(node->element, pixels, pitch, currentPixelFormat, clip, dirtyGrid);
    // With a target the arrived sprites are already in that image.
    if (target)
        return;
    for (const ListNode<MovingSprite>* node = arrived.head; node; node = node->next)
        drawSpriteInto(node->element, pixels, pitch, currentPixelFormat, clip, dirtyGrid);
}

void SpriteMover::DrawSprite(MovingSprite& sprite)
{
    if (!target || !target->pixels)
        return;
    // The clip belongs to the mover and may reach past the target image, so it is cut to the
    // image's bounds before anything is written.
    const Rect within = intersectRects(clip, imageBounds(*target));
    if (!isEmptyRect(within))
        drawSpriteInto(sprite, target->pixels, target->pitch, &target->format, within, dirtyGrid);
}

void SpriteMover::EraseSprite(const MovingSprite& sprite)
{
    if (!target || !target->pixels)
        return;
    const Image& image = *sprite.image;
    // The rectangle the image covers, with inclusive corners: x 10, offset 2, hotspot 4 and width
    // 16 give 8 to 23.
    const int32_t x1 = truncateToInt32(sprite.x + image.xOffset - image.hotspotX);
    const int32_t y1 = truncateToInt32(sprite.y + image.yOffset - image.hotspotY);
    const Rect r{x1, y1, clampToInt32(int64_t(x1) + image.width - 1),
                 clampToInt32(int64_t(y1) + image.height - 1)};
    const Rect within = intersectRects(intersectRects(r, clip), imageBounds(*target));
    if (isEmptyRect(within))
        return;
    // The background is blitted at 0, 0 and clipped to the rectangle, so it has to share the
    // target's coordinates. An 8-bit target is filled with palette index 0.
    if (background)
        background->BlitClipped(target->pixels, target->pitch, 0, 0, within, &target->format);
    else if (target->format.bitsPerPixel == 8)
        fillRect8(target->pixels, target->pitch, within.left, within.top, within.right,
                  within.bottom, 0);
    else
        fillRect(target->format, target->pixels, target->pitch, within.left, within.top,
                 within.right, within.bottom, 0, 0, 0);
    if (dirtyGrid)
        addDirtyCorners(r, clip, *dirtyGrid);
}

void SpriteMover::LaunchIn(const MovingSprite& sprite)
{
    MovingSprite flying = sprite;
    startFlight(flying, sprite.startX, sprite.startY, sprite.endX, sprite.endY, sprite.inSpeed,
                sprite.inAcceleration);
    AppendMoving(flying);
}

void SpriteMover::LaunchBack(const MovingSprite& sprite)
{
    // The settled picture has to leave the target before the flight starts, or it would stay
    // behind there. Without a target this does nothing.
    EraseSprite(sprite);
    MovingSprite flying = sprite;
    // Start and end are swapped and the outward speeds apply.
    startFlight(flying, sprite.endX, sprite.endY, sprite.startX, sprite.startY, sprite.outSpeed,
                sprite.outAcceleration);
    AppendMoving(flying);
}

void SpriteMover::AppendMoving(const MovingSprite& sprite)
{
    append(moving, sprite);
}

void SpriteMover::AppendArrived(const MovingSprite& sprite)
{
    append(arrived, sprite);
}

void SpriteMover::DrawArrived()
{
    if (!target)
        return;
    for (ListNode<MovingSprite>* node = arrived.head; node; node = node->next)
        DrawSprite(node->element);
}

// Only waiting sprites are placed; those in flight are left to finish through Update, which takes
// its inward branch again now that `back` is 0.
void SpriteMover::ArriveAll()
{
    back = 0.0;
    takeWhere(waiting,
              [&](MovingSprite& sprite)
              {
                  sprite.x = sprite.endX;
                  sprite.y = sprite.endY;
                  DrawSprite(sprite);
                  AppendArrived(sprite);
                  return true;
              });
}

void SpriteMover::Clear()
{
    // Erasing reads the arrived list, so it comes before the lists are emptied. Sprites in flight
    // were never drawn into the target and need no erasing. Unlike Reset, this keeps target,
    // speeds and interval.
    for (const ListNode<MovingSprite>* node = arrived.head; node; node = node->next)
        EraseSprite(node->element);
    emptyList(waiting);
    emptyList(moving);
    emptyList(arrived);
    back = 0.0;
}

int SpriteMover::AllArrived() const
{
    return !waiting.head && !moving.head ? 1 : 0;
}

// Waiting sprites are not counted, so this is also 1 before the first release; it tells something
// only once the group is flying out.
int SpriteMover::AllGone() const
{
    return !arrived.head && !moving.head ? 1 : 0;
}
