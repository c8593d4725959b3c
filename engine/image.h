// The engine's one surface record: pixel rows in a format, drawing offsets, masks, palettes.
#pragma once
#include "platform/pixelformat.h"

#include <array>
#include <cstdint>
#include <cstdio>

struct SpanList;

constexpr int kImageNameSize = 52;

// Entry i is (i, i, i, 0): the palette of last resort for an 8-bit image that has none.
extern const std::array<uint8_t, 1024> greyRamp;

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

    int LoadBMP(const char* path, uint8_t* palette);
    // The BMP reader on an open stream positioned at "BM"; `path` becomes `sourceFile`.
    int LoadBMPStream(FILE* file, const char* path, uint8_t* palette);
    int LoadPNG(const char* path, uint8_t* palette);
};

// Bytes per row for `width` pixels of `bitsPerPixel`, rounded up to a multiple of 4.
int32_t imagePitch(int32_t width, int32_t bitsPerPixel);
