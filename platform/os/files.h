// Files and folders as the game needs them.
#pragma once
#include <string>
#include <vector>

namespace os {

bool makeDirectory(const std::string& path); // true when the folder exists afterwards
bool fileExists(const std::string& path);    // a regular file or a folder
bool isDirectory(const std::string& path);
// What a path names, links followed: a broken link, a missing path, a pipe, a socket or a
// device is Other, so a lister never opens (and blocks on) what is not a file.
enum class EntryKind
{
    File,
    Folder,
    Other,
};
EntryKind entryKind(const std::string& path);
std::string environmentValue(const char* name); // empty when unset
// Every entry of a folder, "." and ".." included, in the file system's order; false when the
// folder cannot be listed.
bool listDirectory(const std::string& path, std::vector<std::string>& names);
std::string executablePath(); // empty when the system cannot tell

} // namespace os
