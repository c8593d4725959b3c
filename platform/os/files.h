// Files and folders as the game needs them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace os {

bool makeDirectory(const std::string& path); // true when the folder exists afterwards
bool fileExists(const std::string& path);    // a regular file or a folder
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path); // after links: not a folder, device or pipe
// What a path names, links followed: a broken link, a missing path, a pipe, a socket or a
// device is Other, so a lister never opens (and blocks on) what is not a file.
enum class EntryKind
{
    File,
    Folder,
    Other,
};
EntryKind entryKind(const std::string& path);
// The entry itself, links not followed: a link of any kind is Other. `size` is a regular
// file's length in bytes (0 for anything else).
EntryKind entryKindNoFollow(const std::string& path, int64_t& size);
std::string environmentValue(const char* name); // empty when unset
// Every entry of a folder, "." and ".." included, in the file system's order; false when the
// folder cannot be listed.
bool listDirectory(const std::string& path, std::vector<std::string>& names);
std::string executablePath(); // empty when the system cannot tell

enum class OpenFault
{
    None,
    Missing,    // cannot be opened
    NotRegular, // a folder, FIFO, device or socket
};

// A descriptor (for fdopen or gzdopen) of an existing regular file opened for reading, or -1
// and the fault. The open never waits: a FIFO in a file's place would block it until a writer
// came.
int openRegularFileForReading(const std::string& path, OpenFault& fault);
// The same, but a link in the path's last place is refused (Missing) rather than followed.
int openRegularFileNoFollow(const std::string& path, OpenFault& fault);
void closeDescriptor(int descriptor);

// A file made for writing only when nothing of that name exists (a link there is never
// followed); null when it cannot be made.
FILE* createNewFile(const std::string& path);
// A folder made now: false when it cannot be made or something of that name exists.
bool createNewDirectory(const std::string& path);
// Moves `from` over `to` in one step, as rename does; false when it did not happen.
bool renamePath(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);      // a file or a link itself, never its target
bool removeDirectory(const std::string& path); // an empty folder only

// A new file made for writing under a name nobody else can have chosen: `prefix` and six
// random characters, created only when nothing of that name exists (a link planted there is
// never followed). Null when none can be made; `name` receives the name.
FILE* createUniqueFile(const std::string& prefix, std::string& name);

// The log file for appending, never through a link; emptied first when `empty` is set. Null
// when it cannot be opened or is not a regular file.
FILE* openLogFile(const std::string& path, bool empty);

} // namespace os
