/*
 * Checks the synchronised random generator and the logs that let two computers compare a match.
 * writeSyncLog fills synclog.txt, a client also sends its lines to the host, and the host's
 * handleSyncMessage appends them to synclog-remote.txt once a 42 message has opened that file.
 * compareSyncLogs then walks both files from where it last stopped. The scripted shots at the end
 * run in child processes, and their log is compared with a stored file.
 */
#include "src/battle/netrandom.h"
#include "src/battle/synclog.h"
#include "src/settings/gameconfig.h"
#include "tests/platform/netsupport.h"
#include "tests/src/battle/triggerfixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <locale.h>
#include <string>

namespace {

using namespace triggerfixture;

TEST(NetRandomTest, KnownStatesAndTheEmptyRange)
{
    // The result is the new state modulo the range: 1588635695 % 1000 = 695. From state 2 the step
    // falls below zero and wraps at 32 bits. An empty range returns 0 and leaves the state alone.
    netRandomState = 1;
    EXPECT_EQ(netRandom(1000, "triggers", 1342), 695u);
    EXPECT_EQ(netRandomState, 1588635695u);
    netRandomState = 2;
    netRandom(7, nullptr, 0);
    EXPECT_EQ(netRandomState, uint32_t(4294967296ull - 1117695901ull));
    const uint32_t before = netRandomState;
    EXPECT_EQ(netRandom(0, "triggers", 1), 0u);
    EXPECT_EQ(netRandomState, before);
}

// The sync logs in the test's own user folder, with the configuration put back afterwards.
class SyncLogTest : public TriggerTest
{
protected:
    void SetUp() override
    {
        TriggerTest::SetUp();
        // A host without a network keeps its lines to itself; the loopback test changes both flags
        // when it needs a client.
        isHost = 1;
        networkStarted = 0;
        gameConfig.syncLogTxt = 1;
        gameConfig.autoCheckSyncLog = 1;
    }
    void TearDown() override
    {
        isHost = 0;
        networkStarted = 0;
        TriggerTest::TearDown();
    }
    // The length counts the closing zero as well. The text has to be shorter than message.text, as
    // nothing here cuts it.
    static NetMessage syncMessage(const std::string& text)
    {
        NetMessage message;
        std::memcpy(message.text, text.data(), text.size());
        message.length = int32_t(text.size()) + 1;
        return message;
    }
    // The client's lines as the host's pump hands them over.
    static void remoteLines(const std::string& lines)
    {
        // Pieces are cut by size and not at line ends, so a line may be spread over several
        // messages; the host has to join them without adding anything.
        for (size_t start = 0; start < lines.size(); start += kSyncLinePieceBytes)
            handleSyncMessage(syncMessage("41: " + lines.substr(start, kSyncLinePieceBytes)));
    }
    static std::string local() { return readFile(userFilePath("synclog.txt")); }
    static std::string remote() { return readFile(userFilePath("synclog-remote.txt")); }
};

TEST_F(SyncLogTest, NetRandomWritesItsLineEvenForAnEmptyRange)
{
    openSyncLogs();
    netRandomState = 1;
    netRandom(1000, "src/battle\\triggers", 1342);
    netRandom(0, nullptr, 0);
    // Only the last part of the file name is written, past slash and backslash alike. A null name
    // leaves out both the file and the line number.
    EXPECT_EQ(local(), "<NETRND num=\"1000\" result=\"695\" file=\"triggers\" line=\"1342\"\\>\n"
                       "<NETRND num=\"0\" result=\"0\"\\>\n");
}

TEST_F(SyncLogTest, ComparisonFindsTheFirstDifferingLineAndGoesOnFromTheShorterEnd)
{
    EXPECT_EQ(compareSyncLogs(), -1) << "no remote file yet";
    openSyncLogs();
    // The remote file is opened by this message, so it has to come before the client's lines.
    handleSyncMessage(syncMessage("42"));
    writeSyncLog("one\ntwo\n");
    remoteLines("one\ntwo\n");
    EXPECT_EQ(compareSyncLogs(), -1);
    writeSyncLog("three\nfour\nfive\n");
    remoteLines("three\n");
    EXPECT_EQ(compareSyncLogs(), -1) << "only the common length counts";
    remoteLines("four\nfive\n");
    EXPECT_EQ(compareSyncLogs(), -1);
    writeSyncLog("six\n");
    remoteLines("sIx\n");
    EXPECT_EQ(compareSyncLogs(), 6);

    // Recreated files count from line 1 again; the third line differs.
    openSyncLogs();
    handleSyncMessage(syncMessage("42"));
    writeSyncLog("a\nb\nc\n");
    remoteLines("a\nb\nX\n");
    EXPECT_EQ(compareSyncLogs(), 3);
    writeSyncLog("d\ne\n");
    remoteLines("d\nE\n");
    EXPECT_EQ(compareSyncLogs(), 5);

    gameConfig.autoCheckSyncLog = 0;
    EXPECT_EQ(compareSyncLogs(), -1);
}

TEST_F(SyncLogTest, TheHostWritesRemoteLinesAsTheyStandWithinTheReceivedLength)
{
    // Lines that arrive before the 42 message are dropped, which is why they are missing from the
    // file compared at the end.
    remoteLines("before 42\n");
    EXPECT_FALSE(remoteLogOpen);
    gameConfig.syncLogTxt = 0;
    EXPECT_TRUE(handleSyncMessage(syncMessage("42")));
    EXPECT_FALSE(remoteLogOpen) << "the host's own switch is off";
    gameConfig.syncLogTxt = 1;
    EXPECT_TRUE(handleSyncMessage(syncMessage("42")));
    EXPECT_TRUE(remoteLogOpen);
    // Percent signs in a client's text must reach the file as they are and never serve as a
    // format.
    remoteLines("%s%n %x\n");
    NetMessage shorter = syncMessage("41: cut here and not this");
    shorter.length = 13; // "41: cut here" and its zero
    EXPECT_TRUE(handleSyncMessage(shorter));
    EXPECT_FALSE(handleSyncMessage(syncMessage("39")));
    EXPECT_FALSE(handleSyncMessage(syncMessage("420")));
    EXPECT_EQ(remote(), "%s%n %x\ncut here");
}

// Both computers print numbers alike, whatever the process locale says.
TEST_F(SyncLogTest, NumbersArePrintedInTheCLocale)
{
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(nullptr));
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    // uselocale switches the calling thread only. The sample shows that the comma was really in
    // force while the log line was written, and the old locale is back before anything is checked.
    const locale_t previous = uselocale(comma);
    char sample[32];
    snprintf(sample, sizeof sample, "%f", 1.5);
    openSyncLogs();
    writeSyncLog("%f\n", 1.5);
    uselocale(previous);
    freelocale(comma);
    EXPECT_STREQ(sample, "1,500000") << "the locale is a comma locale";
    EXPECT_EQ(local(), "1.500000\n");
}

// A client's lines reach the host byte for byte over a real connection, long ones too.
TEST_F(SyncLogTest, AClientsLinesArriveWholeOverLoopback)
{
    shellState.portable = 0;
    // Both ends live in this process: the global netMessaging acts as the client and host is a
    // second instance with its own layer. Each has to be polled for anything to move.
    nettest::ListeningLayer hostSide;
    NetMessaging host(hostSide.layer);
    const uint32_t loopback = nettest::address("127.0.0.1");
    NetMessage listen;
    openNetHost(listen);
    NetMessage to;
    to.address = loopback;
    to.port = hostSide.layer.ListeningPort(0);
    connectPeer(to, doNothing);
    // Waits until each side lists the other and the client's own connection is fully up, so that
    // no line is written to a half-open one.
    ASSERT_TRUE(nettest::pollUntil(
        [&]
        {
            pollNetMessages();
            host.PollNetMessages();
            return !host.Peers().empty() && !netMessaging.Peers().empty() &&
                   netLayer.GetConnectionInfo(netMessaging.Peers()[0].connectionId) &&
                   netLayer.FindConnection(netMessaging.Peers()[0].connectionId)->state ==
                       ENET_PEER_STATE_CONNECTED;
        }));

    // As a client with the network started, writeSyncLog sends its lines to hostAddress besides
    // writing them to the local file.
    isHost = 0;
    networkStarted = 1;
    hostAddress = {loopback, to.port};
    openSyncLogs();
    writeSyncLog("<short\\>\n");
    writeSyncLog("<long name=\"%s\"\\>\n", std::string(700, 'n').c_str());
    writeSyncLog("<NETRND num=\"%d\"\\>\n", 6);
    isHost = 1; // this process is the host from here on
    const std::string expected = local();
    ASSERT_TRUE(nettest::pollUntil(
        [&]
        {
            pollNetMessages();
            host.PollNetMessages();
            NetMessage message;
            while (host.ReceiveNetMessage(message))
                handleSyncMessage(message);
            // The size alone ends the wait; the bytes are compared below, so a damaged line fails
            // there and not by running out of time.
            return remoteLogOpen && remote().size() >= expected.size();
        }));
    EXPECT_EQ(remote(), expected);
    EXPECT_EQ(compareSyncLogs(), -1);
    closeAllPeers();
}

// The scripted shot: a pack with random offsets, loops, conditions and nested launches, fired
// three times with the state capture's header first.
const std::string kScriptedPack =
    "EXPLOSION: Boom\n{\n}\nBULLET: Shell\n{\n}\n"
    "TRIGGER: Fire\n{\n TIMEDELAY: 0\n COMMAND: Shell\n ANGLE: + 5\n POWER: INFIX POWER * 2\n"
    " LOOP 3\n  TIMEDELAY: 8\n  COMMAND: Burst\n  XOFFSET: RND 40\n  YOFFSET: INFIX Y - RND % 7\n"
    "  AX: INFIX LOOP_COUNT\n ENDLOOP\n}\n"
    "TRIGGER: Burst\n{\n TIMEDELAY: 4\n COMMAND: Boom\n XOFFSET: INFIX X + SIN ( ANGLE ) * 3.25\n"
    " IF AX == 1\n  TIMEDELAY: 0\n  COMMAND: Boom\n  BX: INFIX ATAN2 ( 1 , 3 ) / 7\n"
    " ELSE\n  TIMEDELAY: 12\n  COMMAND: Boom\n  POWER: RND 1000\n ENDIF\n}\n";

// Each shot starts its step counter at 0, alternates between the two tanks and ends with a line
// that carries the shot's number as a score. The limit of 200 steps ends a script that would run
// on.
void runScriptedShot(uint32_t seed)
{
    netRandomState = seed;
    openSyncLogs();
    writeSyncLog("Vardune State Capture XML\n");
    for (int shot = 0; shot < 3; ++shot)
    {
        syncStepCounter = 0;
        launchTrigger("Fire", 120.5 + shot, 300.25, 35.0, 7.5, 0, 0, shot % 2);
        for (int step = 0; step < 200 && anyTriggerRunning(); ++step)
        {
            updateTriggers();
            ++syncStepCounter;
        }
        writeSyncLog("<ENDOFTURN p1Score=\"%d\" p2Score=\"%d\"\\>\n", shot, 0);
    }
    closeSyncLogs();
}

class ScriptedShotTest : public SyncLogTest
{
protected:
    // In a child of its own, so that nothing of one run leaks into the next.
    std::string shotLog(uint32_t seed, const char* numericLocale = nullptr)
    {
        // The old log is removed so that a child that fails cannot pass off the previous run's
        // file as its own.
        std::remove(userFilePath("synclog.txt"));
        const ChildOutcome outcome = runInChild(
            [&]
            {
                // Set inside the child, so the test process keeps its locale. A failure returns 3,
                // which the exit code check reports.
                if (numericLocale && !setlocale(LC_ALL, numericLocale))
                    return 3;
                runScriptedShot(seed);
                return 0;
            });
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exitCode, 0);
        return local();
    }
    void SetUp() override
    {
        SyncLogTest::SetUp();
        load(kScriptedPack);
    }
};

TEST_F(ScriptedShotTest, OneSeedGivesOneLogAndMatchesTheGoldenFile)
{
    const std::string first = shotLog(20261219);
    // Guards against equal but almost empty logs. The run with seed 77 shows that the random draws
    // really reach the log.
    ASSERT_GT(first.size(), 1000u);
    EXPECT_EQ(shotLog(20261219), first);
    EXPECT_NE(shotLog(77), first);
    EXPECT_EQ(first, readFile(VARDUNE_SOURCE_DIR "/tests/src/battle/fixtures/synclog.txt"));
}

TEST_F(ScriptedShotTest, ACommaLocaleWritesTheSameLog)
{
    // Only asks whether the locale is installed; the child sets it for itself.
    const locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(nullptr));
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";
    freelocale(comma);
    EXPECT_EQ(shotLog(20261219, "de_DE.UTF-8"), shotLog(20261219));
}

} // namespace
