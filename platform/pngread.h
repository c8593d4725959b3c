// PNG pictures read through libpng into one freshly allocated block of pixel rows.
#pragma once
#include "platform/pixelformat.h"

#include <cstdint>
#include <cstdio>

// The largest picture side any reader accepts: larger files are refused before pixels are
// allocated.
constexpr uint32_t kMaxPictureSide = 8192;
// And the most pixels in all: a picture may be long and thin, never both sides at their limit.
constexpr uint64_t kMaxPicturePixels = uint64_t(4096) * 4096;

// Reads the PNG at `path` (separators normalised). 1 on success: the outputs are written, each
// row starts at a multiple of `rowAlignment` bytes (1: no gaps; the padding is 0), `pixels`
// comes from malloc and belongs to the caller, and
// for grey or palettised files the palette entries (red, green, blue; fourth byte untouched) are
// written when `palette` (1024 bytes) is given. 0 on any failure, with nothing written. A file
// that is not a PNG at all is refused silently; a damaged PNG costs one log line.
int loadPng(const char* path, int32_t& width, int32_t& height, int32_t& pitch, PixelFormat& format,
            uint8_t*& pixels, int32_t& dataSize, uint8_t* palette, int32_t rowAlignment = 1);

// The same from an open stream positioned at the signature; `name` only labels log lines.
int loadPngStream(FILE* file, const char* name, int32_t& width, int32_t& height, int32_t& pitch,
                  PixelFormat& format, uint8_t*& pixels, int32_t& dataSize, uint8_t* palette,
                  int32_t rowAlignment = 1);
