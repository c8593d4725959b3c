// The reader of every text file: tag elements with quoted attributes, and word and line
// tokens with "//" and "\\" comments. The text ends at its first zero byte.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kTagFieldSize = 50; // attribute name and value: 49 characters and the zero
constexpr int kTagNameSize = 52;
constexpr int kTokenLimit = 9999; // characters one token read may consume

struct TagAttribute
{
    char name[kTagFieldSize];
    char value[kTagFieldSize];
    int32_t valueLength; // as written in the text, also when `value` holds only its start
};

// One parsed element. Longer names and values than their fields are cut to fit; the rest of
// them is read over, so it never turns into another attribute.
struct TagRecord
{
    TagAttribute* attributes = nullptr; // reused and grown from one element to the next
    int32_t count = 0;
    int32_t capacity = 0;
    char tagName[kTagNameSize] = {};    // "/NAME" for a closing tag; empty at the end of text
    const char* contentStart = nullptr; // after the '>' of an opening tag
    int32_t contentLength = 0;          // characters up to the next '<' or the end of text
    int32_t closing = 0;
    int32_t selfClosing = 0;

    TagRecord() = default;
    TagRecord(const TagRecord&) = delete;
    TagRecord& operator=(const TagRecord&) = delete;
    ~TagRecord() { Free(*this); }

    // Reads the element that starts at the first '<' from `text`; returns where the next
    // element may start (the end of the text when the element is cut short).
    static const char* Parse(const char* text, TagRecord& record);
    static const char* FindValue(const TagRecord& record, const char* name); // null: missing
    static int GetInt(const TagRecord& record, const char* name);            // 0 when missing
    static double GetFloat(const TagRecord& record, const char* name);       // 0.0 when missing
    static const char* GetString(const TagRecord& record, const char* name); // never null
    // The value's length as written, so a reader can tell a cut value; -1 when missing.
    static int32_t ValueLength(const TagRecord& record, const char* name);
    static void Free(TagRecord& record);
};

// Skips blanks, line ends and comments, then copies one word into `buffer` (cut to fit,
// the rest of the word still read over) and returns the character that ended it. `counter`
// is the caller's running count of consumed characters (null: this call counts from 0);
// reading stops when it reaches `limit` (0 means 9999).
const char* readToken(const char* text, int* counter, char* buffer, size_t bufferSize, int limit);

// Skips like readToken, then copies the rest of the line up to a tab, line end or comment
// (cut to fit), drops trailing blanks, and returns the position of the tab, line end or end
// of text. At most 9999 characters are consumed.
const char* readLineToken(const char* text, char* buffer, size_t bufferSize);

// The rest of this line only: skips blanks and tabs but never a line end, then copies up to a
// tab, line end or comment (cut to fit), drops trailing blanks, and returns the position of the
// tab, line end or end of text after the rest of the line. An empty rest of a line stays empty,
// so a missing value cannot take the next line (a block's "}") in its place.
const char* readSameLineToken(const char* text, char* buffer, size_t bufferSize);

// The start of the next line (after a CR, LF or CR LF), or the end of the text.
const char* skipToNextLine(const char* text);

// Numbers of the text files, as the C library reads them in the "C" locale, whatever locale
// the program runs in: blanks, a sign, then the leading decimal number; 0 when there is none.
// Integers saturate at the int32 range; reals read hexadecimal, "inf" and "nan" and numbers
// beyond the double range as 0, so no data file can bring a non-finite value in.
int32_t textToInt32(const char* text);
double textToReal(const char* text);

template <size_t N>
const char* readToken(const char* text, int* counter, char (&buffer)[N], int limit)
{
    return readToken(text, counter, buffer, N, limit);
}

template <size_t N> const char* readLineToken(const char* text, char (&buffer)[N])
{
    return readLineToken(text, buffer, N);
}

template <size_t N> const char* readSameLineToken(const char* text, char (&buffer)[N])
{
    return readSameLineToken(text, buffer, N);
}
