// Files and folders as the game needs them.
#pragma once
#include <string>
#include <vector>

namespace os {

bool makeDirectory(const std::string& path); // true when the folder exists afterwards
bool fileExists(const std::string& path);    // a regular file or a folder
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);    // after links: not a folder, device or pipe
std::string environmentValue(const char* name); // empty when unset
// Every entry of a folder, "." and ".." included, in the file system's order; false when the
// folder cannot be listed.
bool listDirectory(const std::string& path, std::vector<std::string>& names);
std::string executablePath(); // empty when the system cannot tell

} // namespace os
