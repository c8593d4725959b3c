// A game folder of its own with a "weapdata" folder, scrambled weapon files written into it, and
// recording parsers plugged into every row of the kind table: each section they read is kept
// with its keys, and the trigger row's resolver looks up each recorded "COMMAND:" name.
#pragma once
#include "engine/imagecache.h"
#include "engine/soundcache.h"
#include "platform/os/null/audio_records.h"
#include "platform/paths.h"
#include "platform/pixelformat.h"
#include "platform/scramble.h"
#include "platform/sound.h"
#include "src/battle/blockreader.h"
#include "src/battle/partkinds.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace weaponfixture {

struct Resolution
{
    std::string command;
    const void* definition;
    PartKind kind;
};

struct RecordedSection
{
    std::string keyword;
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> commands; // "COMMAND:" lines
    std::vector<SoundRef> sounds;      // "SOUND_EFFECT:" words
    std::vector<Resolution> resolved;
};

// Stable addresses: the registry keeps pointers to them.
inline std::deque<RecordedSection> recorded;

inline void* recordSection(int row, BlockReader& block, const char* name)
{
    recorded.push_back({partKindTable[row].keyword, name, {}, {}, {}, {}});
    RecordedSection& section = recorded.back();
    const bool trigger = partKindTable[row].kind == PartKind::Trigger;
    if (!block.open(trigger ? BlockEnd::LeadingBrace : BlockEnd::Brace))
        return &section;
    while (block.nextKey())
    {
        section.keys.push_back(block.key());
        if (block.keyIs("COMMAND:"))
            section.commands.push_back(block.restOfLine("COMMAND:"));
        else if (block.keyIs("SOUND_EFFECT:"))
            section.sounds.push_back(block.sound());
    }
    return &section;
}

template <int Row> void* recordingParser(BlockReader& block, const char* name)
{
    return recordSection(Row, block, name);
}

inline void resolveRecordedCommands()
{
    for (RecordedSection& section : recorded)
        if (section.keyword == "TRIGGER:")
            for (const std::string& command : section.commands)
            {
                PartKind kind = PartKind::Unknown;
                const void* definition = findAction(command.c_str(), kind);
                section.resolved.push_back({command, definition, kind});
            }
}

inline void freeRecorded()
{
    recorded.clear();
}

template <size_t... Rows> void plugRecorders(std::index_sequence<Rows...>)
{
    ((partKindTable[Rows].parse = recordingParser<int(Rows)>), ...);
    ((partKindTable[Rows].freeDefinitions = freeRecorded), ...);
    partKindTable[0].resolveActions = resolveRecordedCommands;
}

inline const RecordedSection* findRecorded(const std::string& keyword, const std::string& name)
{
    for (const RecordedSection& section : recorded)
        if (section.keyword == keyword && section.name == name)
            return &section;
    return nullptr;
}

inline std::vector<std::string> catalogueNames()
{
    std::vector<std::string> names;
    for (auto* node = weaponCatalogue.head; node; node = node->next)
        names.push_back(node->element.name);
    return names;
}

class WeaponFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = freshTestFolder("weapons");
        std::filesystem::create_directories(root / "weapdata");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
        savedRows = std::to_array(partKindTable);
        plugRecorders(std::make_index_sequence<kPartKindRowCount>());
        screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
        currentPixelFormat = &screenPixelFormat;
        logPath = userFilePath("log.txt");
        std::error_code missing;
        logStart = size_t(std::filesystem::file_size(logPath, missing));
        if (missing)
            logStart = 0;
    }
    void TearDown() override
    {
        unloadWeapons();
        terrainFallingTest = nullptr;
        tanksMovingTest = nullptr;
        if (soundStarted)
        {
            killSoundSystem();
            sampleTable.clear();
            os::resetAudioRecord();
        }
        std::copy(savedRows.begin(), savedRows.end(), partKindTable);
        imageCache.Destroy();
        soundCache.Destroy();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }

    // Sound on the null device, so that sound files load; stopped again after the test.
    void startSound()
    {
        os::resetAudioRecord();
        os::audioRecord.deviceRates = {44100};
        startSoundSystem();
        soundStarted = true;
    }
    // Written scrambled, as the game's files are stored.
    void writeWeaponFile(const std::string& name, const std::string& plain)
    {
        std::string bytes = plain;
        scrambleFile(reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
        std::ofstream(root / "weapdata" / name, std::ios::binary) << bytes;
    }
    // What the log gained since the test began.
    std::string logSince() const
    {
        // A log that another user folder's test used last starts again empty at its next line.
        const std::string all = readFile(logPath);
        return all.size() >= logStart ? all.substr(logStart) : all;
    }

    std::filesystem::path root;
    std::filesystem::path previous;
    std::string logPath;
    size_t logStart = 0;
    std::array<PartKindRow, kPartKindRowCount> savedRows{};
    bool soundStarted = false;
};

} // namespace weaponfixture
