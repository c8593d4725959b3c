/*
 * Holds the shared frame image, background and clip rectangle, and turns an image blitted at (x,
 * y) into a dirty rectangle. The add functions report such rectangles to a grid, and
 * flushDirtyRects later hands the frame's pixels over for copying.
 */
#include "engine/frame.h"

#include "engine/raster.h"

double stepSeconds = 0.004;
Image frameImage;
Image backgroundImage;
// Both corners are inclusive: 0 to 799 and 0 to 599 cover 800 by 600 pixels.
Rect frameBounds{0, 0, 799, 599};

namespace {

int32_t blitX(const Image& image, int32_t x)
{
    return placedCoordinate(x, image.xOffset, image.hotspotX);
}

int32_t blitY(const Image& image, int32_t y)
{
    return placedCoordinate(y, image.yOffset, image.hotspotY);
}

} // namespace

void addDirtyImage(const Image& image, const Rect& clip, DirtyRectGrid& grid, int32_t x, int32_t y)
{
    addDirtyRect(clip, grid, blitX(image, x), blitY(image, y), image.width, image.height);
}

void addScreenDirtyImage(const Image& image, int32_t x, int32_t y)
{
    addScreenDirtyRect(PlayfieldRect, blitX(image, x), blitY(image, y), image.width, image.height);
}

void flushDirtyRects(uint8_t* target, int32_t targetPitch)
{
    const FramePixels frame{frameImage.pixels, frameImage.pitch, frameImage.width,
                            frameImage.height, frameImage.format.bitsPerPixel};
    flushDirtyRects(frame, target, targetPitch);
}
