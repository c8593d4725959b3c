/*
 * Pins down the readers of the game's text files: TagRecord, which takes one element at a time
 * into a reusable record, and the functions that read words, lines and numbers. Parse and the
 * token readers return the position where the next call goes on, so the tests check that pointer
 * as closely as the value. Two rules run through them: reading stops at the terminating zero, and
 * what does not fit a buffer is cut but still read over, so the next call starts in the right
 * place.
 */
#include "platform/tagrecord.h"

#include <gtest/gtest.h>

#include <string>

TEST(TagRecord, ReadsTheCpConfigElement)
{
    const char* text = "<CP_CONFIG\n    fullscreen=\"1\"\n    gfxDriver=\"directx7\"\n/>\n";
    TagRecord record;
    const char* next = TagRecord::Parse(text, record);
    EXPECT_STREQ(record.tagName, "CP_CONFIG");
    EXPECT_EQ(record.selfClosing, 1);
    EXPECT_EQ(record.closing, 0);
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(TagRecord::GetInt(record, "fullscreen"), 1);
    EXPECT_EQ(TagRecord::GetInt(record, "absent"), 0);
    EXPECT_STREQ(TagRecord::GetString(record, "gfxDriver"), "directx7");
    EXPECT_STREQ(TagRecord::GetString(record, "absent"), "");
    // GetInt and GetString answer 0 and "" for an absent name, just as for a value of "0" or "";
    // the null from FindValue tells the cases apart.
    EXPECT_EQ(TagRecord::FindValue(record, "absent"), nullptr);
    EXPECT_EQ(TagRecord::FindValue(record, "Fullscreen"), nullptr); // names match exactly
    EXPECT_EQ(record.contentStart, nullptr);
    // A self-closing element has no content, so reading stops right after its ">", here at the
    // final newline.
    EXPECT_EQ(next, text + strlen(text) - 1);
}

TEST(TagRecord, ElementForms)
{
    TagRecord record;
    const char* closing = "  </EMITTER>rest";
    // A closing tag also ends right after its ">": "rest" is not taken as content. The slash stays
    // in the tag name.
    EXPECT_STREQ(TagRecord::Parse(closing, record), "rest");
    EXPECT_STREQ(record.tagName, "/EMITTER");
    EXPECT_EQ(record.closing, 1);
    EXPECT_EQ(record.count, 0);

    // A slash written straight after the name belongs to the name.
    const char* glued = "<NAME/>text<NEXT>";
    // As the slash went to the name, this counts as an opening tag: "text" is its content and the
    // next "<" ends it.
    EXPECT_STREQ(TagRecord::Parse(glued, record), "<NEXT>");
    EXPECT_STREQ(record.tagName, "NAME/");
    EXPECT_EQ(record.selfClosing, 0);
    EXPECT_EQ(record.contentLength, 4);

    const char* opening = "<BANK file = \"art.dat\" count=\"3\">abcd<IMAGE>";
    EXPECT_STREQ(TagRecord::Parse(opening, record), "<IMAGE>");
    EXPECT_EQ(record.count, 2);
    EXPECT_STREQ(TagRecord::GetString(record, "file"), "art.dat");
    EXPECT_EQ(TagRecord::GetInt(record, "count"), 3);
    EXPECT_EQ(record.contentLength, 4);
    // Content is given as a start and a length, so both are needed to cut it out.
    EXPECT_EQ(std::string(record.contentStart, 4), "abcd");
}

TEST(TagRecord, ValuesAndLookups)
{
    TagRecord record;
    // The C library's strtod would read "nan" as not-a-number and "0x10" as 16; here both give 0.
    // A number may have spaces before it and other text after it, so " -42abc" gives -42.
    TagRecord::Parse("<T a=\"x y\nz\" e=\"\" a=\"second\" n=\" -42abc\" f=\"2.5e1\" g=\"nan\" "
                     "h=\"0x10\" i=\"-.5\"/>",
                     record);
    EXPECT_STREQ(TagRecord::GetString(record, "a"), "x y\nz"); // the first of two
    EXPECT_STREQ(TagRecord::GetString(record, "e"), "");
    EXPECT_EQ(TagRecord::GetInt(record, "n"), -42);
    EXPECT_DOUBLE_EQ(TagRecord::GetFloat(record, "f"), 25.0);
    EXPECT_DOUBLE_EQ(TagRecord::GetFloat(record, "g"), 0.0);
    EXPECT_DOUBLE_EQ(TagRecord::GetFloat(record, "h"), 0.0);
    EXPECT_DOUBLE_EQ(TagRecord::GetFloat(record, "i"), -0.5);
    EXPECT_DOUBLE_EQ(TagRecord::GetFloat(record, "absent"), 0.0);
}

TEST(TagRecord, ReusedRecordSeesOnlyTheLastElement)
{
    TagRecord record;
    TagRecord::Parse("<A x=\"1\" y=\"2\" z=\"3\"/>", record);
    // Three attributes take room for four. The next Parse reuses that room, so the capacity stays
    // 4 while the count drops to 1.
    EXPECT_EQ(record.capacity, 4);
    TagRecord::Parse("<B x=\"9\"/>", record);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.capacity, 4);
    // The lookup must stop at the count, or it could find attributes left from the element before.
    EXPECT_EQ(TagRecord::FindValue(record, "y"), nullptr);
    EXPECT_EQ(TagRecord::GetInt(record, "x"), 9);
    TagRecord::Free(record);
    EXPECT_EQ(record.attributes, nullptr);
    EXPECT_EQ(record.capacity, 0);
}

TEST(TagRecord, LongNamesAndValuesAreCutAndReadOver)
{
    const std::string longName(80, 'n');
    const std::string longValue(200, 'v');
    const std::string text =
        "<" + std::string(70, 'T') + " " + longName + "=\"" + longValue + "\" next=\"5\"/>";
    TagRecord record;
    TagRecord::Parse(text.c_str(), record);
    // One place of each buffer is kept for the terminating zero, hence the size less one.
    EXPECT_EQ(std::string(record.tagName), std::string(kTagNameSize - 1, 'T'));
    ASSERT_EQ(record.count, 2);
    EXPECT_EQ(std::string(record.attributes[0].name), std::string(kTagFieldSize - 1, 'n'));
    EXPECT_EQ(std::string(record.attributes[0].value), std::string(kTagFieldSize - 1, 'v'));
    // Found only if the uncut ends of the long name and value were read over.
    EXPECT_EQ(TagRecord::GetInt(record, "next"), 5);
}

TEST(TagRecord, TextEndingMidElementStopsAtTheEnd)
{
    // Cuts an element off after each of its parts in turn; the last one has content that no "<"
    // ends.
    const char* cases[] = {
        "",
        "no tag here",
        "<",
        "<TAG",
        "<TAG a",
        "<TAG a=",
        "<TAG a=\"unclosed value",
        "<TAG a=\"1\"",
        "<TAG a=\"1\" /",
        "<TAG>content without an end",
    };
    for (const char* text : cases)
    {
        TagRecord record;
        const char* next = TagRecord::Parse(text, record);
        EXPECT_EQ(next, text + strlen(text)) << text;
        // Parsing again from the end gives the empty element that tells a reader to stop.
        TagRecord::Parse(next, record);
        EXPECT_STREQ(record.tagName, "") << text;
        EXPECT_EQ(record.count, 0) << text;
    }
}

TEST(ReadToken, WordsCommentsAndEnds)
{
    // In the first row the comment line takes 15 characters with its newline, two spaces follow
    // and the word fills 17 to 24, so reading stops at 25. Two backslashes open a comment just as
    // two slashes do, while a single one of either belongs to the word. A comment that touches a
    // word ends it and is left for the next call.
    const struct
    {
        const char* text;
        const char* word;
        size_t stop; // offset of the returned position
    } cases[] = {
        {"  // a comment\n  KEYWORD: value", "KEYWORD:", 25},
        {"abc//comment", "abc", 3},
        {"\\\\ comment\r\npath/with\\single", "path/with\\single", 28},
        {"", "", 0},
        {"   \t\r\n ", "", 7},
        {"// only a comment", "", 17},
        {"word", "word", 4},
    };
    for (const auto& c : cases)
    {
        char word[64];
        const char* next = readToken(c.text, nullptr, word, 0);
        EXPECT_STREQ(word, c.word) << c.text;
        EXPECT_EQ(size_t(next - c.text), c.stop) << c.text;
    }
}

TEST(ReadToken, CounterLimitAndBuffer)
{
    char word[64];
    // The counter goes up with each character read and ends the word at the limit: from 95 to 100
    // there is room for five.
    int counter = 95;
    const char* text = "abcdefghij";
    const char* next = readToken(text, &counter, word, 100);
    EXPECT_STREQ(word, "abcde");
    EXPECT_EQ(counter, 100);
    EXPECT_EQ(next, text + 5);

    // A word longer than the buffer is cut; its tail is read over, never a word of its own.
    char small[4];
    // The buffer holds three characters and the terminating zero. Reading still goes on to the
    // space at offset 8, so the second call begins with "next" and not with "gword".
    const char* two = "longword next";
    next = readToken(two, nullptr, small, 0);
    EXPECT_STREQ(small, "lon");
    EXPECT_EQ(next, two + 8);
    next = readToken(next, nullptr, small, 0);
    EXPECT_STREQ(small, "nex");
}

TEST(ReadLineToken, LinesTabsAndComments)
{
    // Empty lines before the text are skipped and spaces around it are dropped. A tab ends the
    // value as a line end does. The position returned is at the line end, not past it: in the
    // first row the newline is at 26.
    const struct
    {
        const char* text;
        const char* line;
        size_t stop;
    } cases[] = {
        {"   one two three   // note\nnext", "one two three", 26},
        {"a\tb", "a", 1},
        {"\n\n  second line  ", "second line", 17},
        {"", "", 0},
        {"value // comment to the end", "value", 27},
    };
    for (const auto& c : cases)
    {
        char line[64];
        const char* next = readLineToken(c.text, line);
        EXPECT_STREQ(line, c.line) << c.text;
        EXPECT_EQ(size_t(next - c.text), c.stop) << c.text;
    }
    char small[6];
    const char* text = "a long line of text\nnext";
    const char* next = readLineToken(text, small);
    EXPECT_STREQ(small, "a lon");
    EXPECT_EQ(next, text + 19);
}

TEST(ReadSameLineToken, NeverTakesTheNextLine)
{
    // Unlike readLineToken, this leaves an empty line empty: with "\n}" it returns "" and does not
    // move, so a key without a value cannot swallow the brace on the next line. Tabs before the
    // value are skipped, but one after it ends it.
    const struct
    {
        const char* text;
        const char* value;
        size_t stop;
    } cases[] = {
        {"   one two three   // note\nnext", "one two three", 26},
        {"\n}\nnext", "", 0},
        {"  \r\n}", "", 2},
        {" \tvalue\tafter tab\n", "value", 7},
        {"   // only a comment\nnext", "", 20},
        {"", "", 0},
        {"last line without end  ", "last line without end", 23},
    };
    for (const auto& c : cases)
    {
        char value[64];
        const char* next = readSameLineToken(c.text, value);
        EXPECT_STREQ(value, c.value) << c.text;
        EXPECT_EQ(size_t(next - c.text), c.stop) << c.text;
    }
    char small[6];
    const char* text = "a long line of text\nnext";
    EXPECT_EQ(readSameLineToken(text, small), text + 19);
    EXPECT_STREQ(small, "a lon");
}

TEST(TextNumbers, FollowTheCLibraryAndStayInRange)
{
    // The integer reading stops at the first character that is no digit, so "1e3" is 1 there and
    // 1000 as a real. Integers out of range are held at the nearest limit, while "1e999", too
    // large for a double, gives 0 and not infinity.
    const struct
    {
        const char* text;
        int32_t integer;
        double real;
    } cases[] = {
        {"12", 12, 12.0},
        {"  -7x", -7, -7.0},
        {"+3", 3, 3.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"2.75", 2, 2.75},
        {".5", 0, 0.5},
        {"1e3", 1, 1000.0},
        {"2147483647", INT32_MAX, 2147483647.0},
        {"2147483648", INT32_MAX, 2147483648.0},
        {"-2147483648", INT32_MIN, -2147483648.0},
        {"99999999999999999999999", INT32_MAX, 1e23},
        {"-99999999999999999999999", INT32_MIN, -1e23},
        {"inf", 0, 0.0},
        {"nan", 0, 0.0},
        {"0x10", 0, 0.0},
        {"1e999", 1, 0.0},
        {"-", 0, 0.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(textToInt32(c.text), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(textToReal(c.text), c.real) << c.text;
    }
}

TEST(SkipToNextLine, TakesOneLineEndOfAnyForm)
{
    // "\r\n" counts as one line end, so "ab\r\ncd" goes on at 4. Only one end is taken: "\n\nx"
    // stops at 1, before the empty line. Without a line end the result is the terminating zero.
    const struct
    {
        const char* text;
        size_t next;
    } cases[] = {{"ab\ncd", 3}, {"ab\r\ncd", 4}, {"ab\rcd", 3}, {"\n\nx", 1}, {"end", 3}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(size_t(skipToNextLine(c.text) - c.text), c.next) << c.text;
}
