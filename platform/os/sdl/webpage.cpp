#include "platform/os/window.h"

#include <spawn.h>

extern char** environ;

namespace os {

bool openWebPage(const char* address)
{
    if (!address || !address[0])
        return false;
    // Started, not waited for: the game ends after this frame and the opener outlives it.
    char opener[] = "xdg-open";
    char* arguments[] = {opener, const_cast<char*>(address), nullptr};
    pid_t child = 0;
    return posix_spawnp(&child, opener, nullptr, nullptr, arguments, environ) == 0;
}

} // namespace os
