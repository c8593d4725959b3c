/*
 * Builds outgoing texts and reads received ones without trusting their length field or a
 * terminating zero. Every reader takes its end from messageTextLength, so an offset beyond the
 * text yields 0 or an empty string instead of stray bytes.
 */
#include "src/screens/netmessages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

int sendNetText(const NetAddress& to, int channel, const char* format, ...)
{
    NetMessage message;
    message.address = to.address;
    message.port = to.port;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message.text, size_t(kMaxMessageText) + 1, format, arguments);
    va_end(arguments);
    // The length counts the terminating zero: "31 5" is sent with length 5.
    message.length = int32_t(std::strlen(message.text)) + 1;
    return sendNetMessage(message, channel);
}

size_t messageTextLength(const NetMessage& message)
{
    // A negative length is clamped to 0 before the cast, which would otherwise turn it into a huge
    // size.
    const size_t limit =
        std::min(sizeof message.text, size_t(std::clamp(message.length, 0, kNetMessageText)));
    return strnlen(message.text, limit);
}

bool messageStartsWith(const NetMessage& message, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // The length test comes first, so memcmp stays within the received text.
    return messageTextLength(message) >= length && std::memcmp(message.text, prefix, length) == 0;
}

bool messageIs(const NetMessage& message, const char* whole)
{
    return messageTextLength(message) == std::strlen(whole) && messageStartsWith(message, whole);
}

int32_t messageNumberAt(const NetMessage& message, size_t offset)
{
    const size_t end = messageTextLength(message);
    size_t at = offset;
    while (at < end && (message.text[at] == ' ' || message.text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < end && (message.text[at] == '-' || message.text[at] == '+'))
        negative = message.text[at++] == '-';
    int64_t value = 0;
    // One above the int32 maximum, so that "-2147483648" keeps its value while "2147483648" is
    // clamped to 2147483647. Holding the value here at each digit also keeps a long run of digits
    // from overflowing int64.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; at < end && message.text[at] >= '0' && message.text[at] <= '9'; ++at)
        value = std::min(limit, value * 10 + (message.text[at] - '0'));
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

void messageTextAt(const NetMessage& message, size_t offset, char* out, size_t size)
{
    if (size == 0)
        return;
    const size_t end = messageTextLength(message);
    // One byte of `out` is kept for the zero: size 4 takes at most 3 characters.
    const size_t count = offset < end ? std::min(end - offset, size - 1) : 0;
    if (count > 0)
        std::memcpy(out, message.text + offset, count);
    out[count] = 0;
}
