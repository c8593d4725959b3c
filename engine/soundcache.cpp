/*
 * Load looks the name up through FindOrCreate, fills in the index of a newly appended node on a
 * miss, and reads the result through the cursor either way.
 */
#include "engine/soundcache.h"

#include "platform/sound.h"

SoundCache soundCache;

int32_t SoundCache::Load(const char* name)
{
    if (SoundCacheEntry* entry = FindOrCreate(name))
        entry->sampleIndex = cp_loadWave(name);
    return current->element.sampleIndex;
}

SoundCacheEntry* SoundCache::FindOrCreate(const char* name)
{
    // A null name and an empty one share one entry.
    const std::string wanted = name ? name : "";
    const auto found = m_byName.find(wanted);
    if (found != m_byName.end())
    {
        current = found->second;
        return nullptr;
    }
    current = tail;
    SoundCacheEntry* entry = AppendEntry();
    entry->name = wanted;
    m_byName.emplace(wanted, current);
    ++count;
    return entry;
}

SoundCacheEntry* SoundCache::AppendEntry()
{
    Append();
    return &current->element;
}

void SoundCache::Destroy()
{
    LinkedList<SoundCacheEntry>::Destroy();
    // The map points at the list's nodes, so its entries must go with them.
    m_byName.clear();
    count = 0;
}
