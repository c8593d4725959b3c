/*
 * Tests for the chat console: its layout, the timeout that hides messages, opening and closing the
 * input with Enter, sending, and the limit on kept lines. The fixture swaps in a test font, opens
 * the console and drives it through a fake clock and recorded keys, so times and positions are
 * exact. Sent text is collected in a file-scope list by the send callback.
 */
#include "engine/chatconsole.h"

#include "platform/os/keys.h"
#include "platform/os/null/records.h"
#include "tests/engine/widgettest.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const PixelFormat kFormat32 = widgetFormat32();
constexpr uint32_t kBackdrop = 0x102030;
constexpr Rect kMessageRect{5, 389, 795, 432}; // the battle screen's: five lines of the test font
constexpr Rect kInputRect{235, 441, 563, 460};

std::vector<std::string> sent;

void recordSend(const char* echo)
{
    sent.emplace_back(echo);
}

// The console in the test font, stepped in 4 ms steps on the fake clock.
class ChatConsoleTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        sent.clear();
        savedFont = treb11Font;
        // Open is given no font and lays out its lines and prompt from this global, so the swap
        // has to come before it; TearDown puts the saved font back.
        treb11Font = font.font;
        os::fakeClock.set(0);
        console.Open(kMessageRect, kInputRect);
        console.sendCallback = recordSend;
        std::strcpy(console.senderPrefix, "Bob: ");
    }
    void TearDown() override
    {
        console.Destroy();
        treb11Font = savedFont;
        WidgetTest::TearDown();
    }
    void step()
    {
        os::fakeClock.advance(4);
        console.Update(0.004);
    }
    // Steps until the messages are hidden; the clock reading of that step.
    uint32_t stepUntilHidden(uint32_t limit)
    {
        // The limit ends the loop when the messages stay visible, so a result equal to the limit
        // means they were not hidden in time.
        while (console.showing && os::fakeClock.now < limit)
            step();
        return os::fakeClock.now;
    }
    void pressEnter()
    {
        recordKeyDown(os::kVkReturn);
        step();
        recordKeyUp(os::kVkReturn);
        step();
    }
    void type(int key, bool shift = false)
    {
        inputState.keyStates[os::kVkShift] = shift ? 1 : 0;
        press(key);
        step();
        // Shift is released after the step that reads the key, so the next typed key starts
        // unshifted.
        inputState.keyStates[os::kVkShift] = 0;
    }

    TestFont font{kFormat32};
    Font savedFont;
    ChatConsole console;
};

} // namespace

TEST_F(ChatConsoleTest, OpenLaysOutAnEmptySixLineListWithThePromptAboveTheInput)
{
    EXPECT_EQ(console.messages.capacity, 6);
    EXPECT_EQ(console.messages.fit, 5);
    EXPECT_EQ(console.messages.count, 5); // empty lines: messages arrive at the bottom
    EXPECT_STREQ(console.messages.lines[0], "^1");
    EXPECT_EQ(console.messages.border.alpha, 0);
    EXPECT_EQ(console.messages.fill.alpha, 0);
    // The prompt starts 5 pixels in from the input's left edge, 235 + 5, and 7 rows above its top,
    // 441 - 7, so its last row is 440.
    EXPECT_EQ(console.promptX, 240);
    EXPECT_EQ(console.promptY, 434);
    EXPECT_STREQ(console.prompt, "Chat Message:");
    EXPECT_EQ(console.input.maximumLength, 100);
    EXPECT_EQ(console.active, 0);

    auto present = filledImage(kFormat32, 800, 600, kBackdrop);
    console.Draw(present->pixels, present->pitch, present->format);
    EXPECT_NE(pixelAt(*present, 240, 434), kBackdrop);
    EXPECT_EQ(pixelAt(*present, 239, 434), kBackdrop);
    EXPECT_EQ(reported(), (Rect{240, 434, 240 + font.font.TextWidth("Chat Message:") - 1, 440}));
}

TEST_F(ChatConsoleTest, MessagesHideAtTheFirstStepAfterEightSecondsFromTheLast)
{
    console.AddMessage("hello");
    EXPECT_EQ(console.active, 1);
    EXPECT_EQ(console.showing, 1);
    // The step at exactly 8000 ms still shows the message, because the wait must be exceeded; the
    // next step, 4 ms later, hides it. Below, the second message restarts the wait at 5000, which
    // gives 5000 + 8000 + 4 = 13004.
    EXPECT_EQ(stepUntilHidden(20000), 8004u);
    EXPECT_EQ(console.messages.count, 5);
    EXPECT_STREQ(console.messages.lines[0], "^1");

    os::fakeClock.set(0);
    console.AddMessage("first");
    while (os::fakeClock.now < 5000)
        step();
    console.AddMessage("second");
    EXPECT_EQ(stepUntilHidden(20000), 13004u);
}

TEST_F(ChatConsoleTest, MessagesNeverTimeOutWhileTheInputIsOpen)
{
    pressEnter();
    ASSERT_EQ(console.inputOpen, 1);
    console.AddMessage("hello");
    EXPECT_EQ(stepUntilHidden(30000), 30000u);
    EXPECT_EQ(console.showing, 1);
}

TEST_F(ChatConsoleTest, HoldingEnterOpensTheInputOnce)
{
    recordKeyDown(os::kVkReturn);
    for (int i = 0; i < 200; ++i)
    {
        // A repeat arrives every 10 steps, or 40 ms, without a key-up between. If it counted as a
        // new press it would close the input, as Enter on an empty line does.
        if (i % 10 == 0)
            recordKeyDown(os::kVkReturn); // the keyboard's repeat
        step();
        EXPECT_EQ(console.inputOpen, 1) << i;
    }
    recordKeyUp(os::kVkReturn);
    step();
    EXPECT_EQ(console.inputOpen, 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ChatConsoleTest, EnterOnAnEmptyInputClosesItWithoutSending)
{
    pressEnter();
    ASSERT_EQ(console.inputOpen, 1);
    pressEnter();
    EXPECT_EQ(console.inputOpen, 0);
    EXPECT_EQ(console.showing, 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ChatConsoleTest, TypedTextIsEchoedAndSentUnchanged)
{
    pressEnter();
    type('5');
    type('5', true); // "%"
    type('D');
    type('S');
    // The text holds a percent sign followed by a letter, so passing it on as a format string
    // would alter it.
    ASSERT_EQ(std::string(console.input.buffer), "5%ds");
    press(os::kVkReturn);
    step();
    EXPECT_EQ(sent, std::vector<std::string>{"Bob: 5%ds"});
    EXPECT_STREQ(console.messages.lines[0], "^1Bob: 5%ds");
    EXPECT_EQ(console.inputOpen, 0);
    EXPECT_EQ(console.input.length, 0);
    // Opening again starts from an empty line.
    pressEnter();
    EXPECT_EQ(console.inputOpen, 1);
    EXPECT_EQ(console.input.length, 0);
}

TEST_F(ChatConsoleTest, OnlyTheSixNewestLinesAreKept)
{
    for (int i = 0; i < 10; ++i)
        console.AddMessage(("message " + std::to_string(i)).c_str());
    EXPECT_EQ(console.messages.count, 6);
    EXPECT_STREQ(console.messages.lines[0], "^1message 9");
    EXPECT_STREQ(console.messages.lines[5], "^1message 4");
    // A long message wraps over several lines and pushes the older ones out.
    const std::string longMessage(400, 'w');
    console.AddMessage(longMessage.c_str());
    EXPECT_STREQ(console.messages.lines[4], "^1message 9");
    EXPECT_STREQ(console.messages.lines[3], ("^1" + longMessage.substr(0, 130)).c_str());
    // Received text is never a format either.
    console.AddMessage("50% %s%n");
    EXPECT_STREQ(console.messages.lines[0], "^150% %s%n");
}
