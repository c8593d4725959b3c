// Files and folders as the game needs them.
#pragma once
#include <string>

namespace os {

bool makeDirectory(const std::string& path);   // true when the folder exists afterwards
bool fileExists(const std::string& path);      // a regular file or a folder
std::string environmentValue(const char* name);  // empty when unset

}  // namespace os
