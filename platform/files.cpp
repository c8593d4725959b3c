/*
 * Turns loosely written file names into paths that exist on a case-sensitive disk, lists folders
 * in a fixed order and reads whole files into memory. Names from game data pass through
 * resolveDataPath, which refuses those leaving the game folder before findPath looks at the disk.
 * openDirectory uses findPath directly and so accepts absolute folders. Opening does not resolve
 * names: the open functions take the path as given, so a caller resolves first. Folder listings
 * are shared through memoListings while at least one FolderListingMemo lives.
 */
#include "platform/files.h"

#include "platform/log.h"
#include "platform/os/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

namespace {

char fold(char c)
{
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; the cast keeps it in range.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

std::string withForwardSlashes(std::string_view name)
{
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool hasParentStep(const std::string& path)
{
    // Compares whole components, so "a/../b" is caught while "a..b" passes. Only '/' separates
    // here, so backslashes must have been turned before the call.
    size_t start = 0;
    // The limit includes the size itself: after a trailing '/' one empty component is still
    // examined, and then start passes the end.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The listings kept while a FolderListingMemo lives (a folder that cannot be listed too).
int memoUsers = 0;
// A map keeps its elements in place when others are added, so a pointer from folderEntries stays
// valid until the last memo goes.
std::map<std::string, std::optional<std::vector<std::string>>> memoListings;

// The folder's entries, or null when it cannot be listed; `scratch` holds them when no memo
// keeps them.
const std::vector<std::string>* folderEntries(const std::string& folder,
                                              std::vector<std::string>& scratch)
{
    if (memoUsers == 0)
        return os::listDirectory(folder, scratch) ? &scratch : nullptr;
    auto found = memoListings.find(folder);
    if (found == memoListings.end())
    {
        std::vector<std::string> names;
        std::optional<std::vector<std::string>> listing;
        if (os::listDirectory(folder, names))
            listing = std::move(names);
        found = memoListings.emplace(folder, std::move(listing)).first;
    }
    return found->second ? &*found->second : nullptr;
}

// Walks the path component by component, taking the exact name where it exists and else the
// first entry (in sorted order) that matches without regard to case. Components past the
// first one that matches nothing are kept as written.
std::string matchEachComponentIgnoringCase(const std::string& path)
{
    // With "sfx/boom.wav" on disk, "Sfx/Boom.WAV" first becomes "sfx/" from the listing of ".";
    // the second component is then sought in "sfx/" and gives "sfx/boom.wav". Each step builds on
    // the corrected part, not on the name as written.
    std::string result;
    size_t start = 0;
    if (!path.empty() && path[0] == '/')
    {
        result.push_back('/');
        start = 1;
    }
    bool found = true;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        const bool last = end == std::string::npos;
        if (last)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        std::string chosen = component;
        const std::string candidate = result + component;
        // Once a component matches nothing, found stays false and the rest is appended without
        // touching the disk. Empty components, from doubled or trailing slashes, and "." are
        // copied as they are.
        if (found && !component.empty() && component != "." && !os::fileExists(candidate))
        {
            std::vector<std::string> scratch;
            found = false;
            // The first match in sorted order is the least match: one pass, no sort.
            if (const auto* names = folderEntries(result.empty() ? "." : result, scratch))
                for (const std::string& entry : *names)
                    if (equalIgnoringCase(entry, component) &&
                        (!found || caseFoldedLess(entry, chosen)))
                    {
                        // Until the first match, chosen still holds the wanted component, which is
                        // why it is compared by order only once found is true.
                        chosen = entry;
                        found = true;
                    }
        }
        result += chosen;
        if (last)
            break;
        result += '/';
        start = end + 1;
    }
    return result;
}

std::string findPath(const std::string& path)
{
    if (path.empty() || os::fileExists(path))
        return path; // the usual case costs one look-up
    return matchEachComponentIgnoringCase(path);
}

} // namespace

FolderListingMemo::FolderListingMemo()
{
    ++memoUsers;
}

FolderListingMemo::~FolderListingMemo()
{
    // Counting the users lets memos nest: the listings go with the last one, and a later memo
    // reads the folders afresh.
    if (--memoUsers == 0)
        memoListings.clear();
}

bool caseFoldedLess(const std::string& a, const std::string& b)
{
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i)
    {
        // Compared as unsigned bytes, so the order does not depend on whether char is signed on
        // the platform.
        const unsigned char x = static_cast<unsigned char>(fold(a[i]));
        const unsigned char y = static_cast<unsigned char>(fold(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // "Boom" and "boom" fold to the same text, and here 'B' (66) puts "Boom" before 'b' (98).
    return a < b; // names that differ only in case still come in one fixed order
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    // Iterative wildcard match: on a mismatch, let the last '*' take one more character.
    size_t n = 0;
    // With "a.b.emi" and "*.emi", the star first takes nothing, then "a", then "a." and at last
    // "a.b", after which ".emi" matches to the end. Only the latest star is remembered, since
    // giving an earlier one more characters could not help.
    size_t p = 0;
    size_t starPattern = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n])))
        {
            ++n;
            ++p;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            starPattern = p++;
            starName = n;
        }
        else if (starPattern != std::string_view::npos)
        {
            p = starPattern + 1;
            n = ++starName;
        }
        else
            return false;
    }
    // The name is used up, so what remains of the pattern may only be stars, each matching
    // nothing: "boom" fits "boom*" but not "boom?".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string resolveDataPath(std::string_view name)
{
    // Separators are turned before both checks, so that "\x" and "..\x" are refused just like "/x"
    // and "../x".
    const std::string path = withForwardSlashes(name);
    if (!path.empty() && path[0] == '/')
    {
        logMessage("resolveDataPath: absolute name \"%.64s\" refused\n", path.c_str());
        return {};
    }
    if (hasParentStep(path))
    {
        logMessage("resolveDataPath: name \"%.64s\" leaves the game folder, refused\n",
                   path.c_str());
        return {};
    }
    return findPath(path);
}

DirectoryListing* openDirectory(const char* folder, const char* pattern)
{
    std::string path = findPath(withForwardSlashes(folder ? folder : ""));
    // Trailing slashes are dropped, but a lone "/" is kept because it names the root.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::vector<std::string> names;
    if (!os::listDirectory(path.empty() ? "." : path, names))
        return nullptr;
    // From here the result is not null, even if no entry matches; the caller owns it and hands it
    // to closeDirectory.
    auto* listing = new DirectoryListing;
    const std::string_view wanted = pattern ? pattern : "*";
    for (std::string& entry : names)
        if (matchesPattern(entry, wanted))
            listing->names.push_back(std::move(entry));
    std::sort(listing->names.begin(), listing->names.end(), caseFoldedLess);
    return listing;
}

const char* readDirectory(DirectoryListing* listing)
{
    if (!listing || listing->next >= listing->names.size())
        return nullptr;
    // The pointer refers to a string inside the listing and is valid until closeDirectory.
    return listing->names[listing->next++].c_str();
}

void closeDirectory(DirectoryListing* listing)
{
    delete listing;
}

std::string_view nameFromFirstDot(std::string_view name)
{
    const size_t dot = name.find('.');
    // The result is a view into the caller's characters and must not outlive them. The test is
    // needed because substr throws for npos.
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

const std::string& programFilePath()
{
    // The system is asked on the first call only; later calls return the same string.
    static const std::string path = os::executablePath();
    return path;
}

namespace {

int openDescriptor(const char* path, os::OpenFault& fault)
{
    // Set before the early return, because callers read the fault even when no path was given.
    fault = os::OpenFault::Missing;
    if (!path || !path[0])
        return -1;
    const int descriptor = os::openRegularFileForReading(path, fault);
    if (fault == os::OpenFault::NotRegular)
        logMessage("%s is not a regular file\n", path);
    return descriptor;
}

FILE* openStream(const char* path, os::OpenFault& fault)
{
    const int descriptor = openDescriptor(path, fault);
    if (descriptor < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes both; only when fdopen fails
    // must it be closed here.
    FILE* file = fdopen(descriptor, "rb");
    if (!file)
    {
        os::closeDescriptor(descriptor);
        fault = os::OpenFault::Missing;
    }
    return file;
}

} // namespace

int openFileDescriptorForReading(const char* path, bool* notRegular)
{
    os::OpenFault fault;
    const int descriptor = openDescriptor(path, fault);
    // Written on every call, so a flag left over from an earlier file is reset.
    if (notRegular)
        *notRegular = fault == os::OpenFault::NotRegular;
    return descriptor;
}

void closeFileDescriptor(int descriptor)
{
    os::closeDescriptor(descriptor);
}

FILE* openFileForReading(const char* path)
{
    os::OpenFault fault;
    return openStream(path, fault);
}

FileText readWholeFile(const char* path, std::vector<char>& text, long maxBytes, bool emptyIsText,
                       const char* kind, const char* consequence)
{
    os::OpenFault fault;
    FILE* file = openStream(path, fault);
    if (!file)
        return fault == os::OpenFault::NotRegular ? FileText::Unreadable : FileText::Missing;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    // A stream that cannot be measured or rewound counts as unreadable, as does an empty file
    // unless the caller allows it.
    if (length < 0 || (length == 0 && !emptyIsText) || fseek(file, 0, SEEK_SET) != 0)
    {
        fclose(file);
        return FileText::Unreadable;
    }
    // Checked before memory is taken; a file of exactly maxBytes is still accepted.
    if (length > maxBytes)
    {
        logMessage("%s is too large to be %s (%ld bytes); %s\n", path, kind, length, consequence);
        fclose(file);
        return FileText::Unreadable;
    }
    // Five bytes give a vector of six, whose last element stays 0 as the terminator. Earlier
    // failures leave `text` as it was, but after a short read it holds the partial content, so
    // callers must go by the result.
    text.assign(size_t(length) + 1, '\0');
    const bool whole = fread(text.data(), 1, size_t(length), file) == size_t(length);
    fclose(file);
    return whole ? FileText::Read : FileText::Unreadable;
}
