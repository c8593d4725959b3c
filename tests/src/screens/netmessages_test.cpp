// The readers of arguments at fixed positions of a received text: they stop at the text's end
// (its zero, its length or the record), whatever bytes lie beyond it.
#include "src/screens/netmessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A received record: `bytes` as they came (zeros inside them included), `length` as counted.
NetMessage received(const std::string& bytes, int32_t length)
{
    NetMessage message;
    std::memcpy(message.text, bytes.data(), std::min(bytes.size(), sizeof message.text));
    message.length = length;
    return message;
}

TEST(NetMessageArguments, NumbersAndTextsStopAtTheEndOfTheText)
{
    const struct
    {
        std::string bytes;
        int32_t length;
        size_t offset;
        int32_t number;
        const char* text;
    } cases[] = {
        {std::string("24: 17\0", 7), 7, 4, 17, "17"},
        {std::string("24:\0 17", 7), 7, 4, 0, ""},        // past the zero
        {std::string("24: 17", 6), 3, 4, 0, ""},          // past the counted length
        {std::string("24:  -3x\0", 9), 9, 4, -3, " -3x"}, // blanks, a sign, a stop
        {std::string("24: 99999999999\0", 16), 16, 4, 2147483647, "99999999999"},
        {std::string("24: -99999999999\0", 17), 17, 4, -2147483647 - 1, "-99999999999"},
        {std::string("24: +\0", 6), 6, 4, 0, "+"},
        {std::string("11: 5% %s\0", 10), 10, 4, 5, "5% %s"},
        {std::string("24: 7\0", 6), -5, 4, 0, ""},    // a negative length holds nothing
        {std::string("24: 7\0", 6), 1000, 4, 7, "7"}, // a length past the record
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes.substr(0, c.bytes.find('\0')) + " length " + std::to_string(c.length));
        const NetMessage message = received(c.bytes, c.length);
        EXPECT_EQ(messageNumberAt(message, c.offset), c.number);
        char out[16];
        messageTextAt(message, c.offset, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(NetMessageArguments, ATextIsCutToItsField)
{
    const NetMessage message = received(std::string("8: 0001 0 A long weapon name\0", 29), 29);
    char name[8];
    messageTextAt(message, 10, name, sizeof name);
    EXPECT_STREQ(name, "A long ");
    messageTextAt(message, 10, name, 1);
    EXPECT_STREQ(name, "");
}

TEST(NetMessageArguments, WholeTextsAndPrefixes)
{
    const struct
    {
        std::string bytes;
        const char* probe;
        bool whole, prefix;
    } cases[] = {
        {std::string("26\0", 3), "26", true, true},
        {std::string("260\0", 4), "26", false, true},
        {std::string("2\0", 2), "26", false, false},
        {std::string("26\0x", 4), "26", true, true},
        {std::string("48: x\0", 6), "48", false, true},
    };
    for (const auto& c : cases)
    {
        const NetMessage message = received(c.bytes, int32_t(c.bytes.size()));
        EXPECT_EQ(messageIs(message, c.probe), c.whole) << c.bytes;
        EXPECT_EQ(messageStartsWith(message, c.probe), c.prefix) << c.bytes;
    }
}

} // namespace
