// Each sound file that the weapon files name is loaded once: the cache maps a file name to the
// sample index its first load gave, failures (-1) included.
#pragma once
#include "platform/linkedlist.h"

#include <cstdint>
#include <string>
#include <unordered_map>

struct SoundCacheEntry
{
    std::string name; // compared exactly, case included; any length
    int32_t sampleIndex = -1;
};

// The list itself: readers take `current->element.sampleIndex` straight after a Load.
class SoundCache : public LinkedList<SoundCacheEntry>
{
public:
    // The index for `name`, loading it only the first time; the cursor rests on its entry.
    int32_t Load(const char* name);
    // Null when an entry of this name exists (the cursor then rests on it); otherwise a new
    // entry with the name, appended and current.
    SoundCacheEntry* FindOrCreate(const char* name);
    SoundCacheEntry* AppendEntry();
    void Destroy();

    int count = 0;

private:
    // Each entry by its name: a pack may name many thousands of sounds, and walking the list
    // for each of them would take minutes.
    std::unordered_map<std::string, Node*> m_byName;
};

extern SoundCache soundCache;
