// Image banks: named pictures and 256-colour palettes described by a scrambled ".bbk" tag text
// and stored in one pixel data file beside it. The bank owns the pixels of all its pictures.
#pragma once
#include "engine/image.h"
#include "platform/pixelformat.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int kBankPathSize = 1024;
constexpr int kPaletteBytes = 1024;

constexpr int32_t kBankModeRaw = 0;
constexpr int32_t kBankModeConverted = 1;

// What a bank file may ask for before it is refused: far beyond any bank of the game, and small
// enough that a broken description cannot make the reader allocate without end.
constexpr int32_t kMaxBankPictureSide = 8192;
constexpr int32_t kMaxBankPictureOffset = 8192; // draw offsets, either way
constexpr int32_t kMaxBankPictures = 65536;
constexpr int32_t kMaxBankDescriptionBytes = 8 << 20;
// The pixels of one bank, as read or converted: the game's own banks total under 600 KB.
constexpr int64_t kMaxBankPixelBytes = int64_t(64) << 20;

struct ImageBank
{
    int32_t mode;
    std::vector<Image*> images; // owned, in description order
    // Per picture: refused by the description (a name too long, offsets out of range). Such a
    // picture keeps its place in the data file but gets no name and no pixels.
    std::vector<uint8_t> refused;
    std::map<std::string, int32_t> nameIndex;
    std::vector<Image*> imageArray; // the copy Find returns from
    // 256 entries of red, green, blue and a zero byte; null for a palette the file got wrong,
    // so that the numbers of the palettes after it still hold.
    std::vector<uint8_t*> palettes;
    int32_t palettesConverted;
    std::vector<PaletteBlock*> paletteBlocks; // one per palette, null where the palette is
    uint8_t* pixelBuffer;
    int32_t pixelBufferSize;
    char dataPath[kBankPathSize];

    ImageBank();
    ~ImageBank() { FreeAll(); }
    ImageBank(const ImageBank&) = delete;
    ImageBank& operator=(const ImageBank&) = delete;

    // Mode 0 keeps the stored pixels and converts only the palettes (when `target` is given);
    // mode 1 converts every picture to `target`, which it then needs.
    int Load(const char* path, int32_t loadMode, const PixelFormat* target);
    // After a change of the display format: a converted bank reads its data again.
    int Reformat(const PixelFormat& target);
    // None for no name, an unknown name, or a picture whose pixels could not be read.
    Image* Find(const char* name) const;
    // Run-length forms of the 8-bit default masks, one per mask however many pictures share it.
    void BuildSpanLists();
    void FreeAll();
    void Reset();

    // The steps of Load, which start-up and the loading screen also call one by one.
    int ReadDescription(const char* path);
    // The plain text of a description (zero-terminated) read as if it came from `path`.
    int ParseDescription(const char* text, const char* path);
    int ReadRawData(const char* path);
    int ReadConvertedData(const char* path, const PixelFormat& target);
    int AttachPalettes();
    int AttachPaletteBlocks();
    int ConvertPalettes(const PixelFormat& target);
    int LinkMasks();
    // Every 8-bit picture becomes its own default and current mask.
    void UseOwnMasks();
};

extern ImageBank artBank;  // converted to the screen format
extern ImageBank art8Bank; // raw 8-bit pictures and glyphs
// The screen's 256 colours, 4 bytes an entry (red, green, blue, unused).
extern uint8_t currentPalette[kPaletteBytes];

// Copies the palette of artBank's picture "palette" into currentPalette; 0 without the picture.
int loadScreenPalette();
