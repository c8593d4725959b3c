/*
 * Reads PNG files into tightly packed 8-bit pixel arrays and writes such arrays back out, with
 * libpng doing the coding. Reading chooses a PngKind from the file's colour type, asks libpng to
 * bring the samples to one byte each, and hands the picture over only once the whole file has been
 * read. The public writers differ only in colour type, channel count and palette, and share
 * writePng. libpng reports its errors by jumping back to the setjmp in readPng or writePng, where
 * its structs are freed and the reason is set.
 */
#include "tools/pngfile.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <png.h>

namespace {

struct FileCloser
{
    // unique_ptr calls this only for a non-null pointer, so a failed fopen is never closed.
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

} // namespace

int PngPicture::channels() const
{
    switch (kind)
    {
    case PngKind::Rgb:
        return 3;
    case PngKind::Rgba:
        return 4;
    // Grey and Indexed both land here: one byte per pixel, whether a level or a palette index.
    default:
        return 1;
    }
}

void pixelOverBlack(const PngPicture& picture, int x, int y, uint8_t (&rgb)[3])
{
    const int channels = picture.channels();
    // Nothing checks the range: x must be below width and y below height, neither negative. In an
    // RGB picture 10 wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
    const uint8_t* pixel = &picture.pixels[size_t((y * picture.width + x) * channels)];
    switch (picture.kind)
    {
    case PngKind::Grey:
        rgb[0] = rgb[1] = rgb[2] = pixel[0];
        return;
    case PngKind::Indexed:
        // An index can exceed the palette, since a PNG may list fewer entries than its indices can
        // express; such a pixel comes out black.
        for (int i = 0; i < 3; ++i)
            rgb[i] = pixel[0] < picture.palette.size() ? picture.palette[pixel[0]][size_t(i)] : 0;
        return;
    case PngKind::Rgb:
    case PngKind::Rgba:
        // Over black only the scaled colour remains: 200 at alpha 128 gives 200 * 128 / 255 = 100,
        // rounded down.
        for (int i = 0; i < 3; ++i)
            rgb[i] = channels == 4 ? uint8_t(pixel[i] * pixel[3] / 255) : pixel[i];
        return;
    }
}

bool readPng(const std::string& path, PngPicture& picture, std::string& error)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        // png_destroy_read_struct accepts a null png, so this one branch covers the failure of
        // either allocation.
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory reading " + path;
        return false;
    }
    // Everything with a destructor lives before the jump point, so a libpng error skips none.
    PngPicture result;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "not a readable PNG: " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    switch (colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
        result.kind = PngKind::Grey;
        // Without the expansion, levels of fewer bits would stay packed and unscaled; a 1-bit
        // white must become 255, not 1.
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        result.kind = PngKind::Indexed;
        // Packing only spreads the indices to one per byte and leaves their values alone, because
        // they must still point at the same palette entries.
        if (depth < 8)
            png_set_packing(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        result.kind = PngKind::Rgb;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        result.kind = PngKind::Rgba;
        break;
    default:
        png_destroy_read_struct(&png, &info, nullptr);
        error = "grey-with-alpha PNG is not accepted: " + path;
        return false;
    }
    if (depth == 16)
        png_set_strip_16(png);
    if (result.kind == PngKind::Indexed)
    {
        // The entries belong to libpng's structs, so they are copied before those are destroyed.
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count; ++i)
            result.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    }
    // This applies the transformations requested above to `info`; asked for earlier, the row size
    // would still be that of the file's own format.
    png_read_update_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Guards the buffer arithmetic below: libpng will write rowBytes per row, and the picture
    // promises width x channels. A 1-bit grey row of 10 pixels takes 2 bytes in the file but must
    // be 10 here.
    if (rowBytes != static_cast<size_t>(result.width) * static_cast<size_t>(result.channels()))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "unexpected PNG layout: " + path;
        return false;
    }
    // Sized before the row pointers are taken, as a later resize could move the buffer from under
    // them.
    result.pixels.resize(rowBytes * static_cast<size_t>(result.height));
    rows.resize(static_cast<size_t>(result.height));
    for (int y = 0; y < result.height; ++y)
        rows[static_cast<size_t>(y)] = result.pixels.data() + rowBytes * static_cast<size_t>(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // The caller's picture is touched only here, so a failed read leaves it as it was.
    picture = std::move(result);
    return true;
}

namespace {

// `channels` must agree with `colourType`, because it alone sets the step between rows in
// `pixels`. A null `palette` means no PLTE is written.
bool writePng(const std::string& path, int width, int height, int colourType, size_t channels,
              const uint8_t* pixels, std::string& error,
              const std::vector<std::array<uint8_t, 3>>* palette = nullptr)
{
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
    {
        error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory writing " + path;
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    // The header and palette must both be set before png_write_info, which puts them in the file
    // ahead of the image rows.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    if (palette)
    {
        for (const auto& entry : *palette)
            entries.push_back({entry[0], entry[1], entry[2]});
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
    }
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writeGreyPng(const std::string& path, int width, int height, const uint8_t* pixels,
                  std::string& error)
{
    return writePng(path, width, height, PNG_COLOR_TYPE_GRAY, 1, pixels, error);
}

bool writeIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::vector<std::array<uint8_t, 3>>& palette, std::string& error)
{
    // An 8-bit index reaches 256 entries at most. Checking before writePng opens the file means a
    // refused palette leaves an existing file alone.
    if (palette.empty() || palette.size() > 256)
    {
        error = "a palette of 1 to 256 entries is needed for " + path;
        return false;
    }
    return writePng(path, width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, error, &palette);
}

bool writeRgbaPng(const std::string& path, int width, int height, const uint8_t* pixels,
                  std::string& error)
{
    return writePng(path, width, height, PNG_COLOR_TYPE_RGBA, 4, pixels, error);
}
