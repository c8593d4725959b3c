/*
 * Loads banks of pictures: a description text becomes image records and palettes, then the data
 * file it names supplies their pixels in the same order. Load drives the sequence: description,
 * pixels (kept as stored or converted to the target's format), palettes, then masks, each step
 * relying on the one before it. The pictures own none of their pixels; they point into the bank's
 * single pixel buffer, so every read of the data has to place them anew. A picture that is
 * unusable by itself stays in the list without pixels, which keeps positions and file offsets
 * right for the others.
 */
#include "engine/imagebank.h"

#include "engine/faultsummary.h"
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
// Holds entries of 4 bytes as the bank stores them, not converted to any screen format. All zeros
// until loadScreenPalette copies one in.
uint8_t currentPalette[kPaletteBytes];

namespace {

// Bytes inflated per step while counting, so measuring a file costs this much memory however large
// it turns out to be.
constexpr int32_t kCountBlock = 65536;
constexpr int32_t kMaxBankPalettes = 1024;
constexpr char kMaskPrefix[] = "mask_";
constexpr size_t kMaskPrefixLength = 5;
constexpr char kAutoMaskPrefix[] = "autoMaskImage-";

// Entry `number` of a bank list, or none when the number is not a position in it.
template <typename T> T* numbered(const std::vector<T*>& list, int32_t number)
{
    return number >= 0 && size_t(number) < list.size() ? list[size_t(number)] : nullptr;
}

// The prefix alone is not a mask name: "mask_" is 5 characters and fails, "mask_a" passes.
// LinkMasks can therefore skip the prefix and still have a name left to compare.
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

// `missing` becomes true only when nothing could be opened and the cause was not an irregular
// file; that is the one case in which openBankFile goes on to the ".gz" name.
gzFile openBankFileAt(const std::string& path, bool& missing)
{
    bool notRegular = false;
    const int descriptor = openFileDescriptorForReading(path.c_str(), &notRegular);
    missing = descriptor < 0 && !notRegular;
    if (descriptor < 0)
        return nullptr;
    gzFile file = gzdopen(descriptor, "rb");
    // On success gzclose closes the descriptor too; when gzdopen fails the descriptor is still
    // ours to close.
    if (!file)
        closeFileDescriptor(descriptor);
    return file;
}

// The file itself, else the same name with ".gz": banks may be shipped compressed. Something
// that is not a regular file in the bank's place is refused, not waited on.
gzFile openBankFile(const char* path)
{
    // zlib passes a file that is not compressed through unchanged, so the same reading code serves
    // both names.
    bool missing = false;
    gzFile file = openBankFileAt(bankFilePath(path), missing);
    if (file || !missing)
        return file;
    return openBankFileAt(bankFilePath(std::string(path) + ".gz"), missing);
}

// The bytes the file holds, counted up to `wanted` in bounded chunks; the file is back at its
// start afterwards (0 when it cannot go back).
int64_t bytesHeld(gzFile file, int64_t wanted)
{
    std::vector<uint8_t> chunk(kCountBlock);
    int64_t held = 0;
    while (held < wanted)
    {
        const int64_t ask = std::min<int64_t>(kCountBlock, wanted - held);
        const int got = gzread(file, chunk.data(), unsigned(ask));
        // Zero is the end of the file and a negative result a read error; either way the count
        // stops at what could really be read.
        if (got <= 0)
            break;
        held += got;
    }
    return gzrewind(file) == 0 ? held : 0;
}

// The whole file in one block of exactly its size and one zero byte more (malloc'ed): it is
// counted first, so a file that inflates past `limit` is refused before anything is kept.
bool readWholeBankFile(gzFile file, int64_t limit, uint8_t*& buffer, size_t& length,
                       const char* path)
{
    buffer = nullptr;
    length = 0;
    // One byte past the limit is enough to tell: with a limit of 100 the count stops at 101, and
    // 101 > 100 refuses the file without inflating the rest.
    const int64_t held = bytesHeld(file, limit + 1);
    if (held > limit)
    {
        logMessage("Bank file %s refused: larger than %lld bytes\n", path, (long long)limit);
        return false;
    }
    // The extra byte lets ReadDescription end the text with a zero at text[length]. An empty file
    // still gets a block of 1 byte and a length of 0. The caller frees the block.
    buffer = static_cast<uint8_t*>(calloc(size_t(held) + 1, 1));
    if (!buffer)
    {
        logMessage("Bank file %s: out of memory\n", path);
        return false;
    }
    if (gzread(file, buffer, unsigned(held)) != held)
    {
        logMessage("Bank file %s could not be read\n", path);
        free(buffer);
        buffer = nullptr;
        return false;
    }
    length = size_t(held);
    return true;
}

// The sizes the data readers trust: a picture whose stored rows cannot be laid out makes the
// place of every later picture unknowable, so such a bank is refused as a whole.
bool pictureGeometryFits(const Image& picture, const char* path)
{
    const int32_t bits = picture.fileFormat.bitsPerPixel;
    const char* fault = nullptr;
    // The tests run in this order on purpose: depth and size are known to be in range before width
    // times bytes per pixel is worked out. A 24-bit picture 100 wide needs a pitch of at least
    // 300.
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

bool withinSide(int32_t value)
{
    return value >= 0 && value <= kMaxBankPictureSide;
}

bool withinOffset(int32_t value)
{
    return value >= -kMaxBankPictureOffset && value <= kMaxBankPictureOffset;
}

// What makes one picture unusable without moving the others: null when it is sound.
const char* pictureFault(const Image& picture, const TagRecord& tag)
{
    if (TagRecord::ValueLength(tag, "name") >= kTagFieldSize)
        return "refused: name longer than 49 characters";
    if (!withinOffset(picture.xOffset) || !withinOffset(picture.yOffset))
        return "refused: draw offsets out of range";
    if (!withinSide(picture.originalWidth) || !withinSide(picture.originalHeight))
        return "refused: original size out of range";
    return nullptr;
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
    // Zeroed at the start, so entries past `colours` are black and the fourth byte of every entry
    // stays 0.
    auto* palette = new uint8_t[kPaletteBytes]();
    int counter = 0;
    const char* at = tag.contentStart;
    char word[16];
    for (int i = 0; i < colours * 3; ++i)
    {
        at = readToken(at, &counter, word, tag.contentLength);
        // The text lists three values per colour but an entry takes four bytes: value 7 belongs to
        // entry 2, channel 1, and lands in byte 2 * 4 + 1 = 9.
        palette[(i / 3) * 4 + i % 3] = uint8_t(strtol(word, nullptr, 10));
    }
    return palette;
}

// Makes the record only, without pixels and without checking any value; ParseDescription puts it
// in `images`, from where FreeAll deletes it, and then tests it.
Image* readPicture(const TagRecord& tag)
{
    auto* picture = new Image;
    // The pixels will lie inside the bank's buffer, which is freed as one block and never picture
    // by picture.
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
    // The tag reader keeps at most 49 characters of a value, so the name always fits; a longer
    // one is refused by the caller rather than cut, as two cut names could collide.
    snprintf(picture->name, sizeof picture->name, "%s", TagRecord::GetString(tag, "name"));
    // A named mask is data rather than colours: rawMaskData makes ReadConvertedData copy its bytes
    // as they are, and namedMask lets LinkMasks find it.
    if (isNamedMaskName(picture->name))
    {
        picture->rawMaskData = 1;
        picture->namedMask = 1;
    }
    // These three keep the layout in the file. Conversion overwrites dataSize, pitch and format
    // with those of the target, and a later Reformat reads the same file again and needs the
    // stored ones.
    picture->fileDataSize = picture->dataSize;
    picture->filePitch = picture->pitch;
    picture->fileFormat = picture->format;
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
    // A mask made by an earlier conversion is reused, so its address stays the same across a
    // Reformat.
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
    // The mask is its own mask, so it can itself be drawn by the calls that read one.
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
    // Reset frees pixelBuffer, so it must hold null before the first call.
    pixelBuffer = nullptr;
    Reset();
}

// Empties the lists without deleting what they point to; that is FreeAll's part, and a filled bank
// must go through it. It also clears dataPath, so a path given to a function that empties the bank
// must not point there.
void ImageBank::Reset()
{
    mode = kBankModeRaw;
    images.clear();
    refused.clear();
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

// The pictures go first, while the buffer, palettes and blocks they point to still exist; Reset
// then frees the buffer. Pointers obtained from Find are dead afterwards.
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
    uint8_t* text = nullptr;
    size_t length = 0;
    const bool read = readWholeBankFile(file, kMaxBankDescriptionBytes, text, length, path);
    gzclose(file);
    if (!read)
        return 0;
    // The text is stored scrambled and must be restored in place before the tag reader sees it.
    descrambleFile(text, int32_t(length));
    text[length] = 0; // the tag reader stops at the first zero byte
    const int parsed = ParseDescription(reinterpret_cast<const char*>(text), path);
    free(text);
    return parsed;
}

// Expects the first tag to name the data file, then one tag that is stepped over, then the IMAGE
// tags and an optional PALETTELIST. Returns 0 with no pictures in the bank when the whole is
// refused; pictures with faults of their own are only marked, and the result is still 1.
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
    // The data file lies beside the description: for "banks/art.txt" the folder part is the first
    // 6 characters, and "art.dat" gives "banks/art.dat".
    const char* lastSeparator = nullptr;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            lastSeparator = c;
    const size_t folderLength = lastSeparator ? size_t(lastSeparator - path + 1) : 0;
    // Equality is refused as well, because the closing zero needs a byte.
    if (folderLength + strlen(dataFile) >= sizeof dataPath)
    {
        logMessage("Bank %s refused: the data file's path is too long\n", path);
        return 0;
    }
    memcpy(dataPath, path, folderLength);
    strcpy(dataPath + folderLength, dataFile);

    at = TagRecord::Parse(at, tag);
    at = TagRecord::Parse(at, tag);
    FaultSummary faults;
    while (strcmp(tag.tagName, "IMAGE") == 0)
    {
        if (images.size() >= size_t(kMaxBankPictures))
        {
            logMessage("Bank %s refused: more than %d pictures\n", path, kMaxBankPictures);
            FreeAll();
            return 0;
        }
        Image* picture = readPicture(tag);
        // Listed before it is checked, so that FreeAll also deletes a picture that fails the
        // check.
        images.push_back(picture);
        if (!pictureGeometryFits(*picture, path))
        {
            FreeAll();
            return 0;
        }
        picture->clipX1 = picture->clipY1 = 0;
        picture->clipX2 = picture->width - 1;
        picture->clipY2 = picture->height - 1;
        const char* fault = pictureFault(*picture, tag);
        // refused[i] always speaks of images[i]; the data readers rely on the two lists having
        // equal length. A refused picture gets no index entry, and where two sound ones share a
        // name the later one is found.
        refused.push_back(fault ? 1 : 0);
        if (fault)
            noteFault(faults, fault, picture->name);
        else
            nameIndex[picture->name] = int32_t(images.size() - 1);
        at = TagRecord::Parse(at, tag);
    }
    const std::string subject = std::string("Bank ") + path;
    logFaults(faults, subject.c_str());
    // The image list, or a palette list, that the end of the text cuts off.
    bool endsEarly = tag.tagName[0] == 0;

    // The tag that ended the loop is not an IMAGE; the palette list, if there is one, is the tag
    // after it.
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
            // A refused palette is still added, as null: pictures refer to palettes by position,
            // and dropping one would shift all the numbers after it.
            palettes.push_back(readPalette(tag, path));
            // A self-closing palette has no closing tag to step over.
            if (!tag.selfClosing)
                at = TagRecord::Parse(at, tag);
            at = TagRecord::Parse(at, tag);
        }
        endsEarly = endsEarly || tag.tagName[0] == 0;
    }
    if (endsEarly)
        logMessage("Bank %s ends early after %d pictures\n", path, int(images.size()));
    imageArray = images;
    return 1;
}

// Takes the pixels as stored. Each picture starts where the one before it ends: one with a pitch
// of 100 and a height of 10 fills bytes 0 to 999, and the next begins at 1000. Pictures past the
// end of a short file are left without pixels, yet the result is still 1.
int ImageBank::ReadRawData(const char* path)
{
    gzFile file = openBankFile(path);
    if (!file)
    {
        logMessage("Bank data %s not found\n", path);
        return 0;
    }
    uint8_t* block = nullptr;
    size_t length = 0;
    const bool read = readWholeBankFile(file, kMaxBankPixelBytes, block, length, path);
    gzclose(file);
    if (!read)
        return 0; // the pictures keep what they had
    // The old block goes only once the new one is complete; the loop below then resets every
    // picture's pointer, so none is left on the freed memory.
    free(pixelBuffer);
    pixelBuffer = block;
    pixelBufferSize = int32_t(length);

    FaultSummary faults;
    int64_t offset = 0;
    for (size_t i = 0; i < images.size(); ++i)
    {
        Image* picture = images[i];
        // A picture left out still takes its block: the ones after it lie where they lie.
        const int64_t size = int64_t(picture->pitch) * picture->height;
        const int64_t at = offset;
        offset += size;
        picture->pixels = nullptr;
        if (refused[i])
            continue;
        if (at + size > int64_t(length))
        {
            noteFault(faults, "past the end of the file", picture->name);
            continue;
        }
        picture->pixels = pixelBuffer + at;
    }
    const std::string subject = std::string("Bank data ") + path;
    logFaults(faults, subject.c_str());
    return 1;
}

// Reads picture after picture through a scratch block and writes the converted rows, each followed
// by its automatic mask, into the pixel buffer. Used for the first load and for every Reformat.
// When it fails midway, the pictures already converted keep their pixels and the later ones have
// none.
int ImageBank::ReadConvertedData(const char* path, const PixelFormat& target)
{
    const int32_t targetBits = target.bitsPerPixel;
    if (targetBits != 16 && targetBits != 24 && targetBits != 32)
    {
        logMessage("Bank data %s: no conversion to %d bits\n", path, targetBits);
        return 0;
    }
    int64_t total = 0;
    int64_t stored = 0;
    for (size_t i = 0; i < images.size(); ++i)
    {
        total += refused[i] ? 0 : convertedRoom(*images[i], targetBits);
        stored += std::max(images[i]->fileDataSize, 0);
    }
    // Tested before anything is touched, so the pictures keep what they had when this refuses.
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
    // Room only for the pictures the file holds: a description may promise far more data than
    // a short or damaged file has, and the pictures past its end are not read anyway.
    const int64_t held = bytesHeld(file, stored);
    if (held < stored)
    {
        total = 0;
        int64_t reach = 0;
        // Adds up only the pictures that lie wholly within the bytes held. With sizes 100, 100,
        // 100 and 250 bytes held, two are counted, and the loop below stops at the third before it
        // writes anything for it.
        for (size_t i = 0; i < images.size() && images[i]->fileDataSize > 0; ++i)
        {
            reach += images[i]->fileDataSize;
            if (reach > held)
                break;
            total += refused[i] ? 0 : convertedRoom(*images[i], targetBits);
        }
    }
    // The buffer may move; every picture gets its place again below.
    for (Image* picture : images)
    {
        picture->pixels = nullptr;
        if (picture->autoMask)
            picture->autoMask->pixels = nullptr;
    }
    // The buffer grows but never shrinks. If realloc fails, the old block is still valid and still
    // belongs to the bank.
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

    const std::string subject = std::string("Bank data ") + path;
    FaultSummary faults;
    // Ends the read on every fault that stops it: the faults gathered so far are logged first, the
    // file is closed, and the 0 is passed straight on by the caller. `line` must take the path and
    // the picture's name, in that order.
    const auto fail = [&](const char* line, const char* name)
    {
        logFaults(faults, subject.c_str());
        logMessage(line, path, name);
        gzclose(file);
        return 0;
    };
    std::vector<uint8_t> scratch;
    int64_t at = 0;
    for (size_t i = 0; i < images.size(); ++i)
    {
        Image* picture = images[i];
        const int32_t stored = picture->fileDataSize;
        if (stored <= 0)
            return fail("Bank data %s: picture \"%s\" has no data\n", picture->name);
        // The scratch block never outgrows what the file was seen to hold.
        if (scratch.size() < size_t(stored))
            scratch.resize(size_t(std::min<int64_t>(stored, held)));
        if (int64_t(scratch.size()) < stored ||
            gzread(file, scratch.data(), unsigned(stored)) != stored)
            return fail("Bank data %s ends inside picture \"%s\"\n", picture->name);
        // Tested only after the read, since the stream has to move past a refused picture's bytes
        // to reach the next one.
        if (refused[i])
            continue;
        uint8_t* out = pixelBuffer + at;
        // Advanced before the tests that may leave the picture out, so `at` keeps in step with the
        // total even when its room stays unused.
        at += convertedRoom(*picture, targetBits);
        // The converter reads whole rows from scratch, of which only `stored` bytes belong to this
        // picture.
        if (int64_t(picture->filePitch) * picture->height > stored)
        {
            noteFault(faults, "left out: rows larger than the data size", picture->name);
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
                noteFault(faults, "left out: 8 bits and a palette number not in the bank",
                          picture->name);
                continue;
            }
        }
        const int32_t newPitch = imagePitch(picture->width, targetBits);
        if (!convertPixels(target, picture->fileFormat, out, newPitch, palette, scratch.data(),
                           picture->filePitch, picture->width, picture->height))
            return fail("Bank data %s: picture \"%s\" could not be converted\n", picture->name);
        picture->pixels = out;
        picture->pitch = newPitch;
        picture->dataSize = newPitch * picture->height;
        picture->format.Set(targetBits, target.redMask, target.greenMask, target.blueMask,
                            target.alphaMask);
        // The mask follows directly on the converted rows, in the second part of the room that
        // convertedRoom counted.
        uint8_t* maskPixels = out + picture->dataSize;
        PixelFormat maskFormat;
        if (picture->fileFormat.bitsPerPixel == 8)
        {
            // Colour index 0 is the uncovered one: 0 gives 0, and 1 or 200 gives 255. All stored
            // bytes are mapped, row padding included, so the mask keeps the pitch of the file.
            for (int32_t i = 0; i < stored; ++i)
                maskPixels[i] = scratch[size_t(i)] ? 255 : 0;
            attachAutoMask(*picture, maskPixels, picture->filePitch, stored, picture->fileFormat);
        }
        else if (picture->fileFormat.bitsPerPixel == 32)
        {
            // Here the mask is built from the alpha bytes and gets a pitch of its own: one byte
            // per pixel, rounded up to a multiple of 4.
            const int32_t maskPitch = imagePitch(picture->width, 8);
            extractAlphaMask(picture->height, maskPixels, scratch.data(), maskPitch,
                             picture->filePitch, picture->width);
            maskFormat.Set(8, 0, 0, 0, 0);
            attachAutoMask(*picture, maskPixels, maskPitch, maskPitch * picture->height,
                           maskFormat);
        }
    }
    logFaults(faults, subject.c_str());
    gzclose(file);
    return 1;
}

// Gives each 8-bit picture the bank's unconverted colours, or null when its number has no palette.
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
        // A palette set as active earlier is kept; only a picture without one falls back to its
        // default.
        if (!picture->activePalette)
            picture->activePalette = picture->defaultPalette;
    }
    return 1;
}

// The first call makes one block per palette, null where the palette is null, and hands them to
// the pictures. Later calls rewrite the same blocks in place, so the pointers the pictures hold
// stay good after a change of format.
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

// Must run before LinkMasks, whose named masks replace the ones set here. Pictures converted to a
// deeper format are passed over and keep their automatic masks.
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

// Needs the pixels in place, since a mask without any is skipped and its picture keeps the mask it
// had. "mask_hero" is linked to every picture named "hero".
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
            // A mask smaller than its picture is linked too: the draws cut themselves to it.
            picture->hasMask = 1;
            picture->defaultMask = mask;
            picture->mask = mask;
        }
    }
    return 1;
}

// Any mode but the raw one converts and therefore needs `target`; in raw mode it is optional and
// only prepares the palette blocks. `mode` is set last, so after a failed load Reformat does not
// try to read the data again.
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
        FaultSummary faults;
        for (const Image* picture : images)
            if (picture->pixels && picture->format.bitsPerPixel == 8 && !picture->sourcePalette &&
                picture->rawMaskData == 0)
                noteFault(faults, "with a palette number not in the bank", picture->name);
        const std::string subject = std::string("Bank ") + path;
        logFaults(faults, subject.c_str());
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

// For a change of the screen's format. A raw bank needs only its palette blocks redone, and those
// only if they were made before; a converted one is read from its data file again, and its masks
// are linked anew.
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

// Works in two passes because several pictures may share one mask: the first drops all the old
// lists, the second encodes each mask once, as the next picture sharing it finds the list already
// there. Call it after the masks are linked.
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
    // A picture left out of the data counts as not found, so a caller always gets one with pixels.
    return picture->pixels ? picture : nullptr;
}

// Returns 0 only when the bank has no usable picture named "palette". With a negative number, or
// one that has no palette in the bank, currentPalette keeps its contents and the result is still
// 1.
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
