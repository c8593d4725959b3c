#include "platform/os/files.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace os {

bool makeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
    {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string environmentValue(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

}  // namespace os
