// The layer's guards against hostile traffic on a live host: each case builds its flood, its
// forged datagram or its stray connects on loopback.
#include "netsupport.h"

#include "platform/netconnection.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

using namespace nettest;

namespace {

std::string failureLine(uint16_t port)
{
    return "Network service failed on port " + std::to_string(port) + "\n";
}

// Big-endian 16- and 32-bit fields of a hand-made ENet command.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value >> 8);
    bytes[at + 1] = uint8_t(value);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    put16(bytes, at, uint16_t(value >> 16));
    put16(bytes, at + 2, uint16_t(value));
}

// A command of `size` bytes on channel 0 with `dataLength` bytes of data behind it, in the
// connected `peer`'s own slot and session; the caller fills in the fields of its kind.
std::vector<uint8_t> forgedCommand(const ENetPeer* peer, uint8_t command, size_t size,
                                   uint16_t sequence, size_t dataLengthAt, uint16_t dataLength)
{
    std::vector<uint8_t> bytes(2 + size + dataLength, 'f');
    put16(bytes, 0,
          uint16_t(peer->outgoingPeerID |
                   (peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT)));
    bytes[2 + offsetof(ENetProtocolCommandHeader, command)] = command;
    bytes[2 + offsetof(ENetProtocolCommandHeader, channelID)] = 0;
    put16(bytes, 2 + offsetof(ENetProtocolCommandHeader, reliableSequenceNumber), sequence);
    put16(bytes, 2 + dataLengthAt, dataLength);
    return bytes;
}

// The first of two fragments of a 400-byte packet, reliable or unreliable, as the connected
// `peer` would send it.
std::vector<uint8_t> firstFragment(const ENetPeer* peer, uint8_t command)
{
    const uint16_t sequence = uint16_t(peer->channels[0].outgoingReliableSequenceNumber + 1);
    std::vector<uint8_t> bytes =
        forgedCommand(peer, uint8_t(command | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE),
                      sizeof(ENetProtocolSendFragment), sequence,
                      offsetof(ENetProtocolSendFragment, dataLength), 200);
    put16(bytes, 2 + offsetof(ENetProtocolSendFragment, startSequenceNumber), sequence);
    put32(bytes, 2 + offsetof(ENetProtocolSendFragment, fragmentCount), 2);
    put32(bytes, 2 + offsetof(ENetProtocolSendFragment, fragmentNumber), 0);
    put32(bytes, 2 + offsetof(ENetProtocolSendFragment, totalLength), 400);
    put32(bytes, 2 + offsetof(ENetProtocolSendFragment, fragmentOffset), 0);
    return bytes;
}

// Sends from the socket and to the address of the connected `peer`, as its own traffic.
bool sendAs(const ENetPeer* peer, const std::vector<uint8_t>& bytes)
{
    ENetBuffer buffer{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    return enet_socket_send(peer->host->socket, &peer->address, &buffer, 1) == int(bytes.size());
}

bool holdsIncomingCommands(const ENetPeer* peer)
{
    for (size_t i = 0; i < peer->channelCount; ++i)
    {
        ENetChannel& channel = peer->channels[i];
        if (!enet_list_empty(&channel.incomingReliableCommands) ||
            !enet_list_empty(&channel.incomingUnreliableCommands))
            return true;
    }
    return peer->totalWaitingData != 0;
}

} // namespace

// Nothing of ours is fragmented or compressed: from a connected peer's own address and session,
// such datagrams still never reach ENet's parser, so they start no packet there.
TEST_F(ConnectedPair, FragmentsAndCompressedDatagramsLeaveNoPeerState)
{
    ENetPeer* sender = client.FindConnection(id);
    ENetPeer* receiver = server.FindConnection(serverId);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    std::vector<uint8_t> compressed = firstFragment(sender, ENET_PROTOCOL_COMMAND_SEND_RELIABLE);
    compressed[0] |= ENET_PROTOCOL_HEADER_FLAG_COMPRESSED >> 8;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"reliable fragment", firstFragment(sender, ENET_PROTOCOL_COMMAND_SEND_FRAGMENT)},
        {"unreliable fragment",
         firstFragment(sender, ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)},
        {"compressed", compressed},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(sendAs(sender, c.bytes));
        ASSERT_TRUE(awaitDeliveryFrom(sender->host->socket));
        server.ServiceNetwork();
        EXPECT_FALSE(holdsIncomingCommands(receiver)) << c.name;
        EXPECT_EQ(receiver->state, ENET_PEER_STATE_CONNECTED) << c.name;
    }
}

// Packets longer than any of the game's are refused before they are queued.
TEST_F(ConnectedPair, HostsRefusePacketsFarBeyondTheGamesOwn)
{
    ENetPeer* peer = client.FindConnection(id);
    ASSERT_NE(peer, nullptr);
    const struct
    {
        size_t length;
        bool taken;
    } cases[] = {{255, true}, {512, true}, {513, false}, {4096, false}, {1 << 20, false}};
    for (const auto& c : cases)
    {
        ENetPacket* packet = enet_packet_create(nullptr, c.length, ENET_PACKET_FLAG_RELIABLE);
        const bool taken = enet_peer_send(peer, 0, packet) == 0;
        EXPECT_EQ(taken, c.taken) << c.length;
        if (!taken)
            enet_packet_destroy(packet);
    }
}

// A peer that never sends the packet all its others wait for holds no more than the limit.
TEST_F(ConnectedPair, WaitingDataOfAPeerIsBounded)
{
    ENetPeer* sender = client.FindConnection(id);
    ENetPeer* receiver = server.FindConnection(serverId);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    constexpr uint16_t kLength = 500;
    const uint16_t skipped = uint16_t(sender->channels[0].outgoingReliableSequenceNumber + 1);
    const int count = int(kMaxPeerWaitingData / kLength) + 200;
    for (int i = 1; i <= count; ++i)
    {
        ASSERT_TRUE(
            sendAs(sender, forgedCommand(sender, ENET_PROTOCOL_COMMAND_SEND_RELIABLE,
                                         sizeof(ENetProtocolSendReliable), uint16_t(skipped + i),
                                         offsetof(ENetProtocolSendReliable, dataLength), kLength)));
        if (i % 50 == 0 || i == count)
        {
            ASSERT_TRUE(awaitDeliveryFrom(sender->host->socket));
            server.ServiceNetwork();
        }
    }
    EXPECT_GE(receiver->totalWaitingData, kMaxPeerWaitingData) << "the packets did arrive";
    EXPECT_LT(receiver->totalWaitingData, kMaxPeerWaitingData + kLength);
}

// Two programs on one computer connect; a flood of connections from one address does not take
// every slot.
TEST_F(NetTest, AtMostFourConnectionsPerAddress)
{
    ListeningLayer listening;
    constexpr int kClients = 5;
    NetLayer clients[kClients];
    uint32_t ids[kClients] = {};
    for (int i = 0; i < kClients; ++i)
    {
        clients[i].Start();
        ids[i] = clients[i].OpenConnection("127.0.0.1", listening.port);
        ASSERT_NE(ids[i], 0u);
        enet_peer_timeout(clients[i].FindConnection(ids[i]), 1, 1000, 2000);
    }
    int connected = 0;
    int refused = 0;
    ASSERT_TRUE(pollUntil(
        [&]
        {
            listening.layer.ServiceNetwork();
            for (NetLayer& layer : clients)
            {
                NetEvent event;
                while (layer.PopNetEvent(event))
                {
                    connected += event.type == NET_EVENT_CONNECTED;
                    refused += event.type == NET_EVENT_DISCONNECTED;
                }
            }
            return connected + refused == kClients;
        }));
    EXPECT_EQ(connected, 4);
    EXPECT_EQ(refused, 1);
}

// A datagram too long for ENet's buffer makes its service call fail. The datagrams behind a run
// of them come out of the same service, and the log says so once, then with a count at most
// every 10 s.
TEST_F(NetTest, FailedServicesGoOnAndAreLoggedOncePerInterval)
{
    os::fakeClock.set(100000);
    ListeningLayer listening;
    const uint16_t port = listening.port;
    RawSocket sender;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(sender.Send(port, datagram(5000)));
    ASSERT_TRUE(sender.Send(port, datagram(4)));
    ASSERT_TRUE(sender.AwaitDelivery());
    listening.layer.ServiceNetwork();
    NetEvent event;
    ASSERT_EQ(listening.layer.PopNetEvent(event), 1) << "one service reads past the failures";
    EXPECT_EQ(event.type, NET_EVENT_DATAGRAM);
    EXPECT_EQ(readLog(), failureLine(port));

    // Failures between good services within the interval add no line.
    for (int round = 0; round < 5; ++round)
    {
        os::fakeClock.advance(1000);
        ASSERT_TRUE(sender.Send(port, datagram(5000)));
        ASSERT_TRUE(sender.Send(port, datagram(4)));
        ASSERT_TRUE(sender.AwaitDelivery());
        ASSERT_EQ(listening.layer.PopNetEvent(event), 1);
        EXPECT_EQ(listening.layer.PopNetEvent(event), 0);
    }
    EXPECT_EQ(readLog(), failureLine(port));

    os::fakeClock.advance(RepeatReport::kIntervalMs - 5000);
    listening.layer.ServiceNetwork();
    const std::string counted = failureLine(port) + "Network service failed on port " +
                                std::to_string(port) + ": 45 times\n";
    EXPECT_EQ(readLog(), counted);

    // A quiet interval ends the run; the next failure is reported in full again.
    os::fakeClock.advance(RepeatReport::kIntervalMs);
    listening.layer.ServiceNetwork();
    EXPECT_EQ(readLog(), counted);
    ASSERT_TRUE(sender.Send(port, datagram(5000)));
    ASSERT_TRUE(sender.AwaitDelivery());
    listening.layer.ServiceNetwork();
    EXPECT_EQ(readLog(), counted + failureLine(port));
}

// A flood: the queue stops at its cap, the log says so once and then how many were dropped,
// and once drained the layer takes datagrams again.
TEST_F(NetTest, FloodOfDatagramsStaysBoundedAndIsLoggedOnce)
{
    os::fakeClock.set(7000);
    ListeningLayer listening;
    NetLayer& layer = listening.layer;
    const uint16_t port = listening.port;
    RawSocket sender;
    constexpr int kFlood = 10000;
    ASSERT_TRUE(sendFlood(sender, port, datagram(40), kFlood, [&] { layer.ServiceNetwork(); }));

    size_t queued = 0;
    NetEvent event;
    while (layer.PopNetEvent(event))
        ++queued;
    EXPECT_EQ(queued, kMaxQueuedDatagrams);
    const std::string started = "Datagram queue of the connection layer full: dropping datagrams\n";
    EXPECT_EQ(readLog(), started);

    os::fakeClock.advance(RepeatReport::kIntervalMs);
    EXPECT_EQ(layer.PopNetEvent(event), 0);
    EXPECT_EQ(readLog(), started + "Datagram queue of the connection layer: " +
                             std::to_string(kFlood - kMaxQueuedDatagrams) + " datagrams dropped\n");

    ASSERT_TRUE(sender.Send(port, datagram(1)));
    ASSERT_TRUE(sender.AwaitDelivery());
    std::vector<NetEvent> events;
    collect(layer, events, 50);
    EXPECT_EQ(events.size(), 1u);
}

// However the reader drains the queue, a flood adds a line when it starts and one with a count
// at most every interval; the counts add up to every datagram dropped.
TEST_F(NetTest, FloodLinesStayFewWhateverTheReaderTakes)
{
    const struct
    {
        uint32_t everySteps;
        int taken;
    } readers[] = {{1, 1}, {1, 30}, {50, 5000}};
    for (const auto& reader : readers)
    {
        clearLog();
        os::fakeClock.set(50000);
        DatagramCap cap("test reader");
        size_t queued = 0;
        size_t dropped = 0;
        constexpr uint32_t kStepMs = 4;
        constexpr uint32_t kFloodMs = 45000;
        for (uint32_t t = 0; t < kFloodMs + 30000; t += kStepMs)
        {
            if (t < kFloodMs)
                for (int i = 0; i < 40; ++i) // 10,000 a second
                {
                    if (cap.Admit())
                        ++queued;
                    else
                        ++dropped;
                }
            cap.Tick();
            if ((t / kStepMs) % reader.everySteps == 0)
                for (int i = 0; i < reader.taken && queued > 0; ++i, --queued)
                    cap.Release();
            os::fakeClock.advance(kStepMs);
        }
        std::istringstream log(readLog());
        std::string line;
        ASSERT_TRUE(std::getline(log, line));
        EXPECT_EQ(line, "Datagram queue of the test reader full: dropping datagrams");
        size_t lines = 1;
        size_t counted = 0;
        while (std::getline(log, line))
        {
            ++lines;
            unsigned long count = 0;
            ASSERT_EQ(sscanf(line.c_str(),
                             "Datagram queue of the test reader: %lu datagrams dropped", &count),
                      1)
                << line;
            counted += count;
        }
        EXPECT_EQ(counted, dropped) << reader.taken;
        EXPECT_LE(lines, 2 + kFloodMs / RepeatReport::kIntervalMs) << reader.taken;
    }
}

// Connects that never finish their handshake lose their slots after 3 s, and at most a few new
// connects a second reach ENet, whatever the number of addresses they come from.
TEST_F(ConnectedPair, HalfOpenConnectsAreBoundedAndReset)
{
    os::fakeClock.set(200000);
    ENetHost* host = server.ListeningHost(0);
    ASSERT_NE(host, nullptr);
    uint32_t connectId = 1;
    auto connectFrom = [&](const std::vector<const char*>& addresses, int each)
    {
        std::vector<std::unique_ptr<RawSocket>> senders;
        for (const char* from : addresses)
            for (int i = 0; i < each; ++i)
            {
                senders.push_back(std::make_unique<RawSocket>(from));
                ASSERT_TRUE(senders.back()->Send(port, connectDatagram(connectId++)));
            }
        for (const auto& sender : senders)
            ASSERT_TRUE(sender->AwaitDelivery());
        server.ServiceNetwork();
    };

    os::fakeClock.advance(1000);
    connectFrom({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, 4);
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT), 6u);
    os::fakeClock.advance(999);
    connectFrom({"127.0.0.6"}, 1);
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT), 6u);
    os::fakeClock.advance(1);
    connectFrom({"127.0.0.7", "127.0.0.8"}, 4);
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT), 12u);

    // The first six time out 3 s after they came, the next six a second later; the finished
    // handshake of the real connection stays.
    os::fakeClock.advance(1999);
    server.ServiceNetwork();
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT), 12u);
    os::fakeClock.advance(1);
    server.ServiceNetwork();
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT), 6u);
    os::fakeClock.advance(1000);
    server.ServiceNetwork();
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_ACKNOWLEDGING_CONNECT), 0u);
    EXPECT_EQ(peersInState(host, ENET_PEER_STATE_CONNECTED), 1u);
    const ConnectionInfo* info = server.GetConnectionInfo(serverId);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->connected, 1);
}

// Over a link of 100 ms and 10% loss each way, a burst of reliable packets (a client's sync log
// is one) waits behind each lost packet; the peer must hold that much, or it refuses the lost
// packet's own resend and the connection stalls until it drops.
TEST_F(NetTest, ReliableBurstCrossesALossyLink)
{
    ListeningLayer listening;
    NetLayer client;
    client.Start();
    LossyLink link(listening.port, 10, 100, 20261219);
    const StreamRun run = carryStream(listening.layer, client, link, 1024, 0, 10000);
    ASSERT_TRUE(run.connected);
    EXPECT_EQ(run.delivered, 1024);
    EXPECT_FALSE(run.outOfOrder);
    EXPECT_FALSE(run.lost);
    EXPECT_GT(link.Lost(), 0u);
}
