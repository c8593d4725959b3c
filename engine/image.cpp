/*
 * Keeps pictures in memory and fills them from a caller's pixels, from BMP or PNG files, or by
 * conversion to another colour format. A load checks its input, drops the old contents through
 * Free, which resets every field but autoMask, and then hands a new block to takePixels. The path
 * is remembered last, so that ReformatFromImageFile can read the picture again. An image with
 * borrowedPixels set to 1 does not own its block, and the calls that load, copy, convert or free
 * pixels return early for it. Pointer fields must be null or valid before Free or Destroy, which
 * release what they find.
 */
#include "engine/image.h"

#include "engine/pixelconvert.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/paths.h"
#include "platform/pngread.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpCoreHeaderSize = 12;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr size_t kReformatPathSize = 1024;

// An emptied image counts as 8 bits per pixel without colour masks; Init uses this for both format
// and fileFormat.
void setInitialFormat(PixelFormat& format)
{
    format.Set(8, 0, 0, 0, 0);
}

// The image's pixels become `block` (malloc'ed, now the image's own) of that size and pitch.
void takePixels(Image& image, uint8_t* block, int32_t width, int32_t height, int32_t pitch)
{
    image.pixels = block;
    image.width = image.originalWidth = width;
    image.height = image.originalHeight = height;
    image.clipX1 = image.clipY1 = 0;
    // The clip edges are inclusive: a width of 640 ends at 639, and a width of 0 ends at -1, which
    // is an empty range.
    image.clipX2 = width - 1;
    image.clipY2 = height - 1;
    image.xOffset = image.yOffset = 0;
    image.pitch = pitch;
    // The product is formed in 64 bits but stored in 32, so callers must pass a pitch and height
    // whose product fits. Create checks this beforehand.
    image.dataSize = int32_t(int64_t(pitch) * height);
}

// The pointer is taken by reference and nulled, so a second call does nothing. Destroy and Free
// call this for the masks they own, and those masks do the same for theirs, so ownership must not
// form a circle.
void destroyOwnedImage(Image*& image)
{
    if (!image)
        return;
    image->Destroy();
    delete image;
    image = nullptr;
}

// The copy comes from malloc because Free and rememberSourceFile release it with free. The text
// must not be null; the result is null when memory runs out.
char* copyText(const char* text)
{
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (copy)
        memcpy(copy, text, length);
    return copy;
}

// Replaces the remembered path; 0 when the copy cannot be made.
int rememberSourceFile(Image& image, const char* path)
{
    // The old path goes before the new one is copied, so `path` must not be the image's own
    // sourceFile.
    free(image.sourceFile);
    image.sourceFile = copyText(path);
    return image.sourceFile ? 1 : 0;
}

// Four bytes per colour, the fourth left at 0. Entry 200 fills bytes 800 to 803 with 200, 200,
// 200, 0.
constexpr std::array<uint8_t, 1024> makeGreyRamp()
{
    std::array<uint8_t, 1024> entries{};
    for (int i = 0; i < 256; ++i)
        entries[i * 4] = entries[i * 4 + 1] = entries[i * 4 + 2] = uint8_t(i);
    return entries;
}

} // namespace

const std::array<uint8_t, 1024> greyRamp = makeGreyRamp();

// Both corners are inclusive: a 640x480 image gives 0, 0, 639, 479, and an empty one gives -1 for
// the far corner.
Rect imageBounds(const Image& image)
{
    return {0, 0, image.width - 1, image.height - 1};
}

// The sum is made in 64 bits, so extreme inputs cannot overflow it, and is then held within 2^30
// either way. 100 with offset 10 and hotspot 16 gives 94; 2,000,000,000 gives 1,073,741,824, which
// leaves room to add a picture's side in 32 bits.
int32_t placedCoordinate(int32_t at, int32_t offset, int32_t hotspot)
{
    constexpr int64_t kReach = int64_t(1) << 30;
    return int32_t(std::clamp<int64_t>(int64_t(at) + offset - hotspot, -kReach, kReach));
}

// Rows are filled up to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes and give 16. The
// division needs whole bytes per pixel, and 15 bits would count as one byte; imageBitsForBmp turns
// 15 into 16 before it gets here.
int32_t imagePitch(int32_t width, int32_t bitsPerPixel)
{
    const int64_t bytes = int64_t(width) * (bitsPerPixel / 8);
    return int32_t((bytes + 3) & ~int64_t(3));
}

// Overwrites the pointers without releasing them, so anything the image owns must be freed first,
// as Free does.
void Image::Init()
{
    pixels = nullptr;
    width = height = 0;
    clipX1 = clipY1 = clipX2 = clipY2 = 0;
    pitch = 0;
    originalWidth = originalHeight = 0;
    xOffset = yOffset = 0;
    dataSize = 0;
    hotspotX = hotspotY = 0;
    setInitialFormat(format);
    activePalette = nullptr;
    sourcePalette = nullptr;
    defaultPalette = nullptr;
    hasMask = 0;
    mask = nullptr;
    maskOffsetX = maskOffsetY = 0;
    defaultMask = nullptr;
    spanList = nullptr;
    memset(name, 0, sizeof name);
    strcpy(name, "None");
    sourceFile = nullptr;
    borrowedPixels = 0;
    paletteNumber = 0;
    rawMaskData = 0;
    namedMask = 0;
    autoMask = nullptr;
    fileDataSize = 0;
    filePitch = 0;
    setInitialFormat(fileFormat);
    alphaMask = nullptr;
}

void Image::Destroy()
{
    // autoMask and spanList belong to the image even when its pixels are borrowed. They are
    // released here because Free is not called in that case.
    destroyOwnedImage(autoMask);
    free(spanList);
    // Free releases spanList again for an image that owns its pixels; the null makes that second
    // call harmless.
    spanList = nullptr;
    if (borrowedPixels != 1)
        Free();
}

void Image::Free()
{
    if (borrowedPixels == 1)
        return;
    free(spanList);
    // Blocks handed to an image must come from malloc or calloc to match this call.
    free(pixels);
    free(sourceFile);
    // After LoadPNG, `mask` points at this same object, so it dangles until Init clears it below.
    // Masks given through SetMask are not owned and are left alone.
    destroyOwnedImage(alphaMask);
    // The bank's automatic mask outlives a reload of the pixels; only Destroy ends it.
    Image* keptAutoMask = autoMask;
    Init();
    autoMask = keptAutoMask;
}

// Success shows only in `pixels`, which the callers here test. The old contents are gone even when
// the new size is refused, and the image is then empty.
void Image::Create(const PixelFormat* newFormat, int32_t newWidth, int32_t newHeight)
{
    if (borrowedPixels == 1)
        return;
    const PixelFormat chosen = newFormat ? *newFormat : format; // may point into this image
    Free();
    if (newFormat)
        format = chosen;
    if (newWidth < 0 || newHeight < 0)
    {
        logMessage("Image::Create: refused a %dx%d image\n", newWidth, newHeight);
        return;
    }
    const int32_t newPitch = imagePitch(newWidth, format.bitsPerPixel);
    const size_t size = size_t(newPitch) * size_t(newHeight);
    // dataSize is a 32-bit signed number, so larger blocks are refused: 30000x20000 at 32 bits
    // would need 2,400,000,000 bytes, above 2,147,483,647.
    if (size > size_t(INT32_MAX))
    {
        logMessage("Image::Create: refused a %dx%d image of %zu bytes\n", newWidth, newHeight,
                   size);
        return;
    }
    uint8_t* block = nullptr;
    // A width or height of 0 allocates nothing and leaves `pixels` null without an error.
    // Otherwise the block starts zeroed, row padding included.
    if (size > 0 && !(block = static_cast<uint8_t*>(calloc(size, 1))))
    {
        logMessage("Image::Create: no memory for a %dx%d image\n", newWidth, newHeight);
        return;
    }
    takePixels(*this, block, newWidth, newHeight, newPitch);
}

// Copies row by row because the two pitches may differ. The source must not lie in this image's
// own block, which Create frees first. With a null source the image stays zeroed.
void Image::CreateFromPixels(const PixelFormat& newFormat, int32_t newWidth, int32_t newHeight,
                             const uint8_t* source, int32_t sourcePitch)
{
    if (borrowedPixels == 1)
        return;
    Create(&newFormat, newWidth, newHeight);
    if (!pixels || !source)
        return;
    const size_t rowBytes = size_t(width) * size_t(format.bitsPerPixel / 8);
    // The source offset is signed and 64 bits wide, so a negative pitch walks upwards from a
    // pointer to the top row of a bottom-up block.
    for (int32_t row = 0; row < height; ++row)
        memcpy(pixels + size_t(row) * size_t(pitch), source + int64_t(row) * sourcePitch, rowBytes);
}

void Image::CopyFrom(const Image& source)
{
    if (borrowedPixels == 1 || &source == this)
        return;
    CreateFromPixels(source.format, source.width, source.height, source.pixels, source.pitch);
    // These fields are set after the pixels because Create resets them. The palettes are copied as
    // pointers, so both images refer to the same ones; masks and activePalette are not taken over.
    originalWidth = source.originalWidth;
    originalHeight = source.originalHeight;
    xOffset = source.xOffset;
    yOffset = source.yOffset;
    hotspotX = source.hotspotX;
    hotspotY = source.hotspotY;
    sourcePalette = source.sourcePalette;
    defaultPalette = source.defaultPalette;
}

// The mask is only referred to, so it must outlive its use here. A null mask restores defaultMask
// with zero offsets, or leaves the image unmasked if there is none.
void Image::SetMask(Image* newMask, int32_t offsetX, int32_t offsetY)
{
    if (newMask)
    {
        mask = newMask;
        maskOffsetX = offsetX;
        maskOffsetY = offsetY;
        hasMask = 1;
        return;
    }
    maskOffsetX = maskOffsetY = 0;
    mask = defaultMask;
    hasMask = defaultMask ? 1 : 0;
}

namespace {

// What the headers of a BMP file say, before any of it is trusted.
struct BmpLayout
{
    int32_t width = 0;
    int32_t height = 0;   // rows, always positive
    bool topDown = false; // a negative stored height lists the rows top row first
    int32_t bitCount = 0;
    // Bits per pixel in memory, as against bitCount in the file: 1 and 4 become 8, and 15 becomes
    // 16.
    int32_t imageBits = 0;
    uint32_t red = 0, green = 0, blue = 0;
    uint32_t paletteEntries = 0;
    uint32_t paletteEntrySize = 4;
    // Both positions count from the start of the BMP data, not of the stream, so a picture may
    // begin partway into a file.
    uint64_t palettePosition = 0;
    uint64_t pixelOffset = 0;
    uint64_t fileRowBytes = 0;  // pixel bytes of one stored row
    uint64_t fileRowStride = 0; // the same, filled up to a multiple of 4
};

int32_t imageBitsForBmp(int32_t bitCount)
{
    switch (bitCount)
    {
    case 1:
    case 4:
    case 8:
        return 8;
    case 15:
    case 16:
        return 16;
    case 24:
        return 24;
    case 32:
        return 32;
    default:
        return 0;
    }
}

// Reads and checks the headers against the file's length; false (after its one log line)
// when the file cannot be a picture the game draws.
bool readBmpLayout(FILE* file, long base, uint64_t length, const char* path, BmpLayout& out)
{
    auto refuse = [path](const char* why)
    {
        logMessage("LoadBMP: %s refused: %s\n", path, why);
        return false;
    };
    // 14 + 4 bytes reach just past the header's size field, which decides how much more must be
    // there.
    if (length < kBmpFileHeaderSize + 4)
        return refuse("file ends inside its header");
    readLE32(file); // file size: often wrong, never needed
    readLE16(file);
    readLE16(file);
    out.pixelOffset = readLE32(file);
    const uint32_t headerSize = readLE32(file);
    const bool core = headerSize == kBmpCoreHeaderSize;
    const uint64_t readHeader = core ? kBmpCoreHeaderSize : kBmpInfoHeaderSize;
    // Two lengths are checked, since a header may claim fewer bytes than are read below. The sum
    // needs 64 bits: in 32 bits, a claimed size of 0xFFFFFFFF plus 14 would wrap to 13 and pass.
    if (kBmpFileHeaderSize + uint64_t(headerSize) > length ||
        kBmpFileHeaderSize + readHeader > length)
        return refuse("file ends inside its header");

    uint32_t compression = 0;
    uint32_t colourCount = 0;
    int64_t storedHeight = 0;
    if (core)
    {
        out.width = int16_t(readLE16(file));
        storedHeight = int16_t(readLE16(file));
        readLE16(file);
        out.bitCount = int16_t(readLE16(file));
        out.paletteEntrySize = 3;
    }
    else
    {
        out.width = int32_t(readLE32(file));
        storedHeight = int32_t(readLE32(file));
        readLE16(file);
        out.bitCount = int16_t(readLE16(file));
        compression = readLE32(file);
        // These three values are unused but must be read, so that the colour count comes from the
        // right bytes and the position ends after the 40-byte header, where the colour masks
        // start.
        readLE32(file);
        readLE32(file);
        readLE32(file);
        colourCount = readLE32(file);
        readLE32(file);
    }
    out.topDown = storedHeight < 0;
    // Negating the lowest 32-bit height, -2147483648, does not fit in 32 bits; the 64-bit value
    // can be negated and then compared with the limit.
    const int64_t rows = storedHeight < 0 ? -storedHeight : storedHeight;
    if (out.width <= 0 || rows <= 0 || out.width > int32_t(kMaxPictureSide) ||
        rows > int64_t(kMaxPictureSide) || uint64_t(out.width) * uint64_t(rows) > kMaxPicturePixels)
        return refuse("picture size out of range");
    out.height = int32_t(rows);

    out.imageBits = imageBitsForBmp(out.bitCount);
    if (out.imageBits == 0)
        return refuse("unsupported bit count");
    if (compression == 0)
    {
        if (out.imageBits == 16)
        {
            // Uncompressed 16-bit pixels hold five bits for each colour, and the top bit belongs
            // to none of them.
            out.red = 0x7C00;
            out.green = 0x3E0;
            out.blue = 0x1F;
        }
        else if (out.imageBits >= 24)
        {
            out.red = 0xFF0000;
            out.green = 0xFF00;
            out.blue = 0xFF;
        }
    }
    else if (compression == 3)
    {
        if (out.bitCount == 15 || out.bitCount == 16 || out.bitCount == 32)
        {
            if (uint64_t(ftell(file) - base) + 12 > length)
                return refuse("file ends inside its colour masks");
            out.red = readLE32(file);
            out.green = readLE32(file);
            out.blue = readLE32(file);
        }
    }
    else
        return refuse("compressed pixels are not supported");

    // The palette follows the whole header, whatever its size, or the masks after it.
    out.palettePosition = uint64_t(ftell(file) - base);
    // A 124-byte header is read only up to position 54, so the palette position moves on to 14 +
    // 124 = 138.
    if (out.palettePosition < kBmpFileHeaderSize + uint64_t(headerSize))
        out.palettePosition = kBmpFileHeaderSize + uint64_t(headerSize);
    if (out.imageBits == 8)
    {
        // A count of 0 means the full palette for the depth, 16 colours at 4 bits. Only depths 1,
        // 4 and 8 get here, so the shift stays in range.
        out.paletteEntries = colourCount != 0 ? colourCount : 1u << out.bitCount;
        if (out.paletteEntries > 256)
            out.paletteEntries = 256; // the game's palettes hold 256 colours; the rest is unused
        if (out.palettePosition + uint64_t(out.paletteEntries) * out.paletteEntrySize > length)
            return refuse("file ends inside its palette");
    }

    const uint64_t bits = out.bitCount == 15 ? 16 : uint64_t(out.bitCount);
    // Rounded up to whole bytes: 10 pixels at 4 bits take 5 bytes, in a stride of 8.
    out.fileRowBytes = (uint64_t(out.width) * bits + 7) / 8;
    out.fileRowStride = (out.fileRowBytes + 3) & ~uint64_t(3);
    // The last row may lack its padding: three such rows need 8 x 2 + 5 = 21 bytes, not 24. The
    // first test keeps the unsigned subtraction from wrapping.
    if (out.pixelOffset > length ||
        length - out.pixelOffset < out.fileRowStride * uint64_t(out.height - 1) + out.fileRowBytes)
        return refuse("file ends inside its pixels");
    return true;
}

// One stored row of 1- or 4-bit indices, most significant bits first, one byte per pixel.
void expandPackedRow(const uint8_t* stored, int32_t bitCount, int32_t width, uint8_t* out)
{
    const int32_t perByte = 8 / bitCount;
    for (int32_t i = 0; i < width; ++i)
    {
        const uint8_t byte = stored[i / perByte];
        // For the 4-bit byte 0xA3, pixel 0 is shifted by 4 and gives 0xA; pixel 1 is shifted by 0
        // and gives 3.
        const int32_t shift = 8 - bitCount * (i % perByte + 1);
        out[i] = uint8_t((byte >> shift) & ((1 << bitCount) - 1));
    }
}

} // namespace

int Image::LoadBMP(const char* path, uint8_t* palette)
{
    if (borrowedPixels == 1 || !path)
        return 0;
    FILE* file = openFileForReading(normalisePath(path));
    if (!file)
        return 0;
    const int result = LoadBMPStream(file, path, palette);
    fclose(file);
    return result;
}

// Reads from the stream's current position and leaves the stream open for the caller. A refused
// header leaves the image as it was; a failure after Create leaves it with the new size and
// incomplete pixels. A given palette must have room for 1024 bytes.
int Image::LoadBMPStream(FILE* file, const char* path, uint8_t* palette)
{
    if (borrowedPixels == 1 || !file || !path)
        return 0;
    const long base = ftell(file);
    if (base < 0 || fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = ftell(file);
    if (end < base || fseek(file, base, SEEK_SET) != 0)
        return 0;
    const uint64_t length = uint64_t(end - base);

    char magic[2] = {0, 0};
    if (fread(magic, 1, 2, file) != 2 || magic[0] != 'B' || magic[1] != 'M')
    {
        printf("File is not a Windows BMP file: %s\n", path);
        return 0;
    }
    BmpLayout layout;
    if (!readBmpLayout(file, base, length, path, layout))
        return 0;

    PixelFormat fileFormatRead;
    fileFormatRead.Set(layout.imageBits, layout.red, layout.green, layout.blue, 0);
    Create(&fileFormatRead, layout.width, layout.height);
    if (!pixels)
        return 0;

    if (layout.imageBits == 8)
    {
        uint8_t entries[1024] = {};
        fseek(file, base + long(layout.palettePosition), SEEK_SET);
        for (uint32_t i = 0; i < layout.paletteEntries; ++i)
        {
            uint8_t stored[4] = {0, 0, 0, 0};
            if (fread(stored, 1, layout.paletteEntrySize, file) != layout.paletteEntrySize)
                return 0;
            // The file stores blue first, while the palette here runs red, green, blue. With
            // 3-byte entries stored[3] stays 0.
            entries[i * 4] = stored[2];
            entries[i * 4 + 1] = stored[1];
            entries[i * 4 + 2] = stored[0];
            entries[i * 4 + 3] = stored[3];
        }
        if (palette)
            memcpy(palette, entries, sizeof entries);
    }

    const bool packed = layout.bitCount < 8;
    uint8_t packedRow[kMaxPictureSide / 2]; // a 4-bit row of the widest picture
    for (int32_t fileRow = 0; fileRow < height; ++fileRow)
    {
        // Stored rows normally run from the bottom up: with a height of 3, the first one becomes
        // row 2.
        const int32_t row = layout.topDown ? fileRow : height - 1 - fileRow;
        uint8_t* out = pixels + size_t(row) * size_t(pitch);
        const uint64_t position = layout.pixelOffset + layout.fileRowStride * uint64_t(fileRow);
        // Seeking to each row skips the padding, which is never read and may be absent after the
        // last one.
        if (fseek(file, base + long(position), SEEK_SET) != 0)
            return 0;
        uint8_t* destination = packed ? packedRow : out;
        if (fread(destination, 1, size_t(layout.fileRowBytes), file) != layout.fileRowBytes)
            return 0;
        if (packed)
            expandPackedRow(packedRow, layout.bitCount, width, out);
    }
    return rememberSourceFile(*this, path);
}

int Image::LoadPNG(const char* path, uint8_t* palette)
{
    if (borrowedPixels == 1 || !path)
        return 0;
    int32_t fileWidth = 0;
    int32_t fileHeight = 0;
    int32_t filePitchRead = 0;
    int32_t fileSize = 0;
    PixelFormat fileFormatRead;
    uint8_t* buffer = nullptr;
    // The rows arrive laid out as the image keeps them, so the image takes the block itself.
    if (!loadPng(path, fileWidth, fileHeight, filePitchRead, fileFormatRead, buffer, fileSize,
                 palette, 4))
        return 0;
    // The old contents go only once the new picture is decoded, so a failed load leaves the image
    // unchanged. This also frees sourceFile, so `path` must not point to it.
    Free();
    format = fileFormatRead;
    takePixels(*this, buffer, fileWidth, fileHeight, filePitchRead);
    if (format.bitsPerPixel == 32)
    {
        // The alpha bytes become the image's mask; the image owns it from here on.
        alphaMask = new Image;
        PixelFormat maskFormat;
        maskFormat.Set(8, 0, 0, 0, 0xFF);
        alphaMask->Create(&maskFormat, width, height);
        if (alphaMask->pixels)
        {
            extractAlphaMask(height, alphaMask->pixels, pixels, alphaMask->pitch, pitch, width);
            mask = alphaMask;
            hasMask = 1;
        }
        else
            destroyOwnedImage(alphaMask);
    }
    return rememberSourceFile(*this, path);
}

int Image::ConvertTo(const PixelFormat& target, const uint8_t* palette)
{
    if (target.bitsPerPixel <= 8 || borrowedPixels == 1)
        return 0;
    // Without a palette from the caller, 8-bit pixels take the active one, then the source one,
    // and a grey ramp when neither is set.
    if (format.bitsPerPixel == 8 && !palette)
        palette = activePalette   ? activePalette->paletteEntries
                  : sourcePalette ? sourcePalette
                                  : greyRamp.data();
    const int32_t newPitch = imagePitch(width, target.bitsPerPixel);
    const size_t size = size_t(newPitch) * size_t(height);
    if (size > size_t(INT32_MAX))
        return 0;
    // A size of 0 still asks for one byte, so that a null result can only mean lack of memory.
    uint8_t* converted = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
    if (!converted)
        return 0;
    if (!convertPixels(target, format, converted, newPitch, palette, pixels, pitch, width, height))
    {
        free(converted);
        return 0;
    }
    // The old block is dropped only after the conversion has succeeded, so each failure above
    // leaves the image intact. An alpha mask from LoadPNG is a separate image and survives a
    // target without alpha.
    free(pixels);
    pixels = converted;
    pitch = newPitch;
    dataSize = int32_t(size);
    format = target;
    return 1;
}

// `target` must not refer to this image's own format, which the load overwrites before the
// conversion reads it. If only the conversion fails, the picture stays loaded in the file's
// format.
int Image::LoadBMPConverted(const char* path, const PixelFormat& target)
{
    uint8_t palette[1024] = {};
    if (!LoadBMP(path, palette))
        return 0;
    return ConvertTo(target, format.bitsPerPixel == 8 ? palette : nullptr);
}

// Starts again from the file, so changes made to the pixels since loading are lost. Any extension
// that does not compare equal to .png is read as BMP.
int Image::ReformatFromImageFile(const PixelFormat& target)
{
    if (!sourceFile)
    {
        logMessage("Attempted to ReformatFromImageFile() with invalid file\n");
        return 0;
    }
    // The loads below replace sourceFile, so they read from a copy.
    char path[kReformatPathSize];
    // A length equal to the buffer size is refused too, as the terminator needs a byte: 1023
    // characters is the longest path.
    if (strlen(sourceFile) >= sizeof path)
    {
        logMessage("ReformatFromImageFile: path of %zu characters refused\n", strlen(sourceFile));
        return 0;
    }
    strcpy(path, sourceFile);
    if (strcmp(getFileExtension(path), ".png") == 0)
    {
        if (!LoadPNG(path, nullptr))
            return 0;
        return ConvertTo(target, nullptr);
    }
    return LoadBMPConverted(path, target);
}
