#include "src/screens/packinstaller.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/os/files.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "src/battle/weaponfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

LinkedList<InstalledPack> installedPacks;
std::string packInstallMessage;

namespace {

// Our own names in "weapdata": a leading '.' keeps every loader away from them.
constexpr const char* kTemporaryPrefix = ".packfile-";
constexpr const char* kStagingPrefix = ".packstaging-";

struct PackFile
{
    std::string name;
    int64_t size = 0;
};

// What one install folder holds, as its listing showed it.
struct PackContents
{
    std::string subFolder;
    std::string emitterFile;
    std::string weaponFile;
    std::vector<PackFile> soundFiles; // the sub-folder's files
    int64_t weaponSize = 0;
    int64_t emitterSize = 0;
};

// A name for a log line: at most 64 characters, control bytes shown as '?'.
std::string loggedName(const std::string& name)
{
    std::string shown = name.substr(0, 64);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    return name.size() > 64 ? shown + "..." : shown;
}

std::string quoted(const std::string& name)
{
    return "\"" + loggedName(name) + "\"";
}

// A backslash is a separator once paths are normalised, and control bytes have no place in
// a file name: either could carry a pack's file outside its folder or into a log line.
bool isSafeName(const std::string& name)
{
    for (const char c : name)
        if (c == '\\' || static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

bool fitsPath(const std::string& path)
{
    return path.size() < size_t(kPathBufferSize);
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// A regular file's bytes, read without following a link; nothing when it cannot be read or is
// longer than `maxBytes`.
std::optional<std::vector<char>> readPackBytes(const std::string& path, int64_t maxBytes)
{
    os::OpenFault fault = os::OpenFault::None;
    const int descriptor = os::openRegularFileNoFollow(path, fault);
    if (descriptor < 0)
        return std::nullopt;
    FILE* file = fdopen(descriptor, "rb");
    if (!file)
    {
        os::closeDescriptor(descriptor);
        return std::nullopt;
    }
    std::vector<char> bytes;
    char block[65536];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof block, file)) > 0 && int64_t(bytes.size()) <= maxBytes)
        bytes.insert(bytes.end(), block, block + got);
    const bool whole = !ferror(file) && int64_t(bytes.size()) <= maxBytes;
    fclose(file);
    if (!whole)
        return std::nullopt;
    return bytes;
}

// The bytes of an open source into `destination`, which is closed either way.
bool copyInto(const std::string& source, FILE* destination, int64_t maxBytes)
{
    os::OpenFault fault = os::OpenFault::None;
    const int descriptor = os::openRegularFileNoFollow(source, fault);
    FILE* in = descriptor < 0 ? nullptr : fdopen(descriptor, "rb");
    if (!in)
    {
        os::closeDescriptor(descriptor);
        fclose(destination);
        return false;
    }
    char block[65536];
    int64_t copied = 0;
    bool good = true;
    size_t got = 0;
    while (good && (got = fread(block, 1, sizeof block, in)) > 0)
    {
        copied += int64_t(got);
        // The size was checked before; a file that grew since is held to the bound all the same.
        good = copied <= maxBytes && fwrite(block, 1, got, destination) == got;
    }
    good = good && !ferror(in);
    fclose(in);
    return fclose(destination) == 0 && good;
}

// Removes a staging folder and the files in it; its files are ours, so nothing is followed.
void removeStagingFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (os::listDirectory(folder, names))
        for (const std::string& name : names)
            if (name != "." && name != "..")
                os::removeFile(folder + "/" + name);
    os::removeDirectory(folder);
}

// What an interrupted install left: only names of our own making are touched.
void removeLeftovers()
{
    std::vector<std::string> names;
    if (!os::listDirectory("weapdata", names))
        return;
    for (const std::string& name : names)
    {
        const std::string path = "weapdata/" + name;
        int64_t size = 0;
        const os::EntryKind kind = os::entryKindNoFollow(path, size);
        if (startsWith(name, kTemporaryPrefix) && kind != os::EntryKind::Folder)
        {
            os::removeFile(path);
            logMessage("Removed %s, left by an interrupted pack install\n", quoted(name).c_str());
        }
        else if (startsWith(name, kStagingPrefix) && kind == os::EntryKind::Folder)
        {
            removeStagingFolder(path);
            logMessage("Removed %s, left by an interrupted pack install\n", quoted(name).c_str());
        }
    }
}

void refuse(const std::string& folder, const std::string& reason, int& refused)
{
    logMessage("Expansion %s is not installed: %s\n", loggedName(folder).c_str(), reason.c_str());
    ++refused;
}

// An entry of the pack with its kind and size, never opened; the reason for refusing the pack
// when its name is unsafe or it is neither a regular file nor a folder.
std::string examineEntry(const std::string& folder, const std::string& name, os::EntryKind& kind,
                         int64_t& size)
{
    if (!isSafeName(name))
        return "the name " + quoted(name) + " holds a backslash or a control character";
    kind = os::entryKindNoFollow(folder + "/" + name, size);
    if (kind == os::EntryKind::Other)
        return quoted(name) + " is a link or a special file";
    return {};
}

// The entries of the pack's "weapdata" in listing order, up to its weapon file. Empty when
// nothing stands in the pack's way, else the reason for refusing it.
std::string readPackListing(const std::string& source, PackContents& pack)
{
    DirectoryListing* listing = openDirectory(source.c_str(), "*");
    if (!listing)
        return {};
    std::string reason;
    while (const char* entry = readDirectory(listing))
    {
        const std::string name = entry;
        if (name == "." || name == "..")
            continue;
        int64_t size = 0;
        os::EntryKind kind = os::EntryKind::Other;
        reason = examineEntry(source, name, kind, size);
        if (!reason.empty())
            break;
        if (name[0] != '.' && kind == os::EntryKind::Folder)
            pack.subFolder = name;
        const std::string_view extension = nameFromFirstDot(name);
        const bool emitter = extension == ".emi" || extension == ".emit";
        const bool weapon = isWeaponFileName(name);
        if ((emitter || weapon) && kind != os::EntryKind::File)
        {
            reason = quoted(name) + " is not a regular file";
            break;
        }
        if (emitter)
        {
            pack.emitterFile = name;
            pack.emitterSize = size;
        }
        if (weapon)
        {
            pack.weaponFile = name;
            pack.weaponSize = size;
            break;
        }
    }
    closeDirectory(listing);
    return reason;
}

// The files of the pack's sub-folder; a folder in it is skipped, as it cannot be copied.
std::string readSubFolder(const std::string& folder, const std::string& target, PackContents& pack)
{
    DirectoryListing* listing = openDirectory(folder.c_str(), "*");
    if (!listing)
        return "its folder " + quoted(pack.subFolder) + " cannot be listed";
    std::string reason;
    while (const char* entry = readDirectory(listing))
    {
        const std::string name = entry;
        if (name[0] == '.')
            continue;
        int64_t size = 0;
        os::EntryKind kind = os::EntryKind::Other;
        reason = examineEntry(folder, name, kind, size);
        if (!reason.empty())
            break;
        if (kind == os::EntryKind::Folder)
        {
            logMessage("File Write Error: %s \n", loggedName(target + "/" + name).c_str());
            continue;
        }
        pack.soundFiles.push_back({name, size});
        if (pack.soundFiles.size() > size_t(kMaxPackFiles))
            break; // the bound check reports it
    }
    closeDirectory(listing);
    return reason;
}

// The bounds, checked before anything is copied.
std::string checkBounds(const std::string& source, const std::string& target,
                        const PackContents& pack)
{
    if (pack.weaponSize > kMaxWeaponFileBytes)
        return quoted(pack.weaponFile) + " is larger than a weapon file can be";
    int64_t total = pack.weaponSize + pack.emitterSize;
    const size_t files = 1 + (pack.emitterFile.empty() ? 0 : 1) + pack.soundFiles.size();
    if (files > size_t(kMaxPackFiles))
        return "it holds more than " + std::to_string(kMaxPackFiles) + " files";
    if (pack.emitterSize > kMaxPackFileBytes)
        return quoted(pack.emitterFile) + " is larger than 16 MiB";
    for (const PackFile& file : pack.soundFiles)
    {
        if (file.size > kMaxPackFileBytes)
            return quoted(file.name) + " is larger than 16 MiB";
        if (!fitsPath(source + "/" + pack.subFolder + "/" + file.name) ||
            !fitsPath(target + "/" + file.name))
            return "the path of " + quoted(file.name) + " is too long";
        total += file.size;
    }
    if (total > kMaxPackBytes)
        return "it is larger than 64 MiB";
    for (const std::string& name : {pack.weaponFile, pack.emitterFile})
        if (!fitsPath(source + "/" + name) || !fitsPath("weapdata/" + name))
            return "the path of " + quoted(name) + " is too long";
    return {};
}

// A name "weapdata" already holds, ignoring case as the data-path resolver does, refuses the
// pack unless the file there has the same bytes; `present` tells which need no copy.
std::string checkCollision(const std::string& source, const std::string& name, int64_t maxBytes,
                           bool& present)
{
    present = false;
    std::vector<std::string> names;
    os::listDirectory("weapdata", names);
    for (const std::string& existing : names)
    {
        if (!sameIgnoringCase(existing, name))
            continue;
        const auto ours = readPackBytes("weapdata/" + existing, maxBytes);
        const auto theirs = readPackBytes(source + "/" + name, maxBytes);
        if (!ours || !theirs || *ours != *theirs)
            return quoted(name) + " would replace " + quoted(existing) + " in weapdata";
        present = true;
    }
    return {};
}

// What one install made so far, undone when it cannot be finished.
struct InstallSteps
{
    std::vector<std::string> made; // files and the staging folder, removed on failure
    std::string staging;

    void undo()
    {
        for (const std::string& path : made)
            if (path == staging)
                removeStagingFolder(path);
            else
                os::removeFile(path);
    }
};

// A copy of a file of the pack under a temporary name beside its place in "weapdata".
bool copyToTemporary(const std::string& source, const std::string& destination, int64_t maxBytes,
                     InstallSteps& steps, std::string& temporary)
{
    FILE* file = os::createUniqueFile(std::string("weapdata/") + kTemporaryPrefix, temporary);
    if (!file)
    {
        logMessage("File Write Error: %s \n", loggedName(destination).c_str());
        return false;
    }
    steps.made.push_back(temporary);
    if (copyInto(source, file, maxBytes))
        return true;
    logMessage("File Write Error: %s \n", loggedName(destination).c_str());
    return false;
}

// Copies everything into temporaries and the staging folder, then moves the emitter file,
// the weapon file and the folder into place; on any failure removes what it made.
std::string copyPack(const std::string& source, const std::string& target,
                     const std::string& packName, const PackContents& pack, bool weaponPresent,
                     bool emitterPresent)
{
    InstallSteps steps;
    for (int attempt = 0; attempt < 100 && steps.staging.empty(); ++attempt)
    {
        const std::string candidate =
            "weapdata/" + std::string(kStagingPrefix) + std::to_string(attempt);
        if (os::createNewDirectory(candidate))
            steps.staging = candidate;
    }
    if (steps.staging.empty())
    {
        logMessage("Expansion %s is not installed, but we can't make %s \n",
                   loggedName(packName).c_str(), loggedName(target).c_str());
        return "its folder cannot be made";
    }
    steps.made.push_back(steps.staging);
    for (const PackFile& file : pack.soundFiles)
    {
        const std::string destination = steps.staging + "/" + file.name;
        if (copyPackFile((source + "/" + pack.subFolder + "/" + file.name).c_str(),
                         destination.c_str()) != 0)
        {
            logMessage("File Write Error: %s \n", loggedName(target + "/" + file.name).c_str());
            steps.undo();
            return "copying " + quoted(file.name) + " failed";
        }
    }
    std::string weaponTemporary, emitterTemporary;
    const std::string weaponPlace = "weapdata/" + pack.weaponFile;
    const std::string emitterPlace = "weapdata/" + pack.emitterFile;
    const bool copyWeapon = !weaponPresent;
    const bool copyEmitter = !pack.emitterFile.empty() && !emitterPresent;
    if ((copyWeapon && !copyToTemporary(source + "/" + pack.weaponFile, weaponPlace,
                                        kMaxWeaponFileBytes, steps, weaponTemporary)) ||
        (copyEmitter && !copyToTemporary(source + "/" + pack.emitterFile, emitterPlace,
                                         kMaxPackFileBytes, steps, emitterTemporary)))
    {
        steps.undo();
        return "a file could not be copied";
    }
    // The folder comes last: it is what marks the pack installed at every later start.
    const auto moveIntoPlace = [&steps](const std::string& from, const std::string& to)
    {
        if (!os::renamePath(from, to))
            return false;
        std::replace(steps.made.begin(), steps.made.end(), from, to);
        return true;
    };
    if ((copyEmitter && !moveIntoPlace(emitterTemporary, emitterPlace)) ||
        (copyWeapon && !moveIntoPlace(weaponTemporary, weaponPlace)) ||
        !os::renamePath(steps.staging, target))
    {
        logMessage("File Write Error: %s \n", loggedName(target).c_str());
        steps.undo();
        return "its files could not be moved into weapdata";
    }
    return {};
}

// The pack name, the weapon file's first line; empty when it cannot be read.
std::string readPackName(const std::string& path)
{
    auto bytes = readPackBytes(path, kMaxWeaponFileBytes);
    if (!bytes || bytes->empty())
        return {};
    descrambleFile(reinterpret_cast<uint8_t*>(bytes->data()), int32_t(bytes->size()));
    bytes->push_back('\0');
    return readPackNameLine(bytes->data(), path.c_str());
}

void rememberInstalled(const std::string& packName)
{
    installedPacks.InsertBeforeCurrent();
    char* stored = installedPacks.current->element.name;
    if (packName.size() >= size_t(kInstalledPackNameSize))
        logMessage("Pack name %s cut to %d characters\n", quoted(packName).c_str(),
                   kInstalledPackNameSize - 1);
    snprintf(stored, kInstalledPackNameSize, "%s", packName.c_str());
}

// Installs one install folder, or says why not; empty also when it counts as installed.
std::string installPack(const std::string& folder)
{
    if (!isSafeName(folder))
        return "its name holds a backslash or a control character";
    int64_t size = 0;
    if (os::entryKindNoFollow(folder, size) != os::EntryKind::Folder)
        return "it is not a folder";
    const std::string source = folder + "/weapdata";
    const os::EntryKind sourceKind = os::entryKindNoFollow(source, size);
    if (sourceKind == os::EntryKind::Other && os::fileExists(source))
        return "its weapdata is not a folder";
    PackContents pack;
    if (sourceKind == os::EntryKind::Folder)
        if (std::string reason = readPackListing(source, pack); !reason.empty())
            return reason;
    // Without a sub-folder the target is "weapdata" itself, which exists.
    const std::string target = "weapdata/" + pack.subFolder;
    if (pack.subFolder.empty() || os::entryKindNoFollow(target, size) == os::EntryKind::Folder)
    {
        return {};
    }
    if (pack.weaponFile.empty())
        return "it has no weapon file";
    if (!fitsPath(target) || !fitsPath(source + "/" + pack.subFolder))
        return "the path of " + quoted(pack.subFolder) + " is too long";
    if (std::string reason = readSubFolder(source + "/" + pack.subFolder, target, pack);
        !reason.empty())
        return reason;
    if (std::string reason = checkBounds(source, target, pack); !reason.empty())
        return reason;
    const std::string packName = readPackName(source + "/" + pack.weaponFile);
    if (packName.empty())
        return "its weapon file " + quoted(pack.weaponFile) + " has no pack name";
    if (pack.emitterFile.empty())
        logMessage("Expansion %s has no emitter file; its other files are installed\n",
                   loggedName(folder).c_str());
    bool weaponPresent = false, emitterPresent = false;
    if (std::string reason =
            checkCollision(source, pack.weaponFile, kMaxWeaponFileBytes, weaponPresent);
        !reason.empty())
        return reason;
    if (!pack.emitterFile.empty())
        if (std::string reason =
                checkCollision(source, pack.emitterFile, kMaxPackFileBytes, emitterPresent);
            !reason.empty())
            return reason;
    std::string reason = copyPack(source, target, packName, pack, weaponPresent, emitterPresent);
    if (!reason.empty())
        return reason;
    rememberInstalled(packName);
    return {};
}

} // namespace

int copyPackFile(const char* source, const char* destination, int64_t maxBytes)
{
    FILE* file = os::createNewFile(destination);
    if (!file)
        return -1;
    if (copyInto(source, file, maxBytes))
        return 0;
    os::removeFile(destination);
    return -1;
}

bool installWeaponPacks()
{
    installedPacks.Destroy();
    removeLeftovers();
    DirectoryListing* listing = openDirectory(".", "*");
    if (!listing)
        return false;
    int refused = 0;
    while (const char* entry = readDirectory(listing))
    {
        const std::string folder = entry;
        if (folder.find("Pack Install Folder") == std::string::npos)
            continue;
        const std::string reason = installPack(folder);
        if (!reason.empty())
            refuse(folder, reason, refused);
    }
    closeDirectory(listing);
    const int installed = installedPacks.Count();
    char line[kInstalledPackNameSize + 64];
    if (installed == 1)
        snprintf(line, sizeof line, "%s Pack Successfully Installed!",
                 installedPacks.head->element.name);
    else if (installed > 1)
        snprintf(line, sizeof line, "%i Expansion Packs Successfully Installed!", installed);
    else if (refused == 1)
        snprintf(line, sizeof line, "1 Expansion Pack Not Installed (see log.txt)");
    else if (refused > 1)
        snprintf(line, sizeof line, "%i Expansion Packs Not Installed (see log.txt)", refused);
    if (installed > 0 || refused > 0)
        packInstallMessage = line;
    installedPacks.Destroy();
    return installed > 0;
}
