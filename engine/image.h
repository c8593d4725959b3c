// The engine's one surface record: pixel rows in a format, drawing offsets, masks, palettes.
#pragma once
#include "platform/pixelformat.h"

#include <array>
#include <cstdint>
#include <cstdio>

struct Rect;
struct SpanList;

constexpr int kImageNameSize = 52;

// Entry i is (i, i, i, 0): the palette of last resort for an 8-bit image that has none.
extern const std::array<uint8_t, 1024> greyRamp;

// Where an image lands on one axis: the position moved by its offset and hot spot, summed in
// 64 bits and held to +-2^30, so no offset can wrap a draw round onto the target and the edges
// that follow (a position plus a size) still fit 32 bits.
int32_t placedCoordinate(int32_t at, int32_t offset, int32_t hotspot);

// A plain record: images live in place (globals, members) or are allocated one at a time.
// Copying the record would share its pixels, so only CopyFrom copies.
struct Image
{
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t clipX1, clipY1, clipX2, clipY2;
    int32_t pitch;
    int32_t originalWidth, originalHeight;
    int32_t xOffset, yOffset;
    int32_t dataSize;
    int32_t hotspotX, hotspotY;
    PixelFormat format;
    PaletteBlock* activePalette;  // not owned
    const uint8_t* sourcePalette; // not owned: 256 entries of 4 bytes
    PaletteBlock* defaultPalette; // not owned
    int32_t hasMask;
    Image* mask;
    int32_t maskOffsetX, maskOffsetY;
    Image* defaultMask;
    SpanList* spanList; // owned; malloc'ed by its encoder
    char name[kImageNameSize];
    char* sourceFile; // owned
    int32_t borrowedPixels;
    int32_t paletteNumber;
    int32_t rawMaskData;
    int32_t namedMask;
    Image* autoMask; // owned
    int32_t fileDataSize;
    int32_t filePitch;
    PixelFormat fileFormat;
    Image* alphaMask; // owned: the mask split off a PNG with alpha

    Image() { Init(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void Init();
    void Destroy();
    void Free();
    // `newFormat` null keeps the 8-bit initial format.
    void Create(const PixelFormat* newFormat, int32_t newWidth, int32_t newHeight);
    void CreateFromPixels(const PixelFormat& newFormat, int32_t newWidth, int32_t newHeight,
                          const uint8_t* source, int32_t sourcePitch);
    void CopyFrom(const Image& source);
    void SetMask(Image* newMask, int32_t offsetX, int32_t offsetY);

    // Converts the pixels in place; 0 (nothing changed) for targets of 8 bits or fewer. An
    // 8-bit image without `palette` goes through its own palettes, else the grey ramp.
    int ConvertTo(const PixelFormat& target, const uint8_t* palette);

    // `palette` (1024 bytes) receives the file's palette of an 8-bit picture.
    int LoadBMP(const char* path, uint8_t* palette);
    // The BMP reader on an open stream positioned at "BM"; `path` becomes `sourceFile`.
    int LoadBMPStream(FILE* file, const char* path, uint8_t* palette);
    int LoadBMPConverted(const char* path, const PixelFormat& target);
    // A picture with alpha gets its alpha bytes as its mask.
    int LoadPNG(const char* path, uint8_t* palette);
    // Reads `sourceFile` again and converts it: after a change of the screen's format.
    int ReformatFromImageFile(const PixelFormat& target);

    // Drawing into a target of `format` (null: the image's own format) at x, y moved by the
    // offsets and the hot spot. The clipped forms draw only what lies inside `clip`; the others
    // draw the whole image where the caller knows it fits. Draws that read a mask draw only
    // what the mask covers; a deep image is drawn only into a target of its own depth.
    void Blit(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
              const PixelFormat* format) const;
    void BlitClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, const Rect& clip,
                     const PixelFormat* format) const;
    void BlitMasked(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                    const PixelFormat* format) const;
    void BlitMaskedClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                           const Rect& clip, const PixelFormat* format) const;
    // `backdrop` drawn with BlitClipped, then this image with BlitMaskedClipped, both at x, y:
    // in one pass where both are 32-bit pictures over the same rectangle.
    void BlitMaskedOverClipped(const Image& backdrop, uint8_t* target, int32_t targetPitch,
                               int32_t x, int32_t y, const Rect& clip,
                               const PixelFormat* format) const;
    // `colour` is packed in the target's format.
    void FillMaskClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                         const Rect& clip, uint32_t colour, const PixelFormat* format) const;
    // Clipped to the play field, in the screen's format.
    void AlphaFillClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                          uint32_t colour) const;
    // `opacity` 0..255; 255 is the plain alpha draw.
    void AlphaFillFadeClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                              const Rect& clip, uint32_t colour, int32_t opacity,
                              const PixelFormat* format) const;
    void BlendClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                      const Rect& clip) const;
    void BlitAlpha(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                   const PixelFormat* format) const;
    void BlitAlphaClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                          const Rect& clip, const PixelFormat* format) const;
    void BlitAlphaFade(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y, int32_t opacity,
                       const PixelFormat* format) const;
    void BlitAlphaFadeClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                              const Rect& clip, int32_t opacity, const PixelFormat* format) const;
    void BlitAddClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                        const Rect& clip) const;
    // The mask, not the image, added into an 8-bit buffer, saturating at 255.
    void AddMask(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y) const;
    void AddMaskClipped(uint8_t* target, int32_t targetPitch, int32_t x, int32_t y,
                        const Rect& clip) const;
    // The top-left 800 x 450 pixels through the mask at 0, 0, without offsets.
    void BlitMaskedPlayfield(uint8_t* target, int32_t targetPitch) const;
    // Fills x, y, w, h with the image repeated; image pixel (sx, sy) lands on (x, y).
    void BlitTiled(const PixelFormat* format, int32_t w, int32_t h, uint8_t* target,
                   int32_t targetPitch, int32_t x, int32_t y, int32_t sx, int32_t sy) const;
    // Turned by whole degrees about its centre placed on (centreX, centreY), in the screen's
    // format; nothing outside `clip` is written.
    void BlitRotated(int32_t angle, const Rect& clip, uint8_t* target, int32_t targetPitch,
                     int32_t centreX, int32_t centreY) const;
    // A 32-bit image blended through its mask, into 32-bit screens only.
    void BlitRotatedAlpha(uint8_t* target, int32_t targetPitch, int32_t centreX, int32_t centreY,
                          int32_t angle, const Rect& clip) const;
};

// Copies the block of `backgroundImage` at x 415, `sourceY` to x 415, `destinationY` of the
// target, in the screen's format; cut to the background's size.
void restoreBackgroundBlock(int32_t sourceY, int32_t width, int32_t height, uint8_t* target,
                            int32_t targetPitch, int32_t destinationY);

// (0, 0, width - 1, height - 1): every pixel of the image.
Rect imageBounds(const Image& image);

// Bytes per row for `width` pixels of `bitsPerPixel`, rounded up to a multiple of 4.
int32_t imagePitch(int32_t width, int32_t bitsPerPixel);
