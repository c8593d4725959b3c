#include "platform/pngread.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kSignatureSize = 8;

// libpng's own handler would print to stderr; ours writes the one log line of a damaged file
// and returns to the error point of the reading function.
void pngErrorCallback(png_structp reader, png_const_charp message)
{
    const char* name = static_cast<const char*>(png_get_error_ptr(reader));
    logMessage("loadPng: %s refused: %s\n", name ? name : "?", message);
    png_longjmp(reader, 1);
}

void pngWarningCallback(png_structp, png_const_charp)
{
    // Ancillary chunks the game does not use (colour profiles, text) may warn; the picture
    // itself is still read, so nothing is worth a log line.
}

// A file that ends early is a damaged file: libpng must stop rather than decode stale bytes.
void pngReadCallback(png_structp reader, png_bytep destination, png_size_t length)
{
    FILE* file = static_cast<FILE*>(png_get_io_ptr(reader));
    if (fread(destination, 1, length, file) != length)
        png_error(reader, "file ends early");
}

struct ChosenFormat
{
    int32_t bits;
    uint32_t red, green, blue, alpha;
};

// 0 bits for colour types the game does not draw (grey with alpha above all).
ChosenFormat formatForColourType(int colourType)
{
    switch (colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return {8, 0, 0, 0, 0xFF};
    case PNG_COLOR_TYPE_RGB:
        return {24, 0xFF, 0xFF00, 0xFF0000, 0};
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    default:
        return {0, 0, 0, 0, 0};
    }
}

} // namespace

int loadPngStream(FILE* file, const char* name, int32_t& width, int32_t& height, int32_t& pitch,
                  PixelFormat& format, uint8_t*& pixels, int32_t& dataSize, uint8_t* palette,
                  int32_t rowAlignment)
{
    if (!file || rowAlignment < 1 || rowAlignment > 64)
        return 0;
    const long base = ftell(file);
    png_byte signature[kSignatureSize];
    if (base < 0 || fread(signature, 1, kSignatureSize, file) != kSignatureSize ||
        png_sig_cmp(signature, 0, kSignatureSize) != 0 || fseek(file, base, SEEK_SET) != 0)
        return 0; // not a PNG: the caller may try another reader, so nothing is logged

    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name),
                                                pngErrorCallback, pngWarningCallback);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    png_infop endInfo = info ? png_create_info_struct(reader) : nullptr;
    if (!endInfo)
    {
        png_destroy_read_struct(reader ? &reader : nullptr, info ? &info : nullptr, nullptr);
        return 0;
    }
    // Only locals set before this point, or volatile ones, are used after a jump back to it.
    uint8_t* volatile buffer = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(reader)))
    {
        free(buffer);
        free(rows);
        png_destroy_read_struct(&reader, &info, &endInfo);
        return 0;
    }
    png_set_user_limits(reader, kMaxPictureSide, kMaxPictureSide);
    png_set_read_fn(reader, file, pngReadCallback);
    png_read_info(reader, info);

    png_uint_32 fileWidth = 0;
    png_uint_32 fileHeight = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(reader, info, &fileWidth, &fileHeight, &bitDepth, &colourType, nullptr, nullptr,
                 nullptr);
    const ChosenFormat chosen = formatForColourType(colourType);
    if (chosen.bits == 0)
    {
        logMessage("loadPng: %s refused: colour type %d is not drawn by the game\n", name,
                   colourType);
        png_destroy_read_struct(&reader, &info, &endInfo);
        return 0;
    }
    // Each side may be within its limit and the whole still far more than any picture needs.
    if (uint64_t(fileWidth) * fileHeight > kMaxPicturePixels)
        png_error(reader, "more pixels than the game draws");
    png_set_strip_16(reader);
    png_set_packing(reader);
    png_set_interlace_handling(reader);
    png_read_update_info(reader, info);

    // The rows go straight into the block the caller gets: no second copy of the picture.
    const size_t rowBytes = size_t(fileWidth) * size_t(chosen.bits / 8);
    if (png_get_rowbytes(reader, info) != rowBytes)
        png_error(reader, "rows not as described");
    const size_t rowPitch =
        (rowBytes + size_t(rowAlignment) - 1) / size_t(rowAlignment) * size_t(rowAlignment);
    buffer = static_cast<uint8_t*>(calloc(rowPitch * fileHeight, 1));
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * fileHeight));
    if (!buffer || !rows)
    {
        logMessage("loadPng: %s refused: no memory for %ux%u pixels\n", name, unsigned(fileWidth),
                   unsigned(fileHeight));
        png_longjmp(reader, 1);
    }
    for (png_uint_32 row = 0; row < fileHeight; ++row)
        rows[row] = buffer + row * rowPitch;
    png_read_image(reader, rows);
    png_read_end(reader, endInfo);
    free(rows);
    rows = nullptr;

    if (palette && colourType == PNG_COLOR_TYPE_GRAY)
        for (int i = 0; i < 256; ++i)
            memset(palette + i * 4, i, 3);
    png_colorp entries = nullptr;
    int entryCount = 0;
    if (palette && colourType == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(reader, info, &entries, &entryCount) != 0)
        for (int i = 0; i < entryCount && i < 256; ++i)
        {
            palette[i * 4] = entries[i].red;
            palette[i * 4 + 1] = entries[i].green;
            palette[i * 4 + 2] = entries[i].blue;
        }

    width = int32_t(fileWidth);
    height = int32_t(fileHeight);
    pitch = int32_t(rowPitch);
    dataSize = int32_t(rowPitch * fileHeight);
    format.Set(chosen.bits, chosen.red, chosen.green, chosen.blue, chosen.alpha);
    pixels = buffer;
    png_destroy_read_struct(&reader, &info, &endInfo);
    return 1;
}

int loadPng(const char* path, int32_t& width, int32_t& height, int32_t& pitch, PixelFormat& format,
            uint8_t*& pixels, int32_t& dataSize, uint8_t* palette, int32_t rowAlignment)
{
    if (!path)
        return 0;
    FILE* file = openFileForReading(normalisePath(path));
    if (!file)
        return 0;
    const int result = loadPngStream(file, path, width, height, pitch, format, pixels, dataSize,
                                     palette, rowAlignment);
    fclose(file);
    return result;
}
