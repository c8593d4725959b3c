#include "engine/imagebank.h"

#include "engine/pixelconvert.h"
#include "engine/spanlist.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/tagrecord.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ImageBank artBank;
ImageBank art8Bank;
uint8_t currentPalette[kPaletteBytes];

namespace {

constexpr int32_t kDescriptionBlock = 65536;
constexpr int32_t kDataBlock = 524288;
constexpr int32_t kMaxBankPalettes = 1024;
constexpr char kMaskPrefix[] = "mask_";
constexpr size_t kMaskPrefixLength = 5;
constexpr char kAutoMaskPrefix[] = "autoMaskImage-";

// Entry `number` of a bank list, or none when the number is not a position in it.
template <typename T> T* numbered(const std::vector<T*>& list, int32_t number)
{
    return number >= 0 && size_t(number) < list.size() ? list[size_t(number)] : nullptr;
}

bool isNamedMaskName(const char* name)
{
    return strlen(name) > kMaskPrefixLength && strncmp(name, kMaskPrefix, kMaskPrefixLength) == 0;
}

// The game names its banks itself, so an absolute name is taken as it stands; every other name
// is found the way all data files are, letters in either case.
std::string bankFilePath(const std::string& path)
{
    const std::string plain = normalisePath(path.c_str());
    return plain.empty() || plain[0] == '/' ? plain : resolveDataPath(plain);
}

// The file itself, else the same name with ".gz": banks may be shipped compressed.
gzFile openBankFile(const char* path)
{
    gzFile file = gzopen(bankFilePath(path).c_str(), "rb");
    if (file)
        return file;
    return gzopen(bankFilePath(std::string(path) + ".gz").c_str(), "rb");
}

// Reads the whole file in blocks of `block` bytes; false on a read error or past `limit`.
bool readWholeFile(gzFile file, int32_t block, int64_t limit, std::vector<uint8_t>& out,
                   size_t& length, const char* path)
{
    length = 0;
    for (;;)
    {
        if (out.size() < length + size_t(block))
            out.resize(length + size_t(block), 0);
        const int got = gzread(file, out.data() + length, unsigned(block));
        if (got < 0)
        {
            logMessage("Bank file %s could not be read\n", path);
            return false;
        }
        length += size_t(got);
        if (got < block)
            return true;
        if (int64_t(length) >= limit)
        {
            logMessage("Bank file %s refused: larger than %lld bytes\n", path, (long long)limit);
            return false;
        }
    }
}

// The sizes the data readers trust: a picture whose stored rows cannot be laid out makes the
// place of every later picture unknowable, so such a bank is refused as a whole.
bool pictureGeometryFits(const Image& picture, const char* path)
{
    const int32_t bits = picture.fileFormat.bitsPerPixel;
    const char* fault = nullptr;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fault = "bits per pixel not 8, 16, 24 or 32";
    else if (picture.width < 0 || picture.height < 0 || picture.width > kMaxBankPictureSide ||
             picture.height > kMaxBankPictureSide)
        fault = "size out of range";
    else if (picture.filePitch < picture.width * (bits / 8) ||
             picture.filePitch > kMaxBankPictureSide * 4 + 3)
        fault = "pitch does not hold a row";
    else if (picture.fileDataSize < 0 || picture.fileDataSize > kMaxBankPixelBytes)
        fault = "data size out of range";
    if (!fault)
        return true;
    logMessage("Bank %s refused: picture \"%s\": %s\n", path, picture.name, fault);
    return false;
}

// One PALETTE tag: null, with a log line, when it holds no colours or more than 256.
uint8_t* readPalette(const TagRecord& tag, const char* path)
{
    const int colours = TagRecord::GetInt(tag, "colorsUsed");
    if (tag.selfClosing || !tag.contentStart || tag.contentLength <= 0)
    {
        logMessage("Bank %s: a palette without colours refused\n", path);
        return nullptr;
    }
    if (colours < 0 || colours > 256)
    {
        logMessage("Bank %s: a palette of %d colours refused\n", path, colours);
        return nullptr;
    }
    auto* palette = new uint8_t[kPaletteBytes]();
    int counter = 0;
    const char* at = tag.contentStart;
    char word[16];
    for (int i = 0; i < colours * 3; ++i)
    {
        at = readToken(at, &counter, word, tag.contentLength);
        palette[(i / 3) * 4 + i % 3] = uint8_t(strtol(word, nullptr, 10));
    }
    return palette;
}

Image* readPicture(const TagRecord& tag)
{
    auto* picture = new Image;
    picture->borrowedPixels = 1;
    picture->width = TagRecord::GetInt(tag, "width");
    picture->height = TagRecord::GetInt(tag, "height");
    picture->pitch = TagRecord::GetInt(tag, "pitch");
    picture->originalWidth = TagRecord::GetInt(tag, "originalWidth");
    picture->originalHeight = TagRecord::GetInt(tag, "originalHeight");
    picture->xOffset = TagRecord::GetInt(tag, "xOffset");
    picture->yOffset = TagRecord::GetInt(tag, "yOffset");
    picture->dataSize = TagRecord::GetInt(tag, "dataSize");
    picture->paletteNumber = TagRecord::GetInt(tag, "paletteNumber");
    picture->format.Set(TagRecord::GetInt(tag, "bpp"), uint32_t(TagRecord::GetInt(tag, "redMask")),
                        uint32_t(TagRecord::GetInt(tag, "greenMask")),
                        uint32_t(TagRecord::GetInt(tag, "blueMask")),
                        uint32_t(TagRecord::GetInt(tag, "alphaMask")));
    // The tag reader keeps at most 49 characters of a value, so the name always fits.
    snprintf(picture->name, sizeof picture->name, "%s", TagRecord::GetString(tag, "name"));
    if (isNamedMaskName(picture->name))
    {
        picture->rawMaskData = 1;
        picture->namedMask = 1;
    }
    picture->fileDataSize = picture->dataSize;
    picture->filePitch = picture->pitch;
    picture->fileFormat = picture->format;
    picture->clipX1 = picture->clipY1 = 0;
    picture->clipX2 = picture->width - 1;
    picture->clipY2 = picture->height - 1;
    return picture;
}

// Bytes the converting reader writes for `picture`: its converted rows and its automatic mask.
int64_t convertedRoom(const Image& picture, int32_t targetBits)
{
    if (picture.rawMaskData == 1)
        return picture.fileDataSize;
    int64_t room = int64_t(imagePitch(picture.width, targetBits)) * picture.height;
    if (picture.fileFormat.bitsPerPixel == 8)
        room += picture.fileDataSize;
    else if (picture.fileFormat.bitsPerPixel == 32)
        room += int64_t(imagePitch(picture.width, 8)) * picture.height;
    return room;
}

void attachAutoMask(Image& picture, uint8_t* pixels, int32_t maskPitch, int32_t maskSize,
                    const PixelFormat& maskFormat)
{
    if (!picture.autoMask)
        picture.autoMask = new Image;
    Image& mask = *picture.autoMask;
    mask.borrowedPixels = 1;
    mask.pixels = pixels;
    mask.width = picture.width;
    mask.height = picture.height;
    mask.originalWidth = picture.originalWidth;
    mask.originalHeight = picture.originalHeight;
    mask.xOffset = picture.xOffset;
    mask.yOffset = picture.yOffset;
    mask.paletteNumber = picture.paletteNumber;
    mask.pitch = maskPitch;
    mask.dataSize = maskSize;
    mask.format = maskFormat;
    mask.clipX1 = mask.clipY1 = 0;
    mask.clipX2 = picture.width - 1;
    mask.clipY2 = picture.height - 1;
    // Names near the field's length lose their end here; nothing looks masks up by name.
    const std::string name = std::string(kAutoMaskPrefix) + picture.name;
    const size_t kept = std::min(name.size(), sizeof mask.name - 1);
    memcpy(mask.name, name.data(), kept);
    mask.name[kept] = 0;
    mask.defaultMask = &mask;
    mask.mask = &mask;
    mask.hasMask = 1;
    picture.defaultMask = &mask;
    picture.mask = &mask;
    picture.hasMask = 1;
}

} // namespace

ImageBank::ImageBank()
{
    pixelBuffer = nullptr;
    Reset();
}

void ImageBank::Reset()
{
    mode = kBankModeRaw;
    images.clear();
    nameIndex.clear();
    imageArray.clear();
    palettes.clear();
    paletteBlocks.clear();
    free(pixelBuffer);
    pixelBuffer = nullptr;
    palettesConverted = 0;
    pixelBufferSize = 0;
    memset(dataPath, 0, sizeof dataPath);
}

void ImageBank::FreeAll()
{
    for (Image* picture : images)
    {
        picture->Destroy();
        delete picture;
    }
    for (uint8_t* palette : palettes)
        delete[] palette;
    for (PaletteBlock* block : paletteBlocks)
        delete block;
    Reset();
}

int ImageBank::ReadDescription(const char* path)
{
    FreeAll();
    if (!path)
        return 0;
    gzFile file = openBankFile(path);
    if (!file)
    {
        logMessage("Bank %s not found\n", path);
        return 0;
    }
    std::vector<uint8_t> text;
    size_t length = 0;
    const bool read =
        readWholeFile(file, kDescriptionBlock, kMaxBankDescriptionBytes, text, length, path);
    gzclose(file);
    if (!read)
        return 0;
    descrambleFile(text.data(), int32_t(length));
    text.resize(length + 1);
    text[length] = 0; // the tag reader stops at the first zero byte
    return ParseDescription(reinterpret_cast<const char*>(text.data()), path);
}

int ImageBank::ParseDescription(const char* text, const char* path)
{
    FreeAll();
    const char* at = text;
    TagRecord tag;
    at = TagRecord::Parse(at, tag);
    const char* dataFile = TagRecord::FindValue(tag, "datafile");
    if (!dataFile)
    {
        logMessage("Bank %s has no data file\n", path);
        return 0;
    }
    // The name comes from the file: it must not lead outside the game folder.
    if (resolveDataPath(dataFile).empty())
    {
        logMessage(
            "Bank %s refused: its data file \"%.64s\" is not a name inside the game folder\n", path,
            dataFile);
        return 0;
    }
    const char* lastSeparator = nullptr;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            lastSeparator = c;
    const size_t folderLength = lastSeparator ? size_t(lastSeparator - path + 1) : 0;
    if (folderLength + strlen(dataFile) >= sizeof dataPath)
    {
        logMessage("Bank %s refused: the data file's path is too long\n", path);
        return 0;
    }
    memcpy(dataPath, path, folderLength);
    strcpy(dataPath + folderLength, dataFile);

    at = TagRecord::Parse(at, tag);
    at = TagRecord::Parse(at, tag);
    while (strcmp(tag.tagName, "IMAGE") == 0)
    {
        Image* picture = readPicture(tag);
        images.push_back(picture);
        if (!pictureGeometryFits(*picture, path) || images.size() > size_t(kMaxBankPictures))
        {
            if (images.size() > size_t(kMaxBankPictures))
                logMessage("Bank %s refused: more than %d pictures\n", path, kMaxBankPictures);
            FreeAll();
            return 0;
        }
        nameIndex[picture->name] = int32_t(images.size() - 1);
        at = TagRecord::Parse(at, tag);
    }

    at = TagRecord::Parse(at, tag);
    if (strcmp(tag.tagName, "PALETTELIST") == 0)
    {
        at = TagRecord::Parse(at, tag);
        while (strcmp(tag.tagName, "PALETTE") == 0)
        {
            if (palettes.size() >= size_t(kMaxBankPalettes))
            {
                logMessage("Bank %s refused: more than %d palettes\n", path, kMaxBankPalettes);
                FreeAll();
                return 0;
            }
            palettes.push_back(readPalette(tag, path));
            // A self-closing palette has no closing tag to step over.
            if (!tag.selfClosing)
                at = TagRecord::Parse(at, tag);
            at = TagRecord::Parse(at, tag);
        }
    }
    imageArray = images;
    return 1;
}

int ImageBank::ReadRawData(const char* path)
{
    gzFile file = openBankFile(path);
    if (!file)
    {
        logMessage("Bank data %s not found\n", path);
        return 0;
    }
    std::vector<uint8_t> buffer;
    size_t length = 0;
    const bool read = readWholeFile(file, kDataBlock, kMaxBankPixelBytes, buffer, length, path);
    gzclose(file);
    if (!read)
        return 0;
    free(pixelBuffer);
    pixelBuffer = static_cast<uint8_t*>(malloc(buffer.size()));
    if (!pixelBuffer)
    {
        logMessage("Bank data %s: out of memory\n", path);
        pixelBufferSize = 0;
        return 0;
    }
    memcpy(pixelBuffer, buffer.data(), buffer.size());
    pixelBufferSize = int32_t(length);

    int64_t offset = 0;
    for (Image* picture : images)
    {
        const int64_t size = int64_t(picture->pitch) * picture->height;
        if (offset + size > int64_t(length))
        {
            logMessage("Bank data %s: picture \"%s\" lies past the end of the file\n", path,
                       picture->name);
            picture->pixels = nullptr;
            continue;
        }
        picture->pixels = pixelBuffer + offset;
        offset += size;
    }
    return 1;
}

int ImageBank::ReadConvertedData(const char* path, const PixelFormat& target)
{
    const int32_t targetBits = target.bitsPerPixel;
    if (targetBits != 16 && targetBits != 24 && targetBits != 32)
    {
        logMessage("Bank data %s: no conversion to %d bits\n", path, targetBits);
        return 0;
    }
    int64_t total = 0;
    for (const Image* picture : images)
        total += convertedRoom(*picture, targetBits);
    if (total > kMaxBankPixelBytes)
    {
        logMessage("Bank data %s refused: %lld bytes converted\n", path, (long long)total);
        return 0;
    }
    gzFile file = openBankFile(path);
    if (!file)
    {
        logMessage("Bank data %s not found\n", path);
        return 0;
    }
    // The buffer may move; every picture gets its place again below.
    for (Image* picture : images)
    {
        picture->pixels = nullptr;
        if (picture->autoMask)
            picture->autoMask->pixels = nullptr;
    }
    if (total > pixelBufferSize)
    {
        auto* grown = static_cast<uint8_t*>(realloc(pixelBuffer, size_t(total)));
        if (!grown)
        {
            logMessage("Bank data %s: out of memory\n", path);
            gzclose(file);
            return 0;
        }
        memset(grown + pixelBufferSize, 0, size_t(total - pixelBufferSize));
        pixelBuffer = grown;
        pixelBufferSize = int32_t(total);
    }

    std::vector<uint8_t> scratch;
    int64_t at = 0;
    for (Image* picture : images)
    {
        const int64_t room = convertedRoom(*picture, targetBits);
        const int32_t stored = picture->fileDataSize;
        if (stored <= 0)
        {
            logMessage("Bank data %s: picture \"%s\" has no data\n", path, picture->name);
            gzclose(file);
            return 0;
        }
        if (scratch.size() < size_t(stored))
            scratch.resize(size_t(stored));
        if (gzread(file, scratch.data(), unsigned(stored)) != stored)
        {
            logMessage("Bank data %s ends inside picture \"%s\"\n", path, picture->name);
            gzclose(file);
            return 0;
        }
        uint8_t* out = pixelBuffer + at;
        at += room;
        if (int64_t(picture->filePitch) * picture->height > stored)
        {
            logMessage("Bank data %s: picture \"%s\" left out: its rows need more than %d bytes\n",
                       path, picture->name, stored);
            continue;
        }
        if (picture->rawMaskData == 1)
        {
            memcpy(out, scratch.data(), size_t(stored));
            picture->pixels = out;
            continue;
        }
        const uint8_t* palette = nullptr;
        if (picture->fileFormat.bitsPerPixel == 8)
        {
            palette = numbered(palettes, picture->paletteNumber);
            if (!palette)
            {
                logMessage("Bank data %s: 8-bit picture \"%s\" left out: no palette %d\n", path,
                           picture->name, picture->paletteNumber);
                continue;
            }
        }
        const int32_t newPitch = imagePitch(picture->width, targetBits);
        if (!convertPixels(target, picture->fileFormat, out, newPitch, palette, scratch.data(),
                           picture->filePitch, picture->width, picture->height))
        {
            logMessage("Bank data %s: picture \"%s\" could not be converted\n", path,
                       picture->name);
            gzclose(file);
            return 0;
        }
        picture->pixels = out;
        picture->pitch = newPitch;
        picture->dataSize = newPitch * picture->height;
        picture->format.Set(targetBits, target.redMask, target.greenMask, target.blueMask,
                            target.alphaMask);
        uint8_t* maskPixels = out + picture->dataSize;
        PixelFormat maskFormat;
        if (picture->fileFormat.bitsPerPixel == 8)
        {
            for (int32_t i = 0; i < stored; ++i)
                maskPixels[i] = scratch[size_t(i)] ? 255 : 0;
            attachAutoMask(*picture, maskPixels, picture->filePitch, stored, picture->fileFormat);
        }
        else if (picture->fileFormat.bitsPerPixel == 32)
        {
            const int32_t maskPitch = imagePitch(picture->width, 8);
            extractAlphaMask(picture->height, maskPixels, scratch.data(), maskPitch,
                             picture->filePitch, picture->width);
            maskFormat.Set(8, 0, 0, 0, 0);
            attachAutoMask(*picture, maskPixels, maskPitch, maskPitch * picture->height,
                           maskFormat);
        }
    }
    gzclose(file);
    return 1;
}

int ImageBank::AttachPalettes()
{
    for (Image* picture : images)
    {
        if (picture->format.bitsPerPixel != 8)
            continue;
        picture->sourcePalette = numbered(palettes, picture->paletteNumber);
    }
    return 1;
}

int ImageBank::AttachPaletteBlocks()
{
    for (Image* picture : images)
    {
        if (picture->format.bitsPerPixel != 8)
            continue;
        picture->defaultPalette = numbered(paletteBlocks, picture->paletteNumber);
        if (!picture->activePalette)
            picture->activePalette = picture->defaultPalette;
    }
    return 1;
}

int ImageBank::ConvertPalettes(const PixelFormat& target)
{
    if (palettesConverted == 0)
    {
        for (PaletteBlock* block : paletteBlocks)
            delete block;
        paletteBlocks.clear();
        for (const uint8_t* palette : palettes)
            paletteBlocks.push_back(palette ? new PaletteBlock() : nullptr);
        AttachPaletteBlocks();
        palettesConverted = 1;
    }
    for (size_t i = 0; i < palettes.size() && i < paletteBlocks.size(); ++i)
        if (palettes[i] && paletteBlocks[i])
            convertPaletteBlock(target, palettes[i], *paletteBlocks[i]);
    return 1;
}

void ImageBank::UseOwnMasks()
{
    for (Image* picture : images)
    {
        if (picture->format.bitsPerPixel != 8)
            continue;
        picture->hasMask = 1;
        picture->defaultMask = picture;
        picture->mask = picture;
    }
}

int ImageBank::LinkMasks()
{
    for (Image* mask : images)
    {
        if (mask->namedMask != 1 || !isNamedMaskName(mask->name) || !mask->pixels)
            continue;
        const char* shaped = mask->name + kMaskPrefixLength;
        for (Image* picture : images)
        {
            if (strcmp(picture->name, shaped) != 0)
                continue;
            // The masked draws read one mask byte per picture pixel.
            if (mask->width < picture->width || mask->height < picture->height)
            {
                logMessage("Bank mask \"%s\" is smaller than its picture: not used\n", mask->name);
                continue;
            }
            picture->hasMask = 1;
            picture->defaultMask = mask;
            picture->mask = mask;
        }
    }
    return 1;
}

int ImageBank::Load(const char* path, int32_t loadMode, const PixelFormat* target)
{
    FreeAll();
    if (!ReadDescription(path))
        return 0;
    if (loadMode == kBankModeRaw)
    {
        if (!ReadRawData(dataPath))
            return 0;
        AttachPalettes();
        for (Image* picture : images)
            if (picture->format.bitsPerPixel == 8 && !picture->sourcePalette &&
                picture->rawMaskData == 0)
                logMessage("Bank %s: picture \"%s\" has no palette %d\n", path, picture->name,
                           picture->paletteNumber);
        if (target)
            ConvertPalettes(*target);
    }
    else
    {
        if (!target || !ReadConvertedData(dataPath, *target))
            return 0;
    }
    UseOwnMasks();
    LinkMasks();
    mode = loadMode;
    return 1;
}

int ImageBank::Reformat(const PixelFormat& target)
{
    if (palettesConverted == 1)
        ConvertPalettes(target);
    if (mode == kBankModeConverted)
    {
        if (!ReadConvertedData(dataPath, target))
            return 0;
        UseOwnMasks();
        LinkMasks();
    }
    return 1;
}

void ImageBank::BuildSpanLists()
{
    for (Image* picture : images)
    {
        if (!picture->defaultMask)
            continue;
        free(picture->defaultMask->spanList);
        picture->defaultMask->spanList = nullptr;
    }
    for (Image* picture : images)
    {
        Image* mask = picture->defaultMask;
        if (mask && !mask->spanList && mask->pixels && mask->format.bitsPerPixel == 8)
            mask->spanList = encodeSpanList(mask->pixels, mask->pitch, mask->height);
    }
}

Image* ImageBank::Find(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = nameIndex.find(name);
    if (found == nameIndex.end() || found->second < 0 || size_t(found->second) >= imageArray.size())
        return nullptr;
    Image* picture = imageArray[size_t(found->second)];
    return picture->pixels ? picture : nullptr;
}

int loadScreenPalette()
{
    const Image* picture = artBank.Find("palette");
    if (!picture)
        return 0;
    if (picture->paletteNumber < 0)
        return 1;
    if (const uint8_t* palette = numbered(artBank.palettes, picture->paletteNumber))
        memcpy(currentPalette, palette, kPaletteBytes);
    return 1;
}
