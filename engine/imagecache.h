// Pictures loaded from single files (the ones weapon files name) are read once per run, and
// 8-bit pictures with the same colours share one converted palette. The names are found the way
// every data file name is: Windows separators, letters in either case, nothing outside the game
// folder.
#pragma once
#include "engine/image.h"
#include "platform/linkedlist.h"
#include "platform/pixelformat.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int kCacheNameSize = 256;

struct ImageCacheEntry
{
    char fileName[kCacheNameSize] = {}; // exactly as the caller gave it
    Image* image = nullptr;             // owned
    int32_t reformat = 0;
};

struct ImageCache
{
    LinkedList<ImageCacheEntry> entries;       // in the order of first loading
    std::vector<PaletteBlock*> sharedPalettes; // owned
    // Each entry by its name: a pack may name many thousands of files, and walking the list for
    // each of them would take minutes.
    std::unordered_map<std::string, LinkedList<ImageCacheEntry>::Node*> byName;

    ImageCache() = default;
    ~ImageCache() { Destroy(); }
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    void Destroy();
    // A new entry for a name not seen before; none (with the cursor on it) for a known one.
    ImageCacheEntry* FindOrCreate(const char* fileName);
    // Never none: a file that cannot be read stays cached as an empty picture.
    Image* LoadBMP(const char* fileName, const PixelFormat* target);
    // None when the file cannot be read; nothing is then kept under the name.
    Image* LoadPNG(const char* fileName, const PixelFormat* target);
    Image* SharePalette(Image* image, const uint8_t* palette, const PixelFormat& target);
    int ReformatAll(const PixelFormat& target);
};

extern ImageCache imageCache;
