// Data files by the names the game and its data files give them, and sorted folder listings.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The path of a data file named the Windows way ("Sfx\Boom.WAV"): separators turned to '/',
// then the exact name, else each component matched without regard to case. Empty, with a
// log line, for an absolute name or one with a ".." step: names from data files, packs and
// the network must never reach outside the game folder. A name that matches nothing comes
// back with its separators turned, so the open fails as for any missing file.
std::string resolveDataPath(std::string_view name);

// While one lives, each folder that a name must be matched in without regard to case is listed
// once, not once per name: for a batch of look-ups during which no file comes or goes (reading
// the weapon files, whose packs may name thousands of missing files in a large folder).
class FolderListingMemo
{
public:
    FolderListingMemo();
    ~FolderListingMemo();
    FolderListingMemo(const FolderListingMemo&) = delete;
    FolderListingMemo& operator=(const FolderListingMemo&) = delete;
};

// A folder's entries ("." and ".." included) whose names match `pattern` ("*" and "?"
// wildcards, letters in either case), sorted by their case-folded bytes, so that both
// computers of a network game see the same order.
struct DirectoryListing
{
    std::vector<std::string> names;
    size_t next = 0;
};

// Null when the folder cannot be listed. The folder is found like a data path, but may be
// absolute (the user folder's own folders).
DirectoryListing* openDirectory(const char* folder, const char* pattern = "*");
const char* readDirectory(DirectoryListing* listing); // null after the last entry
void closeDirectory(DirectoryListing* listing);

bool matchesPattern(std::string_view name, std::string_view pattern);
// A file name from its first dot on ("" without a dot): weapon and emitter files are picked by
// comparing it byte for byte, so "a.b.emi" and "x.EMI" are not emitter files.
std::string_view nameFromFirstDot(std::string_view name);
bool caseFoldedLess(const std::string& a, const std::string& b);

// Opens an existing file for reading, never waiting on a FIFO or device in its place: -1 when
// it is missing, and -1 with the line "%s is not a regular file" (and `notRegular` set, when
// given) when it is no plain file.
int openFileDescriptorForReading(const char* path, bool* notRegular = nullptr);
void closeFileDescriptor(int descriptor); // for a descriptor nothing took over
// The same as a stream; null in both cases.
FILE* openFileForReading(const char* path);

enum class FileText
{
    Missing,    // cannot be opened
    Unreadable, // not a regular file, empty (unless allowed), over the caller's cap (both
                // logged), or not read whole
    Read,
};

// A whole file as text: its bytes and one terminating 0 after them. Each caller sets the
// largest file it can mean (`maxBytes`): reading a larger one whole could exhaust memory. The
// refusal of a larger file is logged as "PATH is too large to be KIND (N bytes); CONSEQUENCE".
FileText readWholeFile(const char* path, std::vector<char>& text, long maxBytes,
                       bool emptyIsText = false, const char* kind = "a settings file",
                       const char* consequence = "the defaults stay");

// The full path of the running program, empty when the system cannot tell.
const std::string& programFilePath();
