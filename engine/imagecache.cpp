/*
 * Loads picture files once per name and hands out the same Image on later requests. The entry
 * list's cursor tells the loaders which entry was found or just added, while byName leads from a
 * name to its list node. Pictures with equal palettes share one PaletteBlock, owned by the cache,
 * so ReformatAll can convert the blocks in place without touching the pictures' pointers.
 */
#include "engine/imagecache.h"

#include "platform/files.h"
#include "platform/log.h"

#include <cstring>

ImageCache imageCache;

namespace {

// Stands for every name too long to be cached: callers of LoadBMP never get none.
Image refusedImage;

// The strict comparison leaves room for the closing zero that strcpy writes in FindOrCreate.
bool fitsCacheName(const char* fileName)
{
    if (fileName && strlen(fileName) < size_t(kCacheNameSize))
        return true;
    logMessage("Image cache: a file name of %zu characters refused\n",
               fileName ? strlen(fileName) : size_t(0));
    return false;
}

void destroyEntryImage(ImageCacheEntry& entry)
{
    if (!entry.image)
        return;
    entry.image->Destroy();
    delete entry.image;
    entry.image = nullptr;
}

} // namespace

void ImageCache::Destroy()
{
    entries.current = entries.head;
    while (entries.current)
    {
        destroyEntryImage(entries.current->element);
        entries.DiscardCurrent();
    }
    // Freed after the pictures that point at them. Pointers handed out for cached names are
    // invalid from here on.
    for (PaletteBlock* block : sharedPalettes)
        delete block;
    sharedPalettes.clear();
    byName.clear();
}

// Null means the name was found and the cursor is on its entry. Otherwise the caller gets a new
// entry with an empty Image to fill or remove.
ImageCacheEntry* ImageCache::FindOrCreate(const char* fileName)
{
    const auto found = byName.find(fileName);
    if (found != byName.end())
    {
        entries.current = found->second;
        return nullptr;
    }
    entries.Append();
    ImageCacheEntry& entry = entries.current->element;
    strcpy(entry.fileName, fileName);
    entry.image = new Image;
    byName.emplace(entry.fileName, entries.current);
    return &entry;
}

Image* ImageCache::LoadBMP(const char* fileName, const PixelFormat* target)
{
    if (!fitsCacheName(fileName))
        return &refusedImage;
    ImageCacheEntry* entry = FindOrCreate(fileName);
    // A repeated name ignores target. A file that failed stays cached as it is and is not tried
    // again.
    if (!entry)
        return entries.current->element.image;
    // A file that cannot be read, or a name the resolver refuses, leaves the palette black.
    uint8_t palette[1024] = {};
    const std::string path = resolveDataPath(fileName);
    if (!path.empty())
        entry->image->LoadBMP(path.c_str(), palette);
    entry->reformat = 0;
    if (target)
        SharePalette(entry->image, palette, *target);
    return entry->image;
}

Image* ImageCache::LoadPNG(const char* fileName, const PixelFormat* target)
{
    if (!fitsCacheName(fileName))
        return nullptr;
    ImageCacheEntry* entry = FindOrCreate(fileName);
    if (!entry)
        return entries.current->element.image;
    uint8_t palette[1024] = {};
    const std::string path = resolveDataPath(fileName);
    if (path.empty() || !entry->image->LoadPNG(path.c_str(), palette))
    {
        // The cursor is on the new entry: the caller may try the name another way.
        byName.erase(entry->fileName);
        // Comes after the erase, which still reads the name from the entry.
        destroyEntryImage(*entry);
        entries.DiscardCurrent();
        return nullptr;
    }
    entry->reformat = 0;
    Image* image = entry->image;
    if (target)
    {
        if (image->format.bitsPerPixel > 8)
            image->ConvertTo(*target, nullptr);
        else
            SharePalette(image, palette, *target);
    }
    return image;
}

Image* ImageCache::SharePalette(Image* image, const uint8_t* palette, const PixelFormat& target)
{
    PaletteBlock* shared = nullptr;
    for (PaletteBlock* block : sharedPalettes)
    {
        bool same = true;
        // The fourth byte of each entry is ignored.
        for (int i = 0; i < 256 && same; ++i)
            same = memcmp(block->paletteEntries + i * 4, palette + i * 4, 3) == 0;
        if (same)
        {
            shared = block;
            break;
        }
    }
    if (!shared)
    {
        shared = new PaletteBlock();
        sharedPalettes.push_back(shared);
        // Later searches compare against the block's paletteEntries, so the conversion must fill
        // them too.
        convertPaletteBlock(target, palette, *shared);
    }
    image->activePalette = shared;
    image->sourcePalette = shared->paletteEntries;
    image->defaultPalette = shared;
    return image;
}

int ImageCache::ReformatAll(const PixelFormat& target)
{
    // The loaders here set reformat to 0, so their pictures are skipped unless the flag is changed
    // elsewhere.
    for (auto* node = entries.head; node; node = node->next)
        if (node->element.reformat == 1)
            node->element.image->ReformatFromImageFile(target);
    for (PaletteBlock* block : sharedPalettes)
        convertPaletteBlock(target, block->paletteEntries, *block);
    return 1;
}
