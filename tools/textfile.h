// The one reader of our content sources: the whole file as it is on disk.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

// False when the file cannot be opened.
inline bool readTextFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}
