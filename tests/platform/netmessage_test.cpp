/*
 * Runs the message layer over loopback and checks where each message ends up: sealed into a
 * datagram when its address has no peer, parked while that peer's connection is being made, or
 * carried by the connection once it stands. A test builds one or more Side objects and drives them
 * by hand, since incoming traffic and connection news reach a side only when the test polls it or
 * receives from it. Results are read from the received messages, the datagrams noted in
 * os::netRecord, the log, and the lost peers gathered by a callback. That list and the fake clock
 * outlive a test, so the fixture sets both before each one.
 */
#include "netsupport.h"

#include "platform/netmessage.h"
#include "platform/os/null/records.h"
#include "platform/packetseal.h"
#include "platform/timer.h"

#include <cstring>
#include <string>

using namespace nettest;

namespace {

// A lost-peer callback is a plain function with no state of its own, so it reports through this
// file-level list. The fixture clears it, or one test's losses would count in the next.
std::vector<NetAddress> lostPeers;
void recordLostPeer(const NetAddress& peer)
{
    lostPeers.push_back(peer);
}

// The length counts the terminator and comes from the whole text: "45" gives 3, and 300 characters
// give 301. The copy stops at the size of the text array, so an overlong text arrives there
// without a terminator and SendNetMessage has to bound it.
NetMessage textMessage(uint32_t to, uint16_t port, const std::string& text)
{
    NetMessage message;
    message.address = to;
    message.port = port;
    message.length = int32_t(text.size()) + 1;
    memcpy(message.text, text.c_str(), std::min(text.size() + 1, sizeof message.text));
    return message;
}

// Compares the whole text array and not just the string, so a send that sealed or cleared the
// caller's record in place would show even past the terminator.
bool sameRecord(const NetMessage& a, const NetMessage& b)
{
    return a.address == b.address && a.port == b.port && a.length == b.length &&
           memcmp(a.text, b.text, sizeof a.text) == 0;
}

// One computer of a test game: its connection layer and its message layer, listening on a
// free port.
struct Side
{
    Side()
    {
        // The port is read back only after OpenNetHost has bound the host; tests aim their
        // messages at this number.
        NetMessage listen;
        messaging.OpenNetHost(listen);
        port = layer.ListeningPort(0);
    }
    // Must stay declared before messaging, which is constructed from it; members are destroyed in
    // reverse order, so the message layer also goes first.
    NetLayer layer;
    NetMessaging messaging{layer};
    uint16_t port = 0;
};

// Polls every side until `count` messages reached `to`.
std::vector<NetMessage> receiveAll(Side& to, std::vector<Side*> others, size_t count,
                                   int limitMs = kArrivalLimitMs)
{
    // The receiver needs no poll of its own, because ReceiveNetMessage services its network. The
    // queue is drained before the count is checked, so more than `count` messages can come back,
    // and at the time limit fewer do; callers therefore check the size. Tests that expect silence
    // pass a short limit and let it run out.
    std::vector<NetMessage> received;
    pollUntil(
        [&]
        {
            for (Side* other : others)
                other->messaging.PollNetMessages();
            NetMessage message;
            while (to.messaging.ReceiveNetMessage(message))
                received.push_back(message);
            return received.size() >= count;
        },
        limitMs);
    return received;
}

class NetMessageTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        lostPeers.clear();
        timer.Start();
        // Datagrams carry the time in their seal, so a fixed clock makes it predictable: the first
        // test unseals exactly 5000.
        os::fakeClock.set(5000);
    }
    const uint32_t loopback = address("127.0.0.1");
};

// Connects `from` to `to` and waits until both sides know the connection.
void connectSides(Side& from, Side& to, PeerLostCallback callback)
{
    // `to` is not serviced before the loop, so its peer count taken after this call is still the
    // old one. An ASSERT failing in here leaves only this helper, and the calling test runs on.
    from.messaging.ConnectPeer(textMessage(address("127.0.0.1"), to.port, ""), callback);
    const size_t peersBefore = to.messaging.Peers().size();
    ASSERT_TRUE(pollUntil(
        [&]
        {
            from.messaging.PollNetMessages();
            to.messaging.PollNetMessages();
            if (from.messaging.Peers().empty())
                return false;
            // A connected ENet peer on one side is not enough: the other message layer must have
            // polled the news and listed its new peer too, or a test that sends from that side
            // would find no peer and fall back to a datagram.
            ENetPeer* peer = from.layer.FindConnection(from.messaging.Peers().back().connectionId);
            return peer != nullptr && peer->state == ENET_PEER_STATE_CONNECTED &&
                   to.messaging.Peers().size() > peersBefore;
        }));
}

} // namespace

TEST_F(NetMessageTest, MessageToAnAddressWithoutPeerIsADatagram)
{
    Side receiver;
    Side sender;
    const std::string longText(300, 'L');
    const NetMessage messages[] = {textMessage(loopback, receiver.port, "45"),
                                   textMessage(loopback, receiver.port, longText)};
    for (const NetMessage& message : messages)
    {
        const NetMessage before = message;
        EXPECT_EQ(sender.messaging.SendNetMessage(message, 0), 1);
        EXPECT_TRUE(sameRecord(message, before));
    }
    ASSERT_EQ(os::netRecord.sent.size(), 2u);
    const os::SentDatagram& first = os::netRecord.sent[0];
    EXPECT_EQ(first.address, loopback);
    EXPECT_EQ(first.port, receiver.port);
    // One leading byte, 6 bytes of seal and the 3 bytes of "45" with its terminator make 10. The
    // leading 13 is not part of the sealed packet, so unsealing starts at the second byte with
    // length 9.
    ASSERT_EQ(first.bytes.size(), 1u + 6 + 3);
    EXPECT_EQ(first.bytes[0], 13);
    std::vector<uint8_t> packet(first.bytes.begin() + 1, first.bytes.end());
    // unsealPacket gets a bare pointer and cannot see how large the buffer is, so it is given the
    // full size of a sealed packet.
    packet.resize(kMaxSealedPacket);
    int length = 9;
    EXPECT_EQ(unsealPacket(packet.data(), length), 5000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(packet.data()), "45");

    const std::vector<NetMessage> received = receiveAll(receiver, {}, 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].address, loopback);
    EXPECT_NE(received[0].port, 0);
    EXPECT_EQ(received[0].length, 3);
    EXPECT_STREQ(received[0].text, "45");
    // The 300 characters are cut to 249. Here the length counts no terminator, unlike the 3 of
    // "45", but the zeros after the text still end the string.
    EXPECT_EQ(received[1].length, 249);
    EXPECT_EQ(std::string(received[1].text), std::string(249, 'L'));
    for (size_t i = 249; i < sizeof received[1].text; ++i)
        EXPECT_EQ(received[1].text[i], 0);

    // The answer goes back to the sender's outgoing socket, where it is intercepted too.
    NetMessage reply = textMessage(received[0].address, received[0].port, "46");
    EXPECT_EQ(receiver.messaging.SendNetMessage(reply, 0), 1);
    const std::vector<NetMessage> replies = receiveAll(sender, {}, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_STREQ(replies[0].text, "46");
    EXPECT_NE(replies[0].port, receiver.port) << "datagrams leave from the outgoing socket";
}

TEST_F(NetMessageTest, BroadcastLeavesTheRecordAndReportsTheSend)
{
    os::netRecord.ownAddress = address("192.168.7.9");
    Side sender;
    NetMessage message = textMessage(kBroadcastAddress, 28519, "1: query");
    const NetMessage before = message;
    EXPECT_EQ(sender.messaging.BroadcastNetMessage(message), 0) << "nothing went out";
    os::netRecord.otherDestinationsAccepted = true;
    EXPECT_EQ(sender.messaging.BroadcastNetMessage(message), 1);
    EXPECT_EQ(sender.messaging.SendNetMessage(message, 0), 1);
    EXPECT_TRUE(sameRecord(message, before));
    ASSERT_EQ(os::netRecord.sent.size(), 6u);
    EXPECT_EQ(os::netRecord.sent[4].address, address("192.168.7.255"));
    EXPECT_EQ(os::netRecord.sent[5].address, address("255.255.255.255"));
    EXPECT_EQ(os::netRecord.sent[5].port, 28519);
}

TEST_F(NetMessageTest, MessagesForAConnectingPeerArriveInOrder)
{
    Side host;
    Side client;
    client.messaging.ConnectPeer(textMessage(loopback, host.port, ""), recordLostPeer);
    ASSERT_EQ(client.messaging.Peers().size(), 1u);
    const uint32_t id = client.messaging.Peers()[0].connectionId;
    ASSERT_NE(id, 0u);

    const NetMessage first = textMessage(loopback, host.port, "29: 3");
    const NetMessage second = textMessage(loopback, host.port, "27: 45");
    EXPECT_EQ(client.messaging.SendNetMessage(first, 0), 1);
    // This one goes on channel 1 and its neighbours on channel 0. ENet keeps order only within a
    // channel, so the order expected below depends on the parked messages being handed over in
    // turn.
    EXPECT_EQ(client.messaging.SendNetMessage(second, 1), 1);
    EXPECT_TRUE(os::netRecord.sent.empty()) << "parked, not sent as datagrams";

    // The connection is made, but the client has not yet polled the news: a third message
    // must still go after the two parked ones.
    ASSERT_TRUE(pollUntil(
        [&]
        {
            // Services the connection layers directly: PollNetMessages would let the client's
            // message layer see the new connection and send the parked messages before the third
            // one is given to it.
            client.layer.ServiceNetwork();
            host.layer.ServiceNetwork();
            const ENetPeer* peer = client.layer.FindConnection(id);
            return peer && peer->state == ENET_PEER_STATE_CONNECTED;
        }));
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, host.port, "28: 80"), 0), 1);

    const std::vector<NetMessage> received = receiveAll(host, {&client}, 3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_STREQ(received[0].text, "29: 3");
    EXPECT_STREQ(received[1].text, "27: 45");
    EXPECT_STREQ(received[2].text, "28: 80");
    EXPECT_EQ(received[0].address, loopback);
    ASSERT_EQ(host.messaging.Peers().size(), 1u) << "the incoming connection became a peer";
    EXPECT_EQ(host.messaging.Peers()[0].address, loopback);
    EXPECT_EQ(received[0].port, host.messaging.Peers()[0].port);
    EXPECT_TRUE(lostPeers.empty());
}

TEST_F(NetMessageTest, FailedConnectDropsParkedMessagesAndReportsOnce)
{
    Side client;
    // Holds its port open for the whole test without ever answering, so the connect can only time
    // out and no other program can take the port and reply.
    const RawSocket silent;
    const uint16_t port = silent.Port();
    client.messaging.ConnectPeer(textMessage(loopback, port, ""), recordLostPeer);
    const uint32_t id = client.messaging.Peers().at(0).connectionId;
    // Gives up after 200 to 800 ms without an acknowledgement; ENet's default limits of 5 and 30
    // seconds would make the test slow.
    enet_peer_timeout(client.layer.FindConnection(id), 1, 200, 800);
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, port, "12: me"), 0), 1);
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, port, "39"), 0), 1);

    ASSERT_TRUE(pollUntil(
        [&]
        {
            client.messaging.PollNetMessages();
            return !lostPeers.empty();
        }));
    // The condition never holds, so this polls for the full 100 ms and gives a second report of
    // the same loss time to appear.
    pollUntil(
        [&]
        {
            client.messaging.PollNetMessages();
            return false;
        },
        100);
    ASSERT_EQ(lostPeers.size(), 1u);
    EXPECT_EQ(lostPeers[0].address, loopback);
    EXPECT_EQ(lostPeers[0].port, port);
    EXPECT_TRUE(client.messaging.Peers().empty());
    EXPECT_TRUE(os::netRecord.sent.empty());

    // The address has no peer any more: the next message is a datagram.
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, port, "0"), 0), 1);
    EXPECT_EQ(os::netRecord.sent.size(), 1u);
}

TEST_F(NetMessageTest, FirstPeerOfAnAddressGetsTheMessages)
{
    Side host;
    Side first;
    Side second;
    connectSides(first, host, nullptr);
    connectSides(second, host, nullptr);
    ASSERT_EQ(host.messaging.Peers().size(), 2u);

    // Port 1 belongs to neither peer, so the peer is found by address alone; both share the
    // loopback address and the one that connected first wins.
    EXPECT_EQ(host.messaging.SendNetMessage(textMessage(loopback, 1, "13: 777"), 0), 1);
    const std::vector<NetMessage> atFirst = receiveAll(first, {&host, &second}, 1);
    ASSERT_EQ(atFirst.size(), 1u);
    EXPECT_STREQ(atFirst[0].text, "13: 777");
    EXPECT_TRUE(receiveAll(second, {&host, &first}, 1, 200).empty());
}

TEST_F(NetMessageTest, DisconnectAndCloseAll)
{
    Side host;
    Side client;
    connectSides(client, host, recordLostPeer);

    // Closing everything calls nobody and forgets what was queued.
    EXPECT_EQ(host.messaging.SendNetMessage(textMessage(loopback, 1, "8: a"), 0), 1);
    // Polls for the full 200 ms so that the host's message can reach the client's received queue,
    // which CloseAllPeers then has to empty.
    pollUntil(
        [&]
        {
            client.messaging.PollNetMessages();
            return false;
        },
        200);
    client.messaging.CloseAllPeers();
    EXPECT_TRUE(client.messaging.Peers().empty());
    NetMessage untouched = textMessage(1, 2, "keep");
    const NetMessage before = untouched;
    EXPECT_EQ(client.messaging.ReceiveNetMessage(untouched), 0);
    EXPECT_TRUE(sameRecord(untouched, before));
    EXPECT_TRUE(lostPeers.empty());

    // The host sees the connection go and runs its peer's callback.
    ASSERT_TRUE(pollUntil(
        [&]
        {
            host.messaging.PollNetMessages();
            return host.messaging.Peers().empty();
        }));

    // disconnectPeer runs the callback once and closes at once.
    connectSides(client, host, recordLostPeer);
    client.messaging.DisconnectPeer(textMessage(loopback, host.port, ""));
    ASSERT_EQ(lostPeers.size(), 1u);
    EXPECT_EQ(lostPeers[0].port, host.port);
    EXPECT_TRUE(client.messaging.Peers().empty());
    // With the peer already gone this finds nothing to close, and the callback must not run a
    // second time.
    client.messaging.DisconnectPeer(textMessage(loopback, host.port, ""));
    EXPECT_EQ(lostPeers.size(), 1u);
}

// ENet refuses a packet for a connection that is closing; the refused packet is freed (the
// sanitizer build reports it otherwise) and the send reports the loss.
TEST_F(NetMessageTest, SendToADisconnectingPeerIsRefusedAndFreed)
{
    Side host;
    Side client;
    connectSides(client, host, nullptr);
    ENetPeer* peer = client.layer.FindConnection(client.messaging.Peers().at(0).connectionId);
    ASSERT_NE(peer, nullptr);
    // Nothing may poll the client between this call and the send: its message layer must still
    // list the peer while ENet already refuses packets for it.
    enet_peer_disconnect(peer, 0);
    ASSERT_EQ(peer->state, ENET_PEER_STATE_DISCONNECTING);
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, host.port, "8: late"), 0), 0);
    EXPECT_TRUE(receiveAll(host, {&client}, 1, 100).empty());
}

TEST_F(NetMessageTest, BadSealIsConsumedAndYieldsNothing)
{
    Side receiver;
    RawSocket sender;
    std::vector<uint8_t> forged = datagram(12);
    ASSERT_TRUE(sender.Send(receiver.port, forged));
    // Empty or not, a refused message reports 0: what was consumed shows in the record.
    NetMessage message;
    const bool taken = pollUntil(
        [&]
        {
            message = NetMessage{};
            // No real message has a negative length, so -5 survives only a call that found nothing
            // queued. A consumed forgery overwrites it with 12, although the return value is 0
            // both times.
            message.length = -5;
            EXPECT_EQ(receiver.messaging.ReceiveNetMessage(message), 0);
            return message.length != -5;
        });
    ASSERT_TRUE(taken) << "the forged datagram arrives but does not unseal";
    EXPECT_EQ(message.length, 12);
    EXPECT_EQ(message.address, loopback);
    EXPECT_EQ(message.port, sender.Port());
    EXPECT_EQ(0, memcmp(message.text, forged.data() + 1, 12)) << "the packet as it arrived";
    NetMessage after;
    EXPECT_EQ(receiver.messaging.ReceiveNetMessage(after), 0);
    EXPECT_EQ(after.length, 0) << "nothing left of it";
}

TEST_F(NetMessageTest, RetryAfterAFailedConnectReusesThePeer)
{
    Side client;
    // Fill every peer slot of the outgoing host with connections nobody answers.
    for (int i = 0; i < kNetPeerCount; ++i)
    {
        // Each connect needs an address of its own, as a repeated one would reuse its peer. The
        // last octet runs from 2 to kNetPeerCount + 1, which stays valid up to a count of 254, and
        // never meets 127.0.1.1.
        const std::string to = "127.0.0." + std::to_string(i + 2);
        client.messaging.ConnectPeer(textMessage(address(to.c_str()), 9, ""), nullptr);
    }
    const uint32_t late = address("127.0.1.1");
    client.messaging.ConnectPeer(textMessage(late, 9, ""), nullptr);
    // A connect that got no slot still leaves a peer in the list, with connection id 0.
    ASSERT_EQ(client.messaging.Peers().size(), size_t(kNetPeerCount) + 1);
    EXPECT_EQ(client.messaging.Peers().back().connectionId, 0u) << "no peer slot was free";

    client.messaging.DisconnectPeer(textMessage(address("127.0.0.2"), 9, ""));
    // Closing one peer brought the list down to kNetPeerCount and freed a slot. The retry fills in
    // the entry left by the failed connect, with a new id and callback, so the count stays the
    // same; a second entry would make it one more.
    client.messaging.ConnectPeer(textMessage(late, 9, ""), recordLostPeer);
    ASSERT_EQ(client.messaging.Peers().size(), size_t(kNetPeerCount));
    const NetPeer& peer = client.messaging.Peers().back();
    EXPECT_EQ(peer.address, late);
    EXPECT_NE(peer.connectionId, 0u);
    EXPECT_EQ(peer.callback, recordLostPeer);

    os::netRecord.sent.clear();
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(late, 9, "12: me"), 0), 1);
    EXPECT_TRUE(os::netRecord.sent.empty()) << "parked for the connection, not a datagram";
    client.messaging.CloseAllPeers();
    EXPECT_TRUE(lostPeers.empty());
}

TEST_F(NetMessageTest, RefusedChannelsAndBindFailures)
{
    Side host;
    Side client;
    connectSides(client, host, nullptr);
    // Only channels 0 and 1 exist; a number on either side of them is refused with 0 while the
    // connection stays usable.
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, host.port, "x"), 2), 0);
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, host.port, "x"), -1), 0);
    EXPECT_EQ(client.messaging.SendNetMessage(textMessage(loopback, host.port, "ok"), 1), 1);

    NetLayer layer;
    NetMessaging messaging(layer);
    NetMessage taken;
    taken.port = host.port;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(messaging.OpenNetHost(taken), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Unable to bind to port " + std::to_string(host.port) + "\n");
    EXPECT_TRUE(layer.IsStarted()) << "outgoing connections still work";
}

TEST_F(NetMessageTest, FloodOfDatagramsStaysBoundedInTheReceivedQueue)
{
    Side receiver;
    RawSocket sender;
    constexpr int kFlood = 10000;
    // Polling during the flood moves datagrams on into the message layer's queue, so that is the
    // one that fills; the log below names no other.
    ASSERT_TRUE(sendFlood(sender, receiver.port, datagram(20), kFlood,
                          [&] { receiver.messaging.PollNetMessages(); }));
    size_t taken = 0;
    for (;;)
    {
        NetMessage message;
        message.length = -1;
        receiver.messaging.ReceiveNetMessage(message);
        // The return value cannot tell a refused message from an empty queue, so the untouched -1
        // marks the end and refused datagrams are counted too.
        if (message.length == -1)
            break;
        ++taken;
    }
    EXPECT_EQ(taken, kMaxQueuedDatagrams);
    const std::string started = "Datagram queue of the message layer full: dropping datagrams\n";
    EXPECT_EQ(readLog(), started);
    os::fakeClock.advance(RepeatReport::kIntervalMs);
    // Moving the clock writes nothing by itself; the next poll notices that the interval is over
    // and logs the count.
    receiver.messaging.PollNetMessages();
    EXPECT_EQ(readLog(), started + "Datagram queue of the message layer: " +
                             std::to_string(kFlood - kMaxQueuedDatagrams) + " datagrams dropped\n");
}
