/*
 * Formats each log line once, appends it to the local file and, on a client with the network up,
 * cuts it into "41: " messages for the host. The host's message handler appends those pieces to a
 * second file, which a "42" message starts afresh. The comparison reads both files from one shared
 * offset, so they must hold the same bytes in the same order. Opening comes first: until then
 * lines are dropped, neither stored nor sent.
 */
#include "src/battle/synclog.h"

#include "platform/paths.h"
#include "src/settings/gameconfig.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

int isHost = 0;
NetAddress hostAddress;
int networkStarted = 0;
int32_t syncStepCounter = 0;
int remoteLogOpen = 0;

namespace {

FILE* localLog = nullptr;
FILE* remoteLog = nullptr;
int localLogOpen = 0;
long comparedOffset = 0;
int32_t comparedLines = 0;

constexpr size_t kCompareChunk = 1024;

// The old handle is closed before the name is opened again, since "w+b" empties the file. Null
// comes back when the open fails, so callers test it.
FILE* recreate(FILE* file, const char* name)
{
    if (file)
        fclose(file);
    return fopen(userFilePath(name), "w+b");
}

// Both computers must print "%f" alike, whatever locale the process runs in.
std::string formatInCLocale(const char* format, va_list values)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);
    va_list again;
    // vsnprintf uses up its list: the first call only measures, and the second needs this copy to
    // write.
    va_copy(again, values);
    std::string line;
    const int length = vsnprintf(nullptr, 0, format, values);
    if (length > 0)
    {
        line.resize(size_t(length));
        vsnprintf(line.data(), size_t(length) + 1, format, again);
    }
    va_end(again);
    uselocale(previous);
    return line;
}

bool sendsToHost()
{
    return !isHost && networkStarted;
}

// `length` leaves out the zero added here, while message.length counts it. The text and its zero
// must fit message.text.
void sendToHost(const char* text, int32_t length)
{
    NetMessage message;
    message.address = hostAddress.address;
    message.port = hostAddress.port;
    std::memcpy(message.text, text, size_t(length));
    message.text[length] = '\0';
    message.length = length + 1;
    sendNetMessage(message, 1);
}

// The whole line reaches the host: a cut line would read as a desync there.
void sendLineToHost(const std::string& line)
{
    // A line of two full pieces and 10 bytes makes three messages, the last with 10 bytes; an
    // empty line makes none.
    for (size_t start = 0; start < line.size(); start += kSyncLinePieceBytes)
    {
        const size_t piece = std::min(line.size() - start, size_t(kSyncLinePieceBytes));
        char text[kNetMessageText];
        std::memcpy(text, "41: ", 4);
        std::memcpy(text + 4, line.data() + start, piece);
        sendToHost(text, int32_t(4 + piece));
        pollNetMessages();
    }
}

// Flushes, so that the size covers every written byte, and leaves the position at the end.
long fileEnd(FILE* file)
{
    fflush(file);
    fseek(file, 0, SEEK_END);
    return ftell(file);
}

} // namespace

bool syncLogOpen()
{
    return localLogOpen != 0;
}

void openSyncLogs()
{
    if (localLog)
    {
        fclose(localLog);
        localLog = nullptr;
    }
    localLogOpen = 0;
    if (remoteLog)
        remoteLog = recreate(remoteLog, "synclog-remote.txt");
    localLog = recreate(nullptr, "synclog.txt");
    localLogOpen = localLog ? 1 : 0;
    comparedOffset = 0;
    if (sendsToHost())
        sendToHost("42", 2);
}

void writeSyncLog(const char* format, ...)
{
    if (!localLogOpen)
        return;
    va_list values;
    va_start(values, format);
    const std::string line = formatInCLocale(format, values);
    va_end(values);
    fwrite(line.data(), 1, line.size(), localLog);
    fflush(localLog);
    if (sendsToHost())
        sendLineToHost(line);
}

int32_t compareSyncLogs()
{
    if (!gameConfig.autoCheckSyncLog)
        return -1;
    // Opening resets only the offset, so a zero offset is what restarts the line count here.
    if (comparedOffset == 0)
        comparedLines = 0;
    if (!localLogOpen || !remoteLogOpen || !localLog || !remoteLog)
        return -1;
    const long localEnd = fileEnd(localLog);
    const long remoteEnd = fileEnd(remoteLog);
    fseek(localLog, comparedOffset, SEEK_SET);
    fseek(remoteLog, comparedOffset, SEEK_SET);
    int32_t result = -1;
    char local[kCompareChunk];
    char remote[kCompareChunk];
    for (;;)
    {
        const size_t localCount = fread(local, 1, sizeof local, localLog);
        const size_t remoteCount = fread(remote, 1, sizeof remote, remoteLog);
        const size_t common = std::min(localCount, remoteCount);
        for (size_t i = 0; i < common; ++i)
        {
            if (local[i] == '\n')
                ++comparedLines;
            if (local[i] != remote[i] && result == -1)
                result = comparedLines + 1;
        }
        if (localCount != sizeof local || remoteCount != sizeof remote)
            break;
    }
    // The next write must append, and a stream opened for update needs a seek between reading and
    // writing.
    fseek(localLog, 0, SEEK_END);
    fseek(remoteLog, 0, SEEK_END);
    // The longer file's extra tail is not reported now: the next call starts at the shorter end
    // and compares it then.
    comparedOffset = std::min(localEnd, remoteEnd);
    return result;
}

void flushSyncLogs()
{
    if (localLog)
        fflush(localLog);
    if (remoteLog)
        fflush(remoteLog);
}

void closeSyncLogs()
{
    if (localLog)
        fclose(localLog);
    if (remoteLog)
        fclose(remoteLog);
    localLog = remoteLog = nullptr;
    localLogOpen = remoteLogOpen = 0;
    comparedOffset = 0;
    comparedLines = 0;
}

bool handleSyncMessage(const NetMessage& message)
{
    // Only the received text counts (the length holds its zero too), whatever the buffer holds
    // beyond it.
    const size_t received =
        message.length > 1 ? std::min(size_t(message.length - 1), sizeof message.text) : 0;
    const size_t length = strnlen(message.text, received);
    if (length >= 3 && std::strncmp(message.text, "41:", 3) == 0)
    {
        // The text goes in as it stands: never a format.
        if (remoteLogOpen && remoteLog && length > 4)
        {
            fwrite(message.text + 4, 1, length - 4, remoteLog);
            fflush(remoteLog);
        }
        return true;
    }
    if (length == 2 && std::strncmp(message.text, "42", 2) == 0)
    {
        // With the option off the message still counts as taken, but no remote file is opened.
        if (gameConfig.syncLogTxt)
        {
            remoteLog = recreate(remoteLog, "synclog-remote.txt");
            remoteLogOpen = remoteLog ? 1 : 0;
        }
        return true;
    }
    return false;
}
