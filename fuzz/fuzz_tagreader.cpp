// Any bytes through the tag reader, the token readers and the number readers, as a data file
// would reach them.
#include "platform/tagrecord.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const char* end = text.data() + strlen(text.data());

    TagRecord record;
    const char* p = text.data();
    for (int elements = 0; *p && elements < 10000; ++elements)
    {
        const char* next = TagRecord::Parse(p, record);
        if (next < p || next > end)
            __builtin_trap();
        TagRecord::GetInt(record, "fullscreen");
        TagRecord::GetFloat(record, "x");
        TagRecord::GetString(record, "gfxDriver");
        if (record.contentStart && record.contentStart + record.contentLength > end)
            __builtin_trap();
        if (next == p)
            break;
        p = next;
    }

    // Small buffers on purpose: a token longer than its buffer must be cut, not overrun.
    char word[8];
    int counter = 0;
    for (p = text.data(); *p;)
    {
        const char* next = readToken(p, &counter, word, 0);
        if (next == p)
            break;
        p = next;
    }
    char line[16];
    for (p = text.data(); *p;)
    {
        const char* next = readLineToken(p, line);
        if (next == p)
            ++next; // a line end or tab: the caller steps over it
        p = next;
    }
    for (p = text.data(); *p;)
    {
        const char* next = readSameLineToken(p, line);
        if (next < p || next > end)
            __builtin_trap();
        next = skipToNextLine(next);
        if (next == p)
            ++next; // a tab: the caller reads on from it
        p = next;
    }
    textToInt32(text.data());
    textToReal(text.data());
    return 0;
}
