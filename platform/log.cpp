#include "platform/log.h"

#include "platform/os/files.h"
#include "platform/paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The log file this run has emptied: each log file holds only the run that writes to it.
char logTruncated[kPathBufferSize] = "";
constexpr int kLogLineBuffer = 1000;
} // namespace

void logMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logMessageV(format, args);
    va_end(args);
}

void logMessageV(const char* format, va_list args)
{
    char line[kLogLineBuffer];
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(line, sizeof line, format, args);
    if (length < 0)
    {
        va_end(again);
        return;
    }

    // The file gets the whole text even when it is longer than the line buffer.
    std::vector<char> whole;
    const char* text = line;
    if (length >= kLogLineBuffer)
    {
        whole.resize(size_t(length) + 1);
        vsnprintf(whole.data(), whole.size(), format, again);
        text = whole.data();
    }
    va_end(again);

    // A log path that does not fit goes nowhere but standard error: reporting it through the
    // log would come straight back here.
    char path[kPathBufferSize];
    if (composeUserPath("log.txt", path))
    {
        // A link or a FIFO in the log's place is neither followed nor waited on: the line
        // then goes to standard error only.
        const bool first = strcmp(logTruncated, path) != 0;
        if (first)
            memcpy(logTruncated, path, sizeof logTruncated);
        if (FILE* file = os::openLogFile(path, first))
        {
            fputs(text, file);
            fclose(file);
        }
    }
    fputs(line, stderr);
}
