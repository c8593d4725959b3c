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
    const std::string wanted = name ? name : "";
    for (current = head; current; current = current->next)
        if (current->element.name == wanted)
            return nullptr;
    current = head;
    SoundCacheEntry* entry = AppendEntry();
    entry->name = wanted;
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
    count = 0;
}
