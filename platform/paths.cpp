/*
 * Works out where the user's files live, turns backslashes in paths into slashes, reads
 * little-endian numbers and replaces files whole. userFilePath() goes through composeUserPath(),
 * which asks chooseUserFolder() for the folder and creates it when needed. The functions that
 * return a `const char*` each write to one static buffer of their own, so a result lasts only
 * until the next call of the same function.
 */
#include "platform/paths.h"

#include "platform/log.h"
#include "platform/os/files.h"
#include "platform/shell.h"

#include <cstring>

namespace {

char userPathBuffer[kPathBufferSize];
char normalisedPathBuffer[kPathBufferSize];
char longPathBuffer[kLongPathBufferSize];

bool isAbsolutePath(const char* path)
{
    return path && path[0] == '/';
}

// Creates `folder` and every folder above it that is missing.
void makeFolders(const std::string& folder)
{
    // The search starts at 1 to skip the root slash: "/a/b/c" makes "/a", then "/a/b", and the
    // call after the loop makes the whole path. Results aren't checked.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        os::makeDirectory(folder.substr(0, slash));
    os::makeDirectory(folder);
}

} // namespace

// An empty result means no folder prefix, so composeUserPath() leaves the name relative.
std::string chooseUserFolder(bool portable, const char* xdgDataHome, const char* home)
{
    if (portable)
        return {};
    if (isAbsolutePath(xdgDataHome)) // a relative XDG_DATA_HOME is invalid and ignored
        return std::string(xdgDataHome) + "/Vardune Plenar";
    if (isAbsolutePath(home))
        return std::string(home) + "/.local/share/Vardune Plenar";
    return {};
}

// A null `name` yields the folder itself. On false `out` is an empty string.
bool composeUserPath(const char* name, char (&out)[kPathBufferSize])
{
    out[0] = '\0';
    const std::string xdg = os::environmentValue("XDG_DATA_HOME");
    const std::string home = os::environmentValue("HOME");
    const std::string folder =
        chooseUserFolder(shellState.portable != 0, xdg.c_str(), home.c_str());

    std::string path = folder;
    if (name)
    {
        if (!path.empty())
            path += '/';
        path += name;
    }
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // A cut path could name another existing file, so a long one is refused whole.
    if (path.size() >= size_t(kPathBufferSize))
        return false;
    // Comes after the length check, so a refused path creates no folders.
    if (!folder.empty())
        makeFolders(folder);
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// Never returns null; a refused path comes back as an empty string.
const char* userFilePath(const char* name)
{
    if (!composeUserPath(name, userPathBuffer))
    {
        logMessage("userFilePath: path for \"%.64s\" too long, refused\n", name ? name : "");
        userPathBuffer[0] = '\0';
    }
    return userPathBuffer;
}

const char* normalisePath(const char* path)
{
    normalisedPathBuffer[0] = '\0';
    const size_t length = path ? strlen(path) : 0;
    if (length >= size_t(kPathBufferSize))
    {
        logMessage("normalisePath: path \"%.64s...\" too long, refused\n", path);
        return normalisedPathBuffer;
    }
    for (size_t i = 0; i < length; ++i)
        normalisedPathBuffer[i] = path[i] == '\\' ? '/' : path[i];
    normalisedPathBuffer[length] = '\0';
    return normalisedPathBuffer;
}

// Text too long for the buffer is cut, not refused; the cleared last byte keeps it terminated.
const char* copyToPathBuffer(const char* text)
{
    memset(longPathBuffer, 0, sizeof longPathBuffer);
    if (text)
        strncpy(longPathBuffer, text, sizeof longPathBuffer - 1);
    return longPathBuffer;
}

// Bytes missing at the end of the file count as 0.
uint16_t readLE16(FILE* file)
{
    uint8_t bytes[2] = {0, 0};
    fread(bytes, 1, 2, file);
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

// Built byte by byte, so the host's byte order doesn't matter: 78 56 34 12 reads as 0x12345678.
uint32_t readLE32(FILE* file)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    fread(bytes, 1, 4, file);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The text goes to a temporary file beside the target, which then takes its name, so a failed
// write leaves the old contents in place.
bool replaceFileContents(const char* path, const std::string& text)
{
    if (!path || !path[0])
        return false;
    // A name of its own for every write: a fixed one could be a planted link, or the
    // temporary of another copy of the game saving at the same time.
    std::string temporary;
    FILE* file = os::createUniqueFile(std::string(path) + ".tmp", temporary);
    if (!file)
        return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write.
    const bool closed = fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
