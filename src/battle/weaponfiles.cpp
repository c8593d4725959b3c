/*
 * Reads the weapon files into the pack list, the catalogue and the part kinds' definitions, then
 * joins trigger commands to what they name. A full load frees the previous set, then takes each
 * listed file through descrambling and a keyword loop that hands its sections to the matching
 * reader. Definitions are registered by name along the way, and joining waits until the last file
 * is read, so a trigger may name a section that comes later or in another file.
 */
#include "src/battle/weaponfiles.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/os/files.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "src/battle/blockreader.h"
#include "src/battle/weaponcatalogue.h"

#include <algorithm>
#include <climits>
#include <cstring>

LinkedList<WeaponPack> weaponPacks;
ActionRegistry actionRegistry;

namespace {

// Each of our packs has a range of indices of its own, so its weapons keep their places
// whichever other packs are installed.
constexpr PackIndexRow kPackIndexTable[] = {
    {"Vardune Base Pack", 0},
    {"Vardune Dirt Pack", 100},
    {"Vardune Sky Pack", 200},
};

constexpr double kNewestFileVersion = 1.6;

// The keywords of one file whose kinds cannot read their sections yet, for its one log line.
struct UnreadKinds
{
    bool seen[kPartKindRowCount] = {};
    bool any = false;

    void note(const PartKindRow& row)
    {
        // The row's distance from the start of partKindTable is its slot, so the row must be an
        // element of that table and not a copy.
        seen[&row - partKindTable] = true;
        any = true;
    }
    void log(const char* file) const
    {
        if (!any)
            return;
        std::string keywords;
        for (int i = 0; i < kPartKindRowCount; ++i)
            if (seen[i])
                keywords += std::string(" ") + partKindTable[i].keyword;
        logMessage("%s: no reader yet for the sections%s; they register nothing\n", file,
                   keywords.c_str());
    }
};

// The section is finished whether or not its kind has a reader, so the keyword loop can carry on
// behind it. A reader that returns null registers nothing.
void readKindSection(BlockReader& reader, PartKindRow& row, const char* value, UnreadKinds& unread)
{
    char name[kActionNameSize];
    reader.keep(name, sizeof name, value, row.keyword);
    reader.beginSection(row.keyword, name);
    void* definition = nullptr;
    if (row.parse)
        definition = row.parse(reader, name);
    else
        unread.note(row);
    reader.finish();
    if (definition)
        registerAction(name, definition, row.kind);
}

void readWeaponSection(BlockReader& reader, int32_t index, const char* value)
{
    char name[kWeaponNameSize];
    reader.keep(name, sizeof name, value, "WEAPON:");
    reader.beginSection("WEAPON:", name);
    parseWeaponSection(index, name, reader);
    reader.finish();
}

// A path must fit the path buffer whole: a cut name is another file.
bool fitsPathBuffer(const std::string& path)
{
    if (path.size() < size_t(kLongPathBufferSize))
        return true;
    logMessage("Weapon files: the path \"%.64s...\" is too long, skipped\n", path.c_str());
    return false;
}

// `file` as the data-path resolver found it; empty for a name it refused.
void readWeaponFile(const std::string& file)
{
    std::vector<char> text;
    if (file.empty() || readWholeFile(file.c_str(), text, kMaxWeaponFileBytes) != FileText::Read)
        return;
    // The last byte of the text is the terminator, which is not scrambled: descrambling it too
    // would leave parseWeaponText without an end to stop at.
    descrambleFile(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size() - 1));
    parseWeaponText(text.data(), file.c_str());
}

} // namespace

const PackIndexRow* findPackIndexRow(const char* packName)
{
    for (const PackIndexRow& row : kPackIndexTable)
        if (std::strcmp(row.packName, packName) == 0)
            return &row;
    return nullptr;
}

void registerAction(const char* name, void* definition, PartKind kind)
{
    // The zeroed record and the copy of at most size - 1 characters keep the name terminated. The
    // map key is made from this cut name, so key and record agree.
    ActionRecord record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.definition = definition;
    record.kind = kind;
    actionRegistry.insert_or_assign(record.name, record);
}

void* findAction(const char* name, PartKind& kind)
{
    const auto found = actionRegistry.find(name);
    if (found == actionRegistry.end())
    {
        if (std::strcmp(name, "NONE") != 0)
            logMessage("ERROR: Unable to register action %s in %s:%d\n", name, "triggers", 1905);
        return nullptr;
    }
    kind = found->second.kind;
    return found->second.definition;
}

bool isWeaponFileName(std::string_view name)
{
    // The extension runs from the first dot, not the last: "blast.wep" passes, while
    // "blast.old.wep" has the extension ".old.wep" and is refused.
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    return extension == ".wep" || extension == ".weap";
}

std::vector<std::string> listWeaponFiles()
{
    std::vector<std::string> names;
    const std::string folder = resolveDataPath("weapdata");
    DirectoryListing* listing = openDirectory(folder.c_str(), "*");
    if (!listing)
        return names;
    while (const char* entry = readDirectory(listing))
    {
        // A folder named like a weapon file would open for reading here.
        if (!isWeaponFileName(entry) || !os::isRegularFile(folder + "/" + entry))
            continue;
        names.emplace_back(entry);
        if (names.size() == size_t(kMaxWeaponFiles))
            break;
    }
    closeDirectory(listing);
    // The order decides results: a later file's definition replaces an earlier one of the same
    // name, and weapons with equal indices keep their reading order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void unloadWeapons()
{
    weaponPacks.Destroy();
    // Records in the registry point into the kinds' definitions, so they go before those are
    // freed. No pointer to a weapon record or definition may be kept across this call.
    actionRegistry.clear();
    clearWeaponCatalogue();
    for (const PartKindRow& row : partKindTable)
        if (row.freeDefinitions)
            row.freeDefinitions();
}

void loadWeapons()
{
    unloadWeapons();
    // It needs a name: an unnamed object would be destroyed at the end of this line instead of
    // lasting for the whole load.
    const FolderListingMemo sameFilesThroughout;
    // The listing found each file as it is named: no need to look for it again.
    const std::string folder = resolveDataPath("weapdata");
    // The length rule is applied to the name under "weapdata", not to the resolved path, so the
    // place where the game is installed does not change which names pass.
    for (const std::string& name : listWeaponFiles())
        if (fitsPathBuffer("weapdata\\" + name))
            readWeaponFile(folder + "/" + name);
    for (const PartKindRow& row : partKindTable)
        if (row.resolveActions)
            row.resolveActions();
    actionRegistry.clear();
}

// Adds one file to whatever is loaded. It neither frees the previous set nor joins trigger
// commands nor empties the registry; loadWeapons does all three.
void parseWeaponFile(const char* path)
{
    if (fitsPathBuffer(path))
        readWeaponFile(resolveDataPath(copyToPathBuffer(path)));
}

std::string readPackNameLine(const char* text, const char* file)
{
    BlockReader reader(text, file);
    return reader.restOfLine("the pack name");
}

// The text starts with the pack name on one line and the weapon count on the next; then come
// statements that each begin with a keyword. Reading stops at "DONE", at an empty word, at the end
// of the text or at a version that is too new.
void parseWeaponText(const char* text, const char* file)
{
    BlockReader reader(text, file);
    weaponPacks.Append();
    WeaponPack& pack = weaponPacks.current->element;
    reader.keep(pack.name, sizeof pack.name, reader.restOfLine("the pack name"), "the pack name");
    // A pack in the table starts at its own index, others at 0 until a WEAPON_INDEX: line. The
    // third weapon of "Vardune Sky Pack" thus gets 202 if no such line comes before it.
    const PackIndexRow* row = findPackIndexRow(pack.name);
    int32_t index = row ? row->firstWeaponIndex : 0;
    reader.nextLine();
    // This is the number the file states; the sections read below are not counted against it.
    pack.weaponCount = textToInt32(reader.restOfLine("the weapon count"));
    pack.firstWeaponIndex = index;

    UnreadKinds unread;
    while (!reader.atEnd())
    {
        const char* word = reader.word();
        if (!word[0] || std::strcmp(word, "DONE") == 0)
            break;
        // "PAUSE" takes no value, so the next word is read as a statement of its own.
        if (std::strcmp(word, "PAUSE") == 0)
            continue;
        PartKindRow* kindRow = findKindRow(word);
        const bool known = kindRow || std::strcmp(word, "VERSION:") == 0 ||
                           std::strcmp(word, "WEAPON_INDEX:") == 0 ||
                           std::strcmp(word, "WEAPON:") == 0;
        if (!known)
        {
            reader.restOfLine(nullptr); // an unknown statement: its line is read over
            continue;
        }
        // A copy, so the comparisons below do not depend on the reader's word after restOfLine has
        // read on. The longest keyword compared, "WEAPON_INDEX:", has 13 characters and fits.
        char keyword[16];
        std::strncpy(keyword, word, sizeof keyword - 1);
        keyword[sizeof keyword - 1] = '\0';
        const char* value = reader.restOfLine(keyword);
        if (kindRow)
            readKindSection(reader, *kindRow, value, unread);
        else if (std::strcmp(keyword, "WEAPON:") == 0)
        {
            readWeaponSection(reader, index, value);
            // At the top of the range further weapons share the last index, as adding one more
            // would overflow.
            if (index < INT32_MAX)
                ++index;
        }
        else if (std::strcmp(keyword, "WEAPON_INDEX:") == 0)
        {
            // Applies to the weapons that follow; those already read keep their index. With
            // several such lines the pack record keeps the last value.
            index = textToInt32(value);
            pack.firstWeaponIndex = index;
        }
        else if (textToReal(value) > kNewestFileVersion)
        {
            // Only "VERSION:" gets this far. A file asking for 2.0 has its pack renamed to "...
            // (v2.0 or higher required)" with a count of 0, and the rest is not read; sections
            // before this line stay loaded. The text is built apart because it starts with the
            // very name it replaces.
            const std::string marked =
                std::string(pack.name) + " (v" + value + " or higher required)";
            reader.keep(pack.name, sizeof pack.name, marked.c_str(), "the pack name");
            pack.weaponCount = 0;
            break;
        }
    }
    unread.log(file);
}
