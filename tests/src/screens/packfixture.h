// A game folder with our base weapon file, and fixture packs made in it by one routine.
#pragma once
#include "src/screens/packinstaller.h"
#include "tests/src/battle/weaponfixture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace packfixture {

namespace fs = std::filesystem;

// What a pack's "weapdata" holds; an empty name leaves that part out.
struct PackLayout
{
    std::string subFolder = "cinderfall";
    std::string weaponFile = "cinderfall.wep";
    // The first line is the pack's name and the second the number of weapons it declares, here 2,
    // with one block for each after them.
    std::string weaponText = "Cinderfall\n2\nWEAPON: Ember\n{\n}\nWEAPON: Ash\n{\n}\n";
    std::string emitterFile = "cinderfall.emi";
    std::string emitterText = "emitter bytes";
    std::vector<std::pair<std::string, std::string>> sounds = {{"boom.wav", "boom bytes"},
                                                               {"hiss.wav", "hiss bytes"}};
};

class PackFolderTest : public weaponfixture::WeaponFolderTest
{
protected:
    void SetUp() override
    {
        WeaponFolderTest::SetUp();
        writeWeaponFile("base.wep", "Base\n1\nWEAPON: Shell\n{\n}\n");
        // The message is a global that outlives a test, so it is cleared on both sides of each
        // one.
        packInstallMessage.clear();
    }
    void TearDown() override
    {
        packInstallMessage.clear();
        WeaponFolderTest::TearDown();
    }

    // The pack's "weapdata" folder.
    fs::path makePack(const std::string& folder, const PackLayout& layout = {})
    {
        const fs::path data = root / folder / "weapdata";
        fs::create_directories(data);
        if (!layout.weaponFile.empty())
        {
            // scrambleFile works in place, so it gets a copy; the caller's layout stays plain and
            // can make a second pack.
            std::string bytes = layout.weaponText;
            scrambleFile(reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
            std::ofstream(data / layout.weaponFile, std::ios::binary) << bytes;
        }
        // Unlike the weapon text, these bytes are written as given. A test whose emitters must
        // load scrambles them first.
        if (!layout.emitterFile.empty())
            std::ofstream(data / layout.emitterFile, std::ios::binary) << layout.emitterText;
        // With no sub-folder the sounds have nowhere to go, so they are left out too.
        if (!layout.subFolder.empty())
        {
            fs::create_directories(data / layout.subFolder);
            for (const auto& [name, bytes] : layout.sounds)
                std::ofstream(data / layout.subFolder / name, std::ios::binary) << bytes;
        }
        return data;
    }

    // Every path under "weapdata", relative and sorted.
    std::vector<std::string> weapdataNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root / "weapdata"))
            names.push_back(fs::relative(entry.path(), root / "weapdata").string());
        // Directory iteration has no fixed order. Sorting makes the result comparable, and since
        // '.' comes before '/', "cinderfall.emi" precedes "cinderfall/boom.wav".
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace packfixture
