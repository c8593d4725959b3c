// bmpwriter IN.png OUT.bmp
// Writes one of our drawings as the picture kind the game reads weapon icons from: a Windows
// BMP of 24 bits, rows bottom-up and padded to 4 bytes. See-through pixels end up on black.
#include "platform/paths.h"
#include "tools/pngfile.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void put16(std::string& out, uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: bmpwriter IN.png OUT.bmp\n");
        return 2;
    }
    PngPicture picture;
    std::string error;
    if (!readPng(argv[1], picture, error))
    {
        std::fprintf(stderr, "bmpwriter: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const uint32_t rowBytes = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(picture.height);
    const uint32_t offset = 14 + 40;
    std::string out = "BM";
    put32(out, offset + dataBytes);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, uint32_t(picture.width));
    put32(out, uint32_t(picture.height)); // positive: the bottom row comes first
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // no compression
    put32(out, dataBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y)
    {
        const size_t rowStart = out.size();
        for (int x = 0; x < picture.width; ++x)
        {
            uint8_t rgb[3] = {};
            pixelOverBlack(picture, x, y, rgb);
            out.push_back(char(rgb[2]));
            out.push_back(char(rgb[1]));
            out.push_back(char(rgb[0]));
        }
        out.resize(rowStart + rowBytes, '\0');
    }
    if (!replaceFileContents(argv[2], out))
    {
        std::fprintf(stderr, "bmpwriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
