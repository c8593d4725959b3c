// PNG pictures for the content tools: read our drawings, write baked glyphs and drawn controls.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class PngKind
{
    Grey,    // one byte per pixel: a grey level
    Indexed, // one byte per pixel: an entry of `palette`
    Rgb,     // red, green, blue
    Rgba,    // red, green, blue, alpha
};

struct PngPicture
{
    PngKind kind = PngKind::Grey;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // rows top-down, width x channels bytes each, no padding
    std::vector<std::array<uint8_t, 3>> palette; // Indexed only

    int channels() const;
};

// Red, green and blue of one pixel, its alpha applied over black.
void pixelOverBlack(const PngPicture& picture, int x, int y, uint8_t (&rgb)[3]);

// 8-bit samples (16-bit ones are cut to 8; palette indices of fewer bits are unpacked).
// Grey with alpha is refused. False with the reason in `error`.
bool readPng(const std::string& path, PngPicture& picture, std::string& error);

// An 8-bit grey PNG; `pixels` holds width x height bytes, rows top-down.
bool writeGreyPng(const std::string& path, int width, int height, const uint8_t* pixels,
                  std::string& error);
// An 8-bit palettised PNG with every entry of `palette` in its PLTE; `pixels` holds width x
// height indices, rows top-down.
bool writeIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::vector<std::array<uint8_t, 3>>& palette, std::string& error);
// An 8-bit RGBA PNG; `pixels` holds width x height x 4 bytes (red, green, blue, alpha), rows
// top-down.
bool writeRgbaPng(const std::string& path, int width, int height, const uint8_t* pixels,
                  std::string& error);
