// Rectangle copies between byte-per-pixel buffers: 8-bit images and masks, where 0 is clear.
#pragma once
#include <cstdint>

// Copies `width` bytes of each of `height` rows; nothing for an empty rectangle.
void blitRect(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
              const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
              int32_t width, int32_t height);

// Copies only the source bytes that are not 0.
void blitTransparent(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                     const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                     int32_t width, int32_t height);
void blitTransparentRows(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                         const uint8_t* source, int32_t sourcePitch, int32_t sourceX,
                         int32_t sourceY, int32_t width, int32_t height);

// Writes `value` wherever the source byte is not 0.
void blitFillMask(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                  const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                  int32_t width, int32_t height, uint8_t value);
void blitFillMaskRows(uint8_t* target, int32_t targetPitch, int32_t targetX, int32_t targetY,
                      const uint8_t* source, int32_t sourcePitch, int32_t sourceX, int32_t sourceY,
                      int32_t width, int32_t height, uint8_t value);
