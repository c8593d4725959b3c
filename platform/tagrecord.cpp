#include "platform/tagrecord.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Beyond this many attributes in one element the rest are read over: no file of the game
// comes near it, and a hostile one cannot make the array grow without end.
constexpr int32_t kMaxAttributes = 1 << 16;

const char kEmptyText[1] = "";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isCommentStart(const char* p)
{
    return (p[0] == '/' && p[1] == '/') || (p[0] == '\\' && p[1] == '\\');
}

const char* skipBlanks(const char* p)
{
    while (isBlank(*p))
        ++p;
    return p;
}

// Copies characters until `stop` says so or the text ends; keeps what fits in `field` and
// counts them all in `whole` (when given).
template <typename Stop>
const char* copyField(const char* p, char* field, size_t size, Stop stop, int32_t* whole = nullptr)
{
    size_t length = 0;
    int64_t count = 0;
    for (; *p && !stop(*p); ++p, ++count)
        if (length + 1 < size)
            field[length++] = *p;
    field[length] = '\0';
    if (whole)
        *whole = int32_t(std::min<int64_t>(count, INT32_MAX));
    return p;
}

// A slot for the next attribute, or null when the array cannot grow.
TagAttribute* nextAttribute(TagRecord& record)
{
    if (record.count == record.capacity)
    {
        if (record.capacity >= kMaxAttributes)
            return nullptr;
        const int32_t capacity = record.capacity == 0 ? 1 : record.capacity * 2;
        auto* grown = static_cast<TagAttribute*>(calloc(size_t(capacity), sizeof(TagAttribute)));
        if (!grown)
            return nullptr;
        if (record.attributes)
            memcpy(grown, record.attributes, size_t(record.count) * sizeof(TagAttribute));
        free(record.attributes);
        record.attributes = grown;
        record.capacity = capacity;
    }
    return &record.attributes[record.count++];
}

// Skips blanks and comments while the count is below the limit.
const char* skipBlanksAndComments(const char* p, int& count, int limit)
{
    while (count < limit && *p)
    {
        if (isCommentStart(p))
        {
            while (*p && *p != '\n' && *p != '\r')
            {
                ++p;
                ++count;
            }
            if (!*p)
                break;
        }
        else if (!isBlank(*p))
            break;
        ++p;
        ++count;
    }
    return p;
}

// Everything of the last element but the attribute array, which is kept for the next one.
void clearElement(TagRecord& record)
{
    record.count = 0;
    record.tagName[0] = '\0';
    record.contentStart = nullptr;
    record.contentLength = 0;
    record.closing = 0;
    record.selfClosing = 0;
}

// Copies token characters until `stop` says so, the text ends or the count reaches the limit;
// keeps what fits in `buffer`.
template <typename Stop>
const char* copyToken(const char* p, int& count, int limit, char* buffer, size_t size, Stop stop)
{
    size_t length = 0;
    for (; *p && !stop(p) && count < limit; ++p, ++count)
        if (length + 1 < size)
            buffer[length++] = *p;
    if (size > 0)
        buffer[length] = '\0';
    return p;
}

void trimTrailingBlanks(char* buffer)
{
    size_t length = strlen(buffer);
    while (length > 0 && buffer[length - 1] == ' ')
        buffer[--length] = '\0';
}

// The first attribute of that name: the first one wins when a name is repeated.
const TagAttribute* findAttribute(const TagRecord& record, const char* name)
{
    for (int32_t i = 0; i < record.count; ++i)
        if (strcmp(record.attributes[i].name, name) == 0)
            return &record.attributes[i];
    return nullptr;
}

} // namespace

const char* TagRecord::Parse(const char* text, TagRecord& record)
{
    clearElement(record);

    const char* p = text;
    while (*p && *p != '<')
        ++p;
    if (!*p)
        return p;
    p = skipBlanks(p + 1);
    p = copyField(p, record.tagName, sizeof record.tagName,
                  [](char c) { return isBlank(c) || c == '>'; });
    record.closing = record.tagName[0] == '/';
    p = skipBlanks(p);

    while (*p)
    {
        if (*p == '/')
        {
            record.selfClosing = 1;
            ++p;
            if (*p == '>')
                ++p;
            break;
        }
        if (*p == '>')
        {
            ++p;
            break;
        }
        TagAttribute spare; // takes an attribute that finds no slot, so it is still read over
        TagAttribute* attribute = nextAttribute(record);
        if (!attribute)
            attribute = &spare;
        p = copyField(p, attribute->name, sizeof attribute->name,
                      [](char c) { return isBlank(c) || c == '='; });
        p = skipBlanks(p);
        if (*p == '=')
            ++p;
        p = skipBlanks(p);
        if (*p == '"')
            ++p;
        p = copyField(
            p, attribute->value, sizeof attribute->value, [](char c) { return c == '"'; },
            &attribute->valueLength);
        if (*p == '"')
            ++p;
        p = skipBlanks(p);
    }

    if (!record.closing && !record.selfClosing)
    {
        record.contentStart = p;
        const char* end = p;
        while (*end && *end != '<')
            ++end;
        record.contentLength = int32_t(end - p);
        return end;
    }
    return p;
}

const char* TagRecord::FindValue(const TagRecord& record, const char* name)
{
    const TagAttribute* attribute = findAttribute(record, name);
    return attribute ? attribute->value : nullptr;
}

int32_t TagRecord::ValueLength(const TagRecord& record, const char* name)
{
    const TagAttribute* attribute = findAttribute(record, name);
    return attribute ? attribute->valueLength : -1;
}

int TagRecord::GetInt(const TagRecord& record, const char* name)
{
    const char* value = FindValue(record, name);
    return value ? textToInt32(value) : 0;
}

double TagRecord::GetFloat(const TagRecord& record, const char* name)
{
    const char* value = FindValue(record, name);
    return value ? textToReal(value) : 0.0;
}

int32_t textToInt32(const char* text)
{
    const char* p = skipBlanks(text);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (isdigit(static_cast<unsigned char>(*p)))
        ++p;
    int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits, p, magnitude);
    (void)end;
    if (error == std::errc::result_out_of_range || magnitude > int64_t(INT32_MAX) + 1)
        return negative ? INT32_MIN : INT32_MAX;
    const int64_t number = negative ? -magnitude : magnitude;
    return number > INT32_MAX ? INT32_MAX : int32_t(number);
}

double textToReal(const char* text)
{
    const char* p = skipBlanks(text);
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // Only the decimal form counts: "inf", "nan" and hexadecimal numbers read as 0.
    if (!isdigit(static_cast<unsigned char>(*p)) && *p != '.')
        return 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return 0.0;
    double number = 0.0;
    const auto [end, error] = std::from_chars(p, p + strlen(p), number);
    (void)end;
    if (error != std::errc() || !std::isfinite(number))
        return 0.0;
    return negative ? -number : number;
}

const char* TagRecord::GetString(const TagRecord& record, const char* name)
{
    const char* value = FindValue(record, name);
    return value ? value : kEmptyText;
}

void TagRecord::Free(TagRecord& record)
{
    clearElement(record);
    free(record.attributes);
    record.attributes = nullptr;
    record.capacity = 0;
}

const char* readToken(const char* text, int* counter, char* buffer, size_t bufferSize, int limit)
{
    int local = 0;
    int& count = counter ? *counter : local;
    if (limit == 0)
        limit = kTokenLimit;
    const char* p = skipBlanksAndComments(text, count, limit);
    return copyToken(p, count, limit, buffer, bufferSize,
                     [](const char* c) { return isBlank(*c) || isCommentStart(c); });
}

const char* readLineToken(const char* text, char* buffer, size_t bufferSize)
{
    int count = 0;
    const char* p = skipBlanksAndComments(text, count, kTokenLimit);
    auto endsLine = [](char c) { return c == '\n' || c == '\r' || c == '\t'; };
    p = copyToken(p, count, kTokenLimit, buffer, bufferSize,
                  [&](const char* c) { return endsLine(*c) || isCommentStart(c); });
    // The rest of the line, a comment included, is read over.
    for (; *p && !endsLine(*p) && count < kTokenLimit; ++p)
        ++count;
    if (bufferSize > 0)
        trimTrailingBlanks(buffer);
    return p;
}

const char* readSameLineToken(const char* text, char* buffer, size_t bufferSize)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    auto endsValue = [](const char* c)
    { return *c == '\n' || *c == '\r' || *c == '\t' || isCommentStart(c); };
    int count = 0;
    p = copyToken(p, count, kTokenLimit, buffer, bufferSize, endsValue);
    while (*p && *p != '\n' && *p != '\r' && *p != '\t')
        ++p;
    if (bufferSize > 0)
        trimTrailingBlanks(buffer);
    return p;
}

const char* skipToNextLine(const char* text)
{
    const char* p = text;
    while (*p && *p != '\n' && *p != '\r')
        ++p;
    if (*p == '\r')
        ++p;
    if (*p == '\n')
        ++p;
    return p;
}
