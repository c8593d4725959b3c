/*
 * Exercises the network layer over real loopback sockets: connection ids, the check on incoming
 * ENet datagrams, connections, and the game's own connectionless datagrams. Sending calls are
 * followed by gathering events from the receiving layer until a condition holds, and often by a
 * further collect that would show surplus events. Where a destination cannot be reached for real,
 * the sent bytes are read from os::netRecord, which also supplies the machine's own address.
 * Payloads hold 0 to 255 bytes throughout.
 */
#include "netsupport.h"

#include "platform/netconnection.h"

#include <algorithm>
#include <cstring>

using namespace nettest;

namespace {

size_t countOf(const std::vector<NetEvent>& events, int32_t type)
{
    return size_t(std::count_if(events.begin(), events.end(),
                                [type](const NetEvent& e) { return e.type == type; }));
}

// Sends a reliable packet on channel 0, each byte holding the low eight bits of the length. It
// goes to ENet directly, so lengths the game would not send can be tried.
void sendRaw(ENetPeer* peer, size_t length)
{
    std::vector<uint8_t> bytes(length, uint8_t(length));
    ENetPacket* packet = enet_packet_create(bytes.data(), length, ENET_PACKET_FLAG_RELIABLE);
    ASSERT_EQ(enet_peer_send(peer, 0, packet), 0);
    // ENet only queues a packet on send; the flush puts it on the wire without servicing the host.
    enet_host_flush(peer->host);
}

} // namespace

TEST(NextConnectionId, WrapsPastTheLastIdToOne)
{
    // Id 0 is skipped because OpenConnection returns it for failure, and 0xFFFFFFFE is the last id
    // given out. A last value of 0xFFFFFFFF also leads to 1, where a plain increment would give 0.
    const struct
    {
        uint32_t last, next;
    } cases[] = {{0, 1}, {1, 2}, {0xFFFFFFFDu, 0xFFFFFFFEu}, {0xFFFFFFFEu, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(nextConnectionId(c.last), c.next) << c.last;
}

TEST(WellFormedEnetDatagram, PassesOnlyCompleteUnsplitCommands)
{
    // Header: peer slot (big-endian, flags in the top bits), then commands.
    const std::vector<uint8_t> ping = {0x00, 0x03, 0x85, 0x00, 0x00, 0x01};
    // 0x86 is the send-reliable command with the acknowledge flag, followed by the channel, a
    // sequence number, the data length in bytes 6 and 7, and the data itself.
    const std::vector<uint8_t> reliable = {0x00, 0x03, 0x86, 0x00, 0x00, 0x02,
                                           0x00, 0x03, 'a',  'b',  'c'};
    std::vector<uint8_t> twoCommands = reliable;
    // A datagram has one header for all its commands, so the ping's first two bytes are left out.
    twoCommands.insert(twoCommands.end(), ping.begin() + 2, ping.end());
    std::vector<uint8_t> connect(2 + sizeof(ENetProtocolConnect), 0);
    // Slot 0x0FFF means that no peer slot has been assigned yet, as in a first connect request.
    connect[0] = 0x0F;
    connect[1] = 0xFF;
    connect[2] =
        uint8_t(ENET_PROTOCOL_COMMAND_CONNECT) | uint8_t(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    std::vector<uint8_t> connectToSlot = connect;
    connectToSlot[0] = 0x00;
    connectToSlot[1] = 0x01;
    // The top bit announces two bytes of sent time, so the commands start at byte 4 instead of 2.
    std::vector<uint8_t> withSentTime = {0x80, 0x03, 0x12, 0x34};
    withSentTime.insert(withSentTime.end(), ping.begin() + 2, ping.end());
    // Has the full length of a fragment command, so it is refused for its kind and not for being
    // cut short.
    std::vector<uint8_t> fragment(2 + sizeof(ENetProtocolSendFragment), 0);
    fragment[2] = ENET_PROTOCOL_COMMAND_SEND_FRAGMENT;
    std::vector<uint8_t> compressed = ping;
    compressed[0] |= 0x40;
    std::vector<uint8_t> dataPastEnd = reliable;
    // Announces four data bytes where three follow.
    dataPastEnd[7] = 0x04;
    std::vector<uint8_t> hugeData = reliable;
    // Makes the announced length 0x8003, or 32771.
    hugeData[6] = 0x80;
    std::vector<uint8_t> unknownCommand = ping;
    unknownCommand[2] = 0x0D;
    std::vector<uint8_t> noCommand = ping;
    noCommand[2] = 0x00;
    std::vector<uint8_t> slotOutOfRange = ping;
    // A host with 32 peers has slots 0 to 31, so 32 is the first one out of range.
    slotOutOfRange[1] = 32;

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool passes;
    } cases[] = {
        {"ping", ping, true},
        {"reliable with data", reliable, true},
        {"two commands", twoCommands, true},
        {"connect", connect, true},
        {"connect to a slot (ENet answers it)", connectToSlot, true},
        {"sent time", withSentTime, true},
        {"empty", {}, false},
        {"one byte", {0x00}, false},
        {"header only", {0x00, 0x03}, false},
        {"sent time without room", {0x80, 0x03, 0x12}, false},
        {"command cut short", {0x00, 0x03, 0x85, 0x00, 0x00}, false},
        {"fragment", fragment, false},
        {"compressed", compressed, false},
        {"data past the end", dataPastEnd, false},
        {"data longer than any packet of the game", hugeData, false},
        {"unknown command", unknownCommand, false},
        {"command 0", noCommand, false},
        {"peer slot the host lacks", slotOutOfRange, false},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWellFormedEnetDatagram(c.bytes.data(), c.bytes.size(), 32), c.passes) << c.name;
}

TEST_F(ConnectedPair, PacketsUpTo255BytesAreDelivered)
{
    ENetPeer* peer = client.FindConnection(id);
    ASSERT_NE(peer, nullptr);
    sendRaw(peer, 255);
    sendRaw(peer, 256);
    // The empty packet goes last on the same reliable, ordered channel. Its arrival proves that
    // the 256-byte packet has already been dealt with.
    sendRaw(peer, 0);
    std::vector<NetEvent> events;
    ASSERT_TRUE(gatherUntil(server, events, [&] { return events.size() >= 2; }));
    collect(server, events, 50);
    ASSERT_EQ(events.size(), 2u) << "the 256-byte packet makes no event";
    EXPECT_EQ(events[0].type, NET_EVENT_DATA);
    EXPECT_EQ(events[0].id, serverId);
    ASSERT_NE(events[0].payload, nullptr);
    EXPECT_EQ(events[0].payload->length, 255);
    EXPECT_EQ(events[0].payload->data[254], 255);
    EXPECT_EQ(events[0].payload->channel, 0);
    EXPECT_EQ(events[1].type, NET_EVENT_DATA) << "the connection outlives the dropped packet";
    ASSERT_NE(events[1].payload, nullptr);
    EXPECT_EQ(events[1].payload->length, 0);
}

TEST_F(ConnectedPair, ClosingForgetsTheConnection)
{
    // An unknown id gives 2 and leaves the existing connection alone.
    EXPECT_EQ(client.CloseConnection(id + 1000), 2);
    EXPECT_NE(client.GetConnectionInfo(id), nullptr);

    const ConnectionInfo* info = server.GetConnectionInfo(serverId);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->connected, 1);
    EXPECT_STREQ(info->address, "127.0.0.1");

    EXPECT_EQ(client.CloseConnection(id), 0);
    EXPECT_EQ(client.GetConnectionInfo(id), nullptr);
    EXPECT_EQ(client.FindConnection(id), nullptr);
    // The id was forgotten at once, so closing it again is the same as closing an unknown one.
    EXPECT_EQ(client.CloseConnection(id), 2);

    std::vector<NetEvent> clientEvents;
    std::vector<NetEvent> serverEvents;
    // The server learns of the closing only through its own events. Once it has reported the
    // disconnect, its record of the connection is gone too.
    ASSERT_TRUE(gatherUntil(server, serverEvents,
                            [&] { return countOf(serverEvents, NET_EVENT_DISCONNECTED) > 0; }));
    collect(client, clientEvents, 50);
    EXPECT_EQ(countOf(clientEvents, NET_EVENT_DISCONNECTED), 0u) << "closing side gets none";
    EXPECT_EQ(countOf(serverEvents, NET_EVENT_DISCONNECTED), 1u);
    EXPECT_EQ(server.GetConnectionInfo(serverId), nullptr);
}

TEST_F(NetTest, DatagramsMarkedWithCarriageReturnAreDelivered)
{
    ListeningLayer listening;
    NetLayer& layer = listening.layer;
    const uint16_t port = listening.port;
    RawSocket sender;

    NetEvent none;
    // An empty queue gives 0 instead of waiting.
    EXPECT_EQ(layer.PopNetEvent(none), 0);

    std::vector<uint8_t> full = datagram(255);
    // Byte 0 is the carriage-return marker, so the last of the 256 bytes arrives as data[254].
    full[255] = 0x7E;
    ASSERT_TRUE(sender.Send(port, full));
    ASSERT_TRUE(sender.Send(port, datagram(256)));
    ASSERT_TRUE(sender.Send(port, datagram(0)));
    // None of these starts with the marker: text, a lone zero, a line feed in its place, and an
    // ENet ping addressed to no slot.
    for (const std::vector<uint8_t>& foreign :
         {std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, std::vector<uint8_t>{0x00},
          datagram(10, 0x0A), std::vector<uint8_t>{0x0F, 0xFF, 0x85, 0x00, 0x00, 0x01}})
        ASSERT_TRUE(sender.Send(port, foreign));
    ASSERT_TRUE(sender.AwaitDelivery());

    std::vector<NetEvent> events;
    collect(layer, events, 200);
    // Seven datagrams were sent. The 256-byte payload is one byte too long, which leaves the full
    // one and the empty one.
    ASSERT_EQ(events.size(), 2u) << "only the two datagrams of the game make events";
    for (const NetEvent& event : events)
    {
        EXPECT_EQ(event.type, NET_EVENT_DATAGRAM);
        // For a datagram the event's id is the sender's port, not a connection id.
        EXPECT_EQ(event.id, sender.Port());
        ASSERT_NE(event.payload, nullptr);
        EXPECT_EQ(event.payload->idOrPort, sender.Port());
        EXPECT_STREQ(event.payload->address, "127.0.0.1");
    }
    EXPECT_EQ(events[0].payload->length, 255);
    EXPECT_EQ(events[0].payload->data[0], 'x');
    EXPECT_EQ(events[0].payload->data[254], 0x7E);
    EXPECT_EQ(events[1].payload->length, 0);
}

TEST_F(NetTest, DatagramsFromTheOwnAddressAreDropped)
{
    // Loopback becomes the machine's own address, so the sender now looks like this computer
    // hearing itself. In the test above the same kind of datagram is delivered.
    os::netRecord.ownAddress = address("127.0.0.1");
    ListeningLayer listening;
    NetLayer& layer = listening.layer;
    RawSocket sender;
    ASSERT_TRUE(sender.Send(listening.port, datagram(4)));
    ASSERT_TRUE(sender.AwaitDelivery());
    std::vector<NetEvent> events;
    collect(layer, events, 100);
    EXPECT_TRUE(events.empty());
}

TEST_F(NetTest, DatagramsLeaveFromTheClientHost)
{
    NetLayer receiver;
    receiver.Start();
    ASSERT_TRUE(receiver.OpenListeningHost(0));
    NetLayer sender;
    sender.Start();

    NetPayload payload;
    strcpy(payload.address, "127.0.0.1");
    // When sending, idOrPort is the destination port; in a received datagram it is the port it
    // came from.
    payload.idOrPort = receiver.ListeningPort(0);
    payload.length = 3;
    memcpy(payload.data, "abc", 3);
    ASSERT_EQ(sender.SendDatagram(payload), 0);
    ASSERT_EQ(os::netRecord.sent.size(), 1u);
    // The layer puts the marker 13 in front when sending and the receiver takes it off again, so
    // length counts the three payload bytes only.
    EXPECT_EQ(os::netRecord.sent[0].bytes, (std::vector<uint8_t>{13, 'a', 'b', 'c'}));
    EXPECT_EQ(os::netRecord.sent[0].port, receiver.ListeningPort(0));

    std::vector<NetEvent> events;
    ASSERT_TRUE(gatherUntil(receiver, events, [&] { return !events.empty(); }));
    ASSERT_EQ(events[0].type, NET_EVENT_DATAGRAM);
    EXPECT_EQ(events[0].payload->length, 3);
    EXPECT_EQ(0, memcmp(events[0].payload->data, "abc", 3));

    const struct
    {
        const char* address;
        int32_t port;
        int32_t length;
    } refused[] = {{"not an address", 1, 3},
                   {"127.0.0.1", -1, 3},
                   {"127.0.0.1", 70000, 3},
                   {"127.0.0.1", 1, -1},
                   {"127.0.0.1", 1, 256}};
    // Each row has one fault: an unreadable address, a port below 0 or above 65535, or a length
    // outside 0 to 255.
    for (const auto& r : refused)
    {
        NetPayload bad;
        strcpy(bad.address, r.address);
        bad.idOrPort = r.port;
        bad.length = r.length;
        EXPECT_EQ(sender.SendDatagram(bad), 6) << r.address << " " << r.port << " " << r.length;
    }
    // Even a valid payload is refused before Start.
    NetLayer unstarted;
    EXPECT_EQ(unstarted.SendDatagram(payload), 6);
}

TEST_F(NetTest, BroadcastGoesToTheSubnetAndToAll)
{
    const struct
    {
        const char* own;
        std::vector<const char*> destinations;
    } cases[] = {
        {"192.168.1.17", {"192.168.1.255", "255.255.255.255"}},
        {"10.0.3.4", {"10.0.3.255", "255.255.255.255"}},
        {"0.0.0.0", {"255.255.255.255"}}, // no route: no subnet of our own
    };
    for (const auto& c : cases)
    {
        for (bool accepted : {false, true})
        {
            // A fresh record for each round, because sent keeps growing and its size is checked
            // below.
            os::netRecord = os::NetRecord{};
            os::netRecord.ownAddress = address(c.own);
            os::netRecord.otherDestinationsAccepted = accepted;
            NetLayer layer;
            layer.Start();
            NetPayload payload;
            payload.length = 2;
            payload.data[0] = 'h';
            payload.data[1] = 'i';
            // A refused send does not stop the next one: the checks below expect every destination
            // to have been tried even when the result is 6.
            EXPECT_EQ(layer.BroadcastDatagram(payload, 4321), accepted ? 0 : 6) << c.own;
            ASSERT_EQ(os::netRecord.sent.size(), c.destinations.size()) << c.own;
            for (size_t i = 0; i < c.destinations.size(); ++i)
            {
                EXPECT_EQ(os::netRecord.sent[i].address, address(c.destinations[i])) << c.own;
                EXPECT_EQ(os::netRecord.sent[i].port, 4321);
                EXPECT_EQ(os::netRecord.sent[i].bytes, (std::vector<uint8_t>{13, 'h', 'i'}));
            }
        }
    }
}

TEST_F(NetTest, ConnectingWhereNobodyAnswersEndsInOneDisconnect)
{
    NetLayer layer;
    layer.Start();
    // Keeps a port open without answering, so the connection attempt runs into its timeout.
    const RawSocket silent;
    // The id is valid at once, before any answer has come, and is the one the later disconnect
    // event carries.
    const uint32_t id = layer.OpenConnection("127.0.0.1", silent.Port());
    ASSERT_NE(id, 0u);
    // Shortens the peer's timeout to between 200 and 800 milliseconds; with ENet's defaults the
    // wait would last many seconds.
    enet_peer_timeout(layer.FindConnection(id), 1, 200, 800);
    std::vector<NetEvent> events;
    ASSERT_TRUE(gatherUntil(layer, events, [&] { return !events.empty(); }));
    collect(layer, events, 50);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, NET_EVENT_DISCONNECTED);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(layer.FindConnection(id), nullptr);
    // A name that cannot be resolved gives 0 straight away.
    EXPECT_EQ(layer.OpenConnection("no such computer.invalid", 1), 0u);
}
