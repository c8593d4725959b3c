// The network shop against a scripted other computer on loopback: the pick, acknowledge and
// apply exchange with its re-sends, picks that must not apply, strangers, the notices and the
// chat, and whole shops to the match as client and as host.
#include "platform/os/keys.h"
#include "platform/packetseal.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/screens/netmessages.h"
#include "tests/platform/netsupport.h"
#include "tests/src/screens/shop_fixture.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using nettest::address;

// The other computer: its own connection layer, listening on a free loopback port, reading
// every packet with its channel and sending what the test scripts.
struct ScriptedPeer
{
    struct Text
    {
        std::string text;
        int channel;
    };

    ScriptedPeer()
    {
        layer.Start();
        EXPECT_TRUE(layer.OpenListeningHost(0));
        port = layer.ListeningPort(0);
    }
    void Poll()
    {
        NetEvent event;
        while (layer.PopNetEvent(event))
        {
            if (event.type == NET_EVENT_INCOMING)
                connection = event.id;
            else if (event.type == NET_EVENT_DATA && event.payload)
            {
                uint8_t data[256] = {};
                std::memcpy(data, event.payload->data, sizeof data);
                int length = event.payload->length;
                if (unsealPacket(data, length) != 0)
                    received.push_back(
                        {std::string(reinterpret_cast<const char*>(data),
                                     strnlen(reinterpret_cast<const char*>(data), size_t(length))),
                         event.payload->channel});
            }
            event = NetEvent{};
        }
    }
    // The bytes as they stand (a zero inside them included), sealed, on the connection.
    void SendBytes(const std::string& bytes, int channel = 0)
    {
        uint8_t data[256] = {};
        std::memcpy(data, bytes.data(), std::min(bytes.size(), size_t(kMaxSealedPayload)));
        int length = int(std::min(bytes.size(), size_t(kMaxSealedPayload)));
        sealPacket(data, length);
        ENetPeer* peer = layer.FindConnection(connection);
        ASSERT_NE(peer, nullptr);
        ENetPacket* packet = enet_packet_create(data, size_t(length), ENET_PACKET_FLAG_RELIABLE);
        ASSERT_EQ(enet_peer_send(peer, uint8_t(channel), packet), 0);
        enet_host_flush(peer->host);
    }
    void Send(const std::string& text, int channel = 0)
    {
        SendBytes(std::string(text.c_str(), text.size() + 1), channel);
    }
    size_t Count(const std::string& text) const
    {
        return size_t(std::count_if(received.begin(), received.end(),
                                    [&](const Text& t) { return t.text == text; }));
    }

    NetLayer layer;
    uint16_t port = 0;
    uint32_t connection = 0;
    std::vector<Text> received;
};

// What the other computer knows of the shop: the offers left, whose turn it is and the picks.
struct PeerShop
{
    int own = 1; // the record the peer picks for
    int picker = 0;
    bool taken[kShopSlotCount] = {};
    std::vector<int> picks[2];
    int receivedPick = -1;
    int sentPick = -1;
    bool acknowledged = true;
    bool done = false;

    void Apply(int slot)
    {
        taken[slot] = true;
        picks[picker].push_back(slot);
        picker ^= 1;
    }
    int Free(bool highest) const
    {
        for (int n = 0; n < kShopSlotCount; ++n)
        {
            const int slot = highest ? kShopSlotCount - 1 - n : n;
            if (!taken[slot])
                return slot;
        }
        return -1;
    }
    int Count() const { return int(picks[0].size() + picks[1].size()); }
};

class ShopNetTest : public ShopFixture
{
protected:
    void SetUp() override
    {
        ShopFixture::SetUp();
        addTenWeapons();
        gameMode = MODE_NETWORK;
        NetMessage listen;
        openNetHost(listen);
        shopListenPort = netLayer.ListeningPort(0);
    }
    void TearDown() override
    {
        closeAllPeers();
        isHost = 0;
        hostAddress = NetAddress{};
        seatedPeerAddress = NetAddress{};
        ShopFixture::TearDown();
    }

    // The shop as host (the peer is the seated client) or as client (the peer is the host),
    // connected and with its offers in.
    void enterAs(bool host)
    {
        isHost = host ? 1 : 0;
        const NetAddress other{address("127.0.0.1"), peer.port};
        (host ? seatedPeerAddress : hostAddress) = other;
        model.own = host ? 1 : 0;
        enter();
        ASSERT_TRUE(nettest::pollUntil(
            [&]
            {
                peer.Poll();
                pollNetMessages();
                const ENetPeer* connection = shopConnection();
                return peer.connection != 0 && connection &&
                       connection->state == ENET_PEER_STATE_CONNECTED;
            }));
        ASSERT_TRUE(offersIn());
    }
    ENetPeer* shopConnection()
    {
        for (const NetPeer& p : netMessaging.Peers())
            if (p.address == address("127.0.0.1") && p.connectionId != 0)
                return netLayer.FindConnection(p.connectionId);
        return nullptr;
    }
    // Reliable packets the shop has sent on a channel so far.
    int sentOn(int channel)
    {
        ENetPeer* connection = shopConnection();
        return connection ? connection->channels[channel].outgoingReliableSequenceNumber : -1;
    }
    // Single steps of the shop, the peer polled between them, until `done`. Once the shop has
    // asked for the match it runs no more: the next frame would leave it.
    bool stepUntil(const std::function<bool()>& done)
    {
        return nettest::pollUntil(
            [&]
            {
                if (requestedScene != SCENE_GAME)
                    runSteps(shop, 1);
                peer.Poll();
                return done();
            });
    }
    // The peer has read `count` copies of the text.
    bool peerGot(const std::string& text, size_t count = 1)
    {
        return stepUntil([&] { return peer.Count(text) >= count; });
    }
    static std::string pickText(int code, int slot)
    {
        return std::to_string(code) + ": " + std::to_string(slot);
    }
    // The peer's pick the proper way: "24", the shop's "25", then "26".
    void peerPicks(int slot)
    {
        const size_t acks = peer.Count(pickText(25, slot));
        peer.Send(pickText(24, slot));
        ASSERT_TRUE(peerGot(pickText(25, slot), acks + 1));
        const int before = picksRemaining;
        peer.Send("26");
        ASSERT_TRUE(stepUntil([&] { return picksRemaining == before - 1; }));
        model.Apply(slot);
    }
    // The shop's click on its turn, acknowledged by the peer.
    void shopPicks(int slot)
    {
        ASSERT_EQ(currentPicker, localPicker());
        clickSlot(slot);
        ASSERT_EQ(shopSlots[slot].onOffer, 0);
        ASSERT_TRUE(peerGot(pickText(24, slot)));
        const size_t applies = peer.Count("26");
        peer.Send(pickText(25, slot));
        ASSERT_TRUE(peerGot("26", applies + 1));
        model.Apply(slot);
    }
    // Waits until the shop has read everything the peer sent before the mark.
    void mark(const std::string& text)
    {
        peer.Send("11: " + text);
        ASSERT_TRUE(stepUntil(
            [&]
            {
                const ListBox& lines = shopChat.messages;
                return lines.capacity > 0 && lines.lines && lines.lines[0] &&
                       std::string(lines.lines[0]).find(text) != std::string::npos;
            }));
    }

    struct WholeShop
    {
        bool shopRandom = false;      // the shop's player picks by the random button
        bool doneBeforeApply = false; // the peer's "48" goes out before its last "26"
    };
    // The peer answers the shop's last pick only after this many steps: once the shop's
    // offers have flown out.
    static constexpr int kLateAnswerSteps = 400;
    // Both sides pick until the shop asks for the match and the peer has all 20 picks; the
    // peer answers as the other shop would, picking the highest free offer on its turns.
    void playWholeShop(const WholeShop& how)
    {
        int lateAnswerIn = 0;
        bool lateArmed = false;
        if (how.shopRandom)
            chooseRandomly();
        size_t read = peer.received.size();
        ASSERT_TRUE(stepUntil(
            [&]
            {
                if (!how.shopRandom && localHumanTurn() && !shopFinished && randomButtonShown)
                    clickSlot(offered().front());
                for (; read < peer.received.size(); ++read)
                {
                    const std::string& text = peer.received[read].text;
                    if (text.rfind("24:", 0) == 0)
                    {
                        model.receivedPick = std::stoi(text.substr(4));
                        if (model.Count() < kShopSlotCount - 1 || (lateArmed && !lateAnswerIn))
                            peer.Send(pickText(25, model.receivedPick));
                        else if (!lateArmed)
                        {
                            lateArmed = true;
                            lateAnswerIn = kLateAnswerSteps;
                        }
                    }
                    else if (text == "26" && model.picker != model.own &&
                             !model.taken[model.receivedPick])
                        model.Apply(model.receivedPick);
                    else if (text.rfind("25:", 0) == 0 &&
                             std::stoi(text.substr(4)) == model.sentPick)
                    {
                        model.acknowledged = true;
                        if (how.doneBeforeApply && model.Count() == kShopSlotCount)
                        {
                            peer.Send("48", 1);
                            peer.Send("48", 0);
                        }
                        peer.Send("26");
                    }
                }
                if (lateAnswerIn > 0 && --lateAnswerIn == 0)
                    peer.Send(pickText(25, model.receivedPick));
                if (model.picker == model.own && model.acknowledged &&
                    model.Count() < kShopSlotCount)
                {
                    model.sentPick = model.Free(true);
                    model.Apply(model.sentPick);
                    model.acknowledged = false;
                    peer.Send(pickText(24, model.sentPick));
                }
                if (!model.done && model.Count() == kShopSlotCount && model.acknowledged)
                {
                    model.done = true;
                    if (!how.doneBeforeApply)
                    {
                        peer.Send("48", 0);
                        peer.Send("48", 1);
                    }
                }
                return requestedScene == SCENE_GAME && model.done;
            }));
        for (int record = 0; record < 2; ++record)
        {
            std::vector<int32_t> expected;
            for (int slot : model.picks[record])
                expected.push_back(shopSlots[slot].weapon);
            EXPECT_EQ(weaponsOf(record), expected) << record;
            EXPECT_EQ(playerRecords[record].weaponCount, 10);
        }
        // "48" on both channels.
        ASSERT_TRUE(stepUntil(
            [&]
            {
                return std::count_if(peer.received.begin(), peer.received.end(),
                                     [](const ScriptedPeer::Text& t)
                                     { return t.text == "48"; }) >= 2;
            }));
        std::vector<int> channels;
        for (const ScriptedPeer::Text& t : peer.received)
            if (t.text == "48")
                channels.push_back(t.channel);
        std::sort(channels.begin(), channels.end());
        EXPECT_EQ(channels, (std::vector<int>{0, 1}));
    }

    ScriptedPeer peer;
    PeerShop model;
    uint16_t shopListenPort = 0;
};

class ShopRoleTest : public ShopNetTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ShopRoleTest, APickIsSentAgainEverySecondUntilAcknowledgedAndAppliesOnce)
{
    const bool host = GetParam();
    enterAs(host);
    if (!host)
        peerPicks(4);
    // The shop's pick: "24" again every 1000 ms (250 steps) while no "25" comes.
    const int slot = offered().back();
    clickSlot(slot);
    ASSERT_TRUE(peerGot(pickText(24, slot)));
    std::vector<int> sends;
    for (int step = 1; step <= 760; ++step)
    {
        const int before = sentOn(0);
        runSteps(shop, 1);
        if (sentOn(0) != before)
            sends.push_back(step);
    }
    ASSERT_GE(sends.size(), 3u);
    EXPECT_LE(sends[0], 251);
    // A second in 4 ms steps: the count reaches 0 after 250 and is renewed when it falls below.
    for (size_t n = 1; n < sends.size(); ++n)
        EXPECT_NEAR(sends[n] - sends[n - 1], 250, 1) << n;
    ASSERT_TRUE(peerGot(pickText(24, slot), 1 + sends.size()));
    // "25" gives "26", and the re-sending stops.
    peer.Send(pickText(25, slot));
    ASSERT_TRUE(peerGot("26"));
    const int afterApply = sentOn(0);
    for (int step = 0; step < 600; ++step)
        runSteps(shop, 1);
    EXPECT_EQ(sentOn(0), afterApply);
    model.Apply(slot);
    if (host)
        peerPicks(6);
    // A second "26" for the peer's pick changes nothing.
    const PlayerRecord before[2] = {playerRecords[0], playerRecords[1]};
    const int remaining = picksRemaining;
    const int picker = currentPicker;
    peer.Send("26");
    mark("after the second apply");
    EXPECT_EQ(picksRemaining, remaining);
    EXPECT_EQ(currentPicker, picker);
    for (int record = 0; record < 2; ++record)
        EXPECT_EQ(weaponsOf(record),
                  std::vector<int32_t>(before[record].weaponSlots,
                                       before[record].weaponSlots + before[record].weaponCount));
    EXPECT_EQ(playerRecords[1 - localPicker()].weaponSlots[0], shopSlots[host ? 6 : 4].weapon);
}

TEST_P(ShopRoleTest, AWholeShopReachesTheMatchWithEqualRecords)
{
    enterAs(GetParam());
    playWholeShop({});
}

INSTANTIATE_TEST_SUITE_P(AsClientAndAsHost, ShopRoleTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Host" : "Client"; });

TEST_F(ShopNetTest, PicksOutOfRangeTakenOrOutOfTurnChangeNothing)
{
    enterAs(false); // the peer, the host, picks first
    peerPicks(3);
    shopPicks(5);
    ASSERT_EQ(currentPicker, 0) << "the peer's turn";
    const auto unchanged = [&](const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(picksRemaining, 18);
        EXPECT_EQ(playerRecords[0].weaponCount, 1);
        EXPECT_EQ(playerRecords[1].weaponCount, 1);
        EXPECT_EQ(currentPicker, 0);
    };
    const struct
    {
        const char* text;
        const char* answer;
    } bad[] = {
        {"24: 20", "25: 20"}, {"24: -1", "25: -1"}, {"24: 99999999999", "25: 2147483647"},
        {"24: 3", "25: 3"}, // taken by the peer
        {"24: 5", "25: 5"}, // taken by the shop
    };
    for (const auto& c : bad)
    {
        peer.Send(c.text);
        ASSERT_TRUE(peerGot(c.answer)) << c.text;
        peer.Send("26");
        mark(std::string("after ") + c.text);
        unchanged(c.text);
    }
    // A bare "24:" reads 0 and stops at its zero, whatever bytes follow it.
    peer.SendBytes(std::string("24:\0 17", 7));
    ASSERT_TRUE(peerGot("25: 0"));
    EXPECT_EQ(peer.Count("25: 17"), 0u);
    // Out of turn: on the shop's own turn a pick of the peer's does not apply.
    peerPicks(7);
    ASSERT_EQ(currentPicker, 1);
    peer.Send("24: 8");
    ASSERT_TRUE(peerGot("25: 8"));
    peer.Send("26");
    mark("after the pick out of turn");
    EXPECT_EQ(shopSlots[8].onOffer, 1);
    EXPECT_EQ(picksRemaining, 17);
    EXPECT_EQ(currentPicker, 1);
}

TEST_F(ShopNetTest, AnythingFromAnotherComputerIsDropped)
{
    enterAs(false);
    const struct
    {
        const char* text;
    } texts[] = {{"24: 2"}, {"26"}, {"25: 2"}, {"40"}, {"44"}, {"48"}, {"11: hello"}};
    // Through the shop's rules directly, and as datagrams from 127.0.0.2 through the network.
    nettest::RawSocket stranger("127.0.0.2");
    for (const auto& t : texts)
    {
        NetMessage message;
        message.address = address("127.0.0.2");
        message.port = peer.port;
        std::snprintf(message.text, sizeof message.text, "%s", t.text);
        message.length = int32_t(std::strlen(t.text)) + 1;
        EXPECT_FALSE(handleShopMessage(message)) << t.text;
        std::vector<uint8_t> bytes(size_t(kMaxSealedPacket) + 1, 0);
        std::memcpy(bytes.data() + 1, t.text, std::strlen(t.text) + 1);
        int length = int(std::strlen(t.text)) + 1;
        sealPacket(bytes.data() + 1, length);
        bytes[0] = kDatagramMark;
        bytes.resize(size_t(length) + 1);
        ASSERT_TRUE(stranger.Send(shopListenPort, bytes));
    }
    ASSERT_TRUE(stranger.AwaitDelivery());
    peerPicks(2);
    mark("after the strangers");
    EXPECT_EQ(picksRemaining, 19);
    EXPECT_EQ(shopCanceledBox.visible, 0);
    EXPECT_EQ(shopNetworkErrorBox.visible, 0);
    EXPECT_EQ(shopNetActive, 1);
    EXPECT_EQ(otherShopDone, 0);
    for (int n = 0; n < shopChat.messages.capacity; ++n)
    {
        const char* line = shopChat.messages.lines[n];
        EXPECT_EQ(std::string(line ? line : "").find("hello"), std::string::npos);
    }
}

TEST_F(ShopNetTest, QuitShowsTheCancelNoticeLeavingTheErrorAndChatStaysAsTyped)
{
    enterAs(true);
    const std::string typed = "100% sure: %s %d %n";
    mark(typed);
    EXPECT_EQ(std::string(shopChat.messages.lines[0]), "^1" + typed);

    peer.Send("44");
    ASSERT_TRUE(stepUntil([] { return shopCanceledBox.visible == 1; }));
    EXPECT_EQ(shopNetworkErrorBox.visible, 0);
    // Only the boxes run now; the notice's button leads to the lobby.
    clickAt(centreOf(shopCanceledBox.buttons[0].rect));
    EXPECT_EQ(requestedScene, SCENE_LOBBY);
    EXPECT_EQ(gameMode, MODE_TARGET_PRACTICE);

    gameMode = MODE_NETWORK;
    shopTerminate();
    enter();
    ASSERT_TRUE(offersIn());
    peer.Send("40");
    ASSERT_TRUE(stepUntil([] { return shopNetActive == 0; }));
    EXPECT_EQ(shopNetworkErrorBox.visible, 1);
    EXPECT_EQ(shopCanceledBox.visible, 0);
    // Escape no longer opens the End Game question over the notice.
    press(os::kVkEscape);
    frame();
    EXPECT_EQ(shopEndGameBox.visible, 0);
}

TEST_F(ShopNetTest, TheRandomButtonPicksEveryOwnTurnAndTellsTheOtherPlayer)
{
    enterAs(true);
    setMousePos(randomButtonCentre().x, randomButtonCentre().y);
    frame();
    recordLeftButton(true);
    frame();
    recordLeftButton(false);
    frame();
    ASSERT_EQ(netRandomPicking, 1);
    ASSERT_TRUE(peerGot("11: ^2LEFTY ^1is choosing weapons Randomly."));
    playWholeShop({true, false});
}

TEST_F(ShopNetTest, AShopDoneMessageBeforeTheLastApplyStillEndsWithEqualRecords)
{
    enterAs(true); // the peer, a client, makes the twentieth pick
    playWholeShop({false, true});
}

TEST_F(ShopNetTest, APickLeftUnansweredIsNotSentInTheNextShop)
{
    enterAs(true);
    const int slot = offered().front();
    clickSlot(slot);
    ASSERT_TRUE(peerGot(pickText(24, slot)));
    shopTerminate();
    enter();
    EXPECT_EQ(pickAcknowledged, 1);
    const int sent = sentOn(0);
    for (int step = 0; step < 600; ++step)
        runSteps(shop, 1);
    EXPECT_EQ(sentOn(0), sent) << "the old pick went out again";
    // A late "25" of the old shop asks nothing of the new one.
    peer.Send(pickText(25, slot));
    mark("after the late answer");
    EXPECT_EQ(peer.Count("26"), 0u);
    ASSERT_TRUE(offersIn());
    peer.received.clear();
    playWholeShop({});
}

TEST_F(ShopNetTest, YesTellsTheOtherPlayerFadesAndLeavesForTheLobby)
{
    enterAs(true); // its own turn: a click would pick, were it not leaving
    press(os::kVkEscape);
    frame();
    ASSERT_EQ(shopEndGameBox.visible, 1);
    clickAt(centreOf(shopEndGameBox.buttons[0].rect));
    ASSERT_TRUE(peerGot("44"));
    EXPECT_EQ(leavingGame, 1);
    EXPECT_EQ(requestedScene, SCENE_SHOP) << "left before the fade";
    // Only the boxes and the fade run now: no pick is taken meanwhile.
    clickSlot(offered().front());
    EXPECT_EQ(picksRemaining, 20);
    ASSERT_TRUE(frameUntil([] { return requestedScene == SCENE_LOBBY; }));
    EXPECT_GE(leaveFade, 0.5);
    ASSERT_TRUE(peerGot("40"));
    EXPECT_EQ(controlsLocked, 0);
}

} // namespace
