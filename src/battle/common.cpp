#include "src/battle/common.h"

#include "engine/frame.h"
#include "engine/raster.h"
#include "platform/sound.h"
#include "src/battle/terrain.h"

#include <algorithm>

void restorePlayfieldRect(int32_t x, int32_t width, int32_t y, int32_t height)
{
    if (!terrain.HasField() || !frameImage.pixels || width <= 0 || height <= 0)
        return;
    // Parts in flight ask for anything: the far corner is found in 64 bits.
    const int64_t right = std::min<int64_t>(int64_t(x) + width - 1, PlayfieldRect.right);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height - 1, PlayfieldRect.bottom);
    const int64_t left = std::max<int64_t>(x, PlayfieldRect.left);
    const int64_t top = std::max<int64_t>(y, PlayfieldRect.top);
    if (left > right || top > bottom)
        return;
    const Rect clip{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    backgroundImage.BlitClipped(frameImage.pixels, frameImage.pitch, 0, 0, clip,
                                &frameImage.format);
    terrain.m_image.BlitMaskedClipped(frameImage.pixels, frameImage.pitch, 0, 0, clip,
                                      &frameImage.format);
}

void playSample(int32_t index)
{
    playSound(index);
}
