/*
 * Wraps the POSIX file calls so that failures come back as false, null, -1 or an empty value
 * instead of exceptions. Openers that need a regular file open first and then check the descriptor
 * itself, so the answer holds for the very file that will be used. Creators insist on a new name
 * and never follow a link in its last component. Returned descriptors and FILE pointers belong to
 * the caller.
 */
#include "platform/os/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

bool makeDirectory(const std::string& path)
{
    // An existing entry counts as success only if it is a directory; a plain file of that name
    // gives false.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return isDirectory(path);
    return false;
}

bool fileExists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    return entryKind(path) == EntryKind::File;
}

EntryKind entryKind(const std::string& path)
{
    struct stat info
    {
    };
    // stat follows links, so a link to a file counts as File. A path that cannot be examined gives
    // Other, the same answer as for a device or pipe.
    if (stat(path.c_str(), &info) != 0)
        return EntryKind::Other;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

EntryKind entryKindNoFollow(const std::string& path, int64_t& size)
{
    size = 0;
    struct stat info
    {
    };
    // lstat looks at the link itself, so a symbolic link gives Other whatever it points to. The
    // size stays 0 for everything but a regular file.
    if (lstat(path.c_str(), &info) != 0)
        return EntryKind::Other;
    if (S_ISREG(info.st_mode))
    {
        size = int64_t(info.st_size);
        return EntryKind::File;
    }
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

std::string environmentValue(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

bool listDirectory(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    // An empty path means the current directory. The names come in the system's order and include
    // the "." and ".." entries, which a recursive caller must skip.
    DIR* folder = opendir(path.empty() ? "." : path.c_str());
    if (!folder)
        return false;
    while (const dirent* entry = readdir(folder))
        names.emplace_back(entry->d_name);
    closedir(folder);
    return true;
}

std::string executablePath()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return std::string(path, size_t(length));
}

namespace {

// Unlike the path version, this asks about an open descriptor, so a later rename or replacement of
// the path cannot change the answer.
bool isRegularFile(int descriptor)
{
    struct stat info
    {
    };
    return fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

// Reads and writes of a regular file wait as they always do; only the open must not.
void makeBlocking(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

int openRegularFile(const std::string& path, int extraFlags, OpenFault& fault)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before its type could
    // be checked.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (descriptor < 0)
    {
        // Every failed open is reported as Missing, including a denied permission or a link turned
        // down by O_NOFOLLOW.
        fault = OpenFault::Missing;
        return -1;
    }
    if (!isRegularFile(descriptor))
    {
        close(descriptor);
        fault = OpenFault::NotRegular;
        return -1;
    }
    makeBlocking(descriptor);
    fault = OpenFault::None;
    return descriptor;
}

} // namespace

int openRegularFileForReading(const std::string& path, OpenFault& fault)
{
    return openRegularFile(path, 0, fault);
}

int openRegularFileNoFollow(const std::string& path, OpenFault& fault)
{
    return openRegularFile(path, O_NOFOLLOW, fault);
}

void closeDescriptor(int descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
}

FILE* createUniqueFile(const std::string& prefix, std::string& name)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    // The bounds are inclusive. The array holds 62 characters and a terminator, so sizeof is 63
    // and the last index is 61; subtracting only 1 would let the terminator into names.
    std::uniform_int_distribution<int> letter(0, int(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[letter(pick)];
        // The permissions the user's umask gives any new file, as a plain create would.
        const int descriptor =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            // Only a name that is already taken is worth another try. Other errors, such as a
            // missing folder, would repeat for each name, so they end the loop.
            if (errno == EEXIST)
                continue;
            break;
        }
        // On success the FILE owns the descriptor, and name holds the path that was created. On
        // failure the descriptor is still ours, so it is closed and the empty file removed.
        if (FILE* file = fdopen(descriptor, "wb"))
            return file;
        close(descriptor);
        unlink(name.c_str());
        break;
    }
    name.clear();
    return nullptr;
}

FILE* createNewFile(const std::string& path)
{
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    FILE* file = fdopen(descriptor, "wb");
    if (!file)
    {
        close(descriptor);
        unlink(path.c_str());
    }
    return file;
}

bool createNewDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0;
}

bool renamePath(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool removeDirectory(const std::string& path)
{
    return rmdir(path.c_str()) == 0;
}

FILE* openLogFile(const std::string& path, bool empty)
{
    const int descriptor = open(
        path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    // Emptying waits until the type is known, which is why the open does not use O_TRUNC. If the
    // file cannot be emptied, the call fails rather than appending to old contents.
    if (!isRegularFile(descriptor) || (empty && ftruncate(descriptor, 0) != 0))
    {
        close(descriptor);
        return nullptr;
    }
    makeBlocking(descriptor);
    FILE* file = fdopen(descriptor, "a");
    if (!file)
        close(descriptor);
    return file;
}

} // namespace os
