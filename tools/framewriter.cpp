// framewriter intensity|palette|rgba IN.png OUT.png
// Turns one of our drawings into the picture kind a weapon part reads: "intensity" an 8-bit
// grey frame of levels 0 to 32 for the plasma layers, "palette" a 16 x 16 picture of the 256
// indices whose PLTE holds the colours along the strip, "rgba" a plain 32-bit frame.
#include "tools/weaponframes.h"

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: framewriter intensity|palette|rgba IN.png OUT.png\n");
        return 2;
    }
    const std::string mode = argv[1];
    PngPicture drawing;
    std::string error;
    if (!readPng(argv[2], drawing, error))
    {
        std::fprintf(stderr, "framewriter: %s\n", error.c_str());
        return 1;
    }
    bool written = false;
    if (mode == "intensity")
    {
        const std::vector<uint8_t> frame = intensityFrame(drawing);
        written = writeGreyPng(argv[3], drawing.width, drawing.height, frame.data(), error);
    }
    else if (mode == "palette")
    {
        const auto palette = paletteFromStrip(drawing);
        uint8_t indices[kExplosionPaletteSize];
        std::iota(indices, indices + kExplosionPaletteSize, 0);
        written = writeIndexedPng(argv[3], 16, 16, indices, palette, error);
    }
    else if (mode == "rgba")
    {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < drawing.height; ++y)
            for (int x = 0; x < drawing.width; ++x)
            {
                const size_t at = size_t(y * drawing.width + x) * size_t(drawing.channels());
                uint8_t rgb[3] = {};
                pixelOverBlack(drawing, x, y, rgb);
                const uint8_t alpha = drawing.kind == PngKind::Rgba ? drawing.pixels[at + 3] : 255;
                // Colours kept as drawn: the frame's own alpha blends them.
                for (int c = 0; c < 3; ++c)
                    pixels.push_back(drawing.channels() >= 3 ? drawing.pixels[at + size_t(c)]
                                                             : rgb[c]);
                pixels.push_back(alpha);
            }
        written = writeRgbaPng(argv[3], drawing.width, drawing.height, pixels.data(), error);
    }
    else
    {
        std::fprintf(stderr, "framewriter: unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (!written)
    {
        std::fprintf(stderr, "framewriter: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
