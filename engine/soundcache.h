// Each sound file that the weapon files name is loaded once: the cache maps a file name to the
// sample index its first load gave, failures (-1) included.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

struct SoundCacheEntry
{
    std::string name; // compared exactly, case included
    int32_t sampleIndex = -1;
};

class SoundCache
{
public:
    // The index for `name`, loading it only the first time; the cursor rests on its entry.
    int32_t Load(const char* name);
    // Null when an entry of this name exists (the cursor then rests on it); otherwise a new
    // entry with the name, appended and current.
    SoundCacheEntry* FindOrCreate(const char* name);
    SoundCacheEntry* AppendEntry();
    void Destroy();

    SoundCacheEntry* Current() const { return m_current; }
    size_t Count() const { return m_entries.size(); }

private:
    std::deque<SoundCacheEntry> m_entries; // a deque keeps entries in place as it grows
    SoundCacheEntry* m_current = nullptr;
};

extern SoundCache soundCache;
