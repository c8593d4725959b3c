#include "engine/soundcache.h"

#include "platform/sound.h"

SoundCache soundCache;

int32_t SoundCache::Load(const char* name)
{
    SoundCacheEntry* entry = FindOrCreate(name);
    if (entry)
        entry->sampleIndex = cp_loadWave(name);
    return m_current->sampleIndex;
}

SoundCacheEntry* SoundCache::FindOrCreate(const char* name)
{
    const std::string wanted = name ? name : "";
    for (SoundCacheEntry& entry : m_entries)
    {
        m_current = &entry;
        if (entry.name == wanted)
            return nullptr;
    }
    if (!m_entries.empty())
        m_current = &m_entries.front();
    SoundCacheEntry* entry = AppendEntry();
    entry->name = wanted;
    return entry;
}

SoundCacheEntry* SoundCache::AppendEntry()
{
    m_current = &m_entries.emplace_back();
    return m_current;
}

void SoundCache::Destroy()
{
    m_entries.clear();
    m_current = nullptr;
}
