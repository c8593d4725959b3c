// Traffic on loopback for the transport's tests and measurements: raw datagrams, forged ENet
// connects and a link that loses and delays. Nothing leaves 127.0.0.0/8.
#pragma once
#include "platform/netconnection.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace nettest {

// How long a test waits for something that does come on a sound build: only a broken build
// ever reaches it, so it is far beyond what the slowest loaded machine needs.
constexpr int kArrivalLimitMs = 30000;

// Waits until everything sent so far from `socket` has reached its destination. Loopback
// delivery is work the kernel may defer on a loaded machine while the sender goes on; it keeps
// the order of sending, so a mark sent last to a socket of our own arrives last.
inline bool awaitDeliveryFrom(ENetSocket socket)
{
    ENetSocket mark = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.1");
    enet_socket_bind(mark, &local);
    enet_socket_get_address(mark, &local);
    uint8_t byte = kDatagramMark;
    ENetBuffer buffer{&byte, 1};
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    const bool arrived = enet_socket_send(socket, &local, &buffer, 1) == 1 &&
                         enet_socket_wait(mark, &wait, kArrivalLimitMs) == 0 &&
                         (wait & ENET_SOCKET_WAIT_RECEIVE) != 0;
    enet_socket_destroy(mark);
    return arrived;
}

// A raw UDP socket on a free loopback port (of 127.0.0.1 or another address of 127.0.0.0/8),
// for datagrams no game would send. It never reads what reaches it, so its port also serves as
// one where nobody answers: unlike a closed port, no other process can take it meanwhile.
class RawSocket
{
public:
    explicit RawSocket(const char* bindAddress = "127.0.0.1")
    {
        m_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress local{};
        enet_address_set_host_ip(&local, bindAddress);
        enet_socket_bind(m_socket, &local);
        enet_socket_get_address(m_socket, &local);
        m_port = local.port;
    }
    ~RawSocket() { enet_socket_destroy(m_socket); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    uint16_t Port() const { return m_port; }
    bool Send(uint16_t port, const std::vector<uint8_t>& bytes) const
    {
        ENetAddress target{};
        enet_address_set_host_ip(&target, "127.0.0.1");
        target.port = port;
        ENetBuffer buffer{};
        buffer.data = const_cast<uint8_t*>(bytes.data());
        buffer.dataLength = bytes.size();
        return enet_socket_send(m_socket, &target, &buffer, 1) == int(bytes.size());
    }
    bool AwaitDelivery() const { return awaitDeliveryFrom(m_socket); }

private:
    ENetSocket m_socket;
    uint16_t m_port = 0;
};

inline std::vector<uint8_t> datagram(size_t afterMark, uint8_t first = kDatagramMark)
{
    std::vector<uint8_t> bytes(afterMark + 1, 'x');
    bytes[0] = first;
    return bytes;
}

// The first datagram of an ENet connect, as a peer with this connect id sends it.
inline std::vector<uint8_t> connectDatagram(uint32_t connectId)
{
    std::vector<uint8_t> bytes(2 + sizeof(ENetProtocolConnect), 0);
    bytes[0] = 0x0F; // the peer slot of a peer that has none yet
    bytes[1] = 0xFF;
    ENetProtocolConnect connect{};
    connect.header.command =
        uint8_t(ENET_PROTOCOL_COMMAND_CONNECT) | uint8_t(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    connect.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    connect.outgoingPeerID = ENET_HOST_TO_NET_16(0);
    connect.incomingSessionID = 0xFF;
    connect.outgoingSessionID = 0xFF;
    connect.mtu = ENET_HOST_TO_NET_32(1400);
    connect.windowSize = ENET_HOST_TO_NET_32(32768);
    connect.channelCount = ENET_HOST_TO_NET_32(2);
    connect.packetThrottleInterval = ENET_HOST_TO_NET_32(ENET_PEER_PACKET_THROTTLE_INTERVAL);
    connect.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
    connect.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
    connect.connectID = connectId;
    memcpy(bytes.data() + 2, &connect, sizeof connect);
    return bytes;
}

// A UDP link that loses and delays datagrams like a poor Internet path: the client sends to
// Port(), the link passes what it keeps to the server's port from a socket of its own and the
// answers back the same way. It needs no privileges; whoever drives it calls Pump often (every
// millisecond or so).

class LossyLink
{
public:
    LossyLink(uint16_t serverPort, int lossPercent, int delayMs, uint32_t seed)
        : m_lossPercent(lossPercent), m_delay(delayMs), m_random(seed | 1u)
    {
        m_clientSide = boundSocket();
        m_serverSide = boundSocket();
        enet_address_set_host_ip(&m_server, "127.0.0.1");
        m_server.port = serverPort;
        ENetAddress local{};
        enet_socket_get_address(m_clientSide, &local);
        m_port = local.port;
    }
    ~LossyLink()
    {
        enet_socket_destroy(m_clientSide);
        enet_socket_destroy(m_serverSide);
    }
    LossyLink(const LossyLink&) = delete;
    LossyLink& operator=(const LossyLink&) = delete;

    uint16_t Port() const { return m_port; }
    size_t Forwarded() const { return m_forwarded; }
    size_t Lost() const { return m_lost; }

    void Pump()
    {
        const auto now = std::chrono::steady_clock::now();
        Take(m_clientSide, true, now);
        Take(m_serverSide, false, now);
        while (!m_held.empty() && m_held.front().due <= now)
        {
            Held& held = m_held.front();
            ENetBuffer buffer{held.bytes.data(), held.bytes.size()};
            if (held.toServer)
                enet_socket_send(m_serverSide, &m_server, &buffer, 1);
            else if (m_knowClient)
                enet_socket_send(m_clientSide, &m_client, &buffer, 1);
            m_held.pop_front();
        }
    }

private:
    struct Held
    {
        std::chrono::steady_clock::time_point due;
        bool toServer;
        std::vector<uint8_t> bytes;
    };

    static ENetSocket boundSocket()
    {
        ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.1");
        enet_socket_bind(socket, &local);
        enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
        enet_socket_set_option(socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
        return socket;
    }

    // A fixed sequence per seed, so a run loses the same datagrams of its traffic.
    bool Lose()
    {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        return int(m_random % 100) < m_lossPercent;
    }

    void Take(ENetSocket socket, bool fromClient, std::chrono::steady_clock::time_point now)
    {
        for (;;)
        {
            std::vector<uint8_t> bytes(ENET_PROTOCOL_MAXIMUM_MTU);
            ENetBuffer buffer{bytes.data(), bytes.size()};
            ENetAddress from{};
            const int length = enet_socket_receive(socket, &from, &buffer, 1);
            if (length <= 0)
                return;
            if (fromClient)
            {
                m_client = from;
                m_knowClient = true;
            }
            if (Lose())
            {
                ++m_lost;
                continue;
            }
            ++m_forwarded;
            bytes.resize(size_t(length));
            // One delay for all keeps each direction in order, as most paths do.
            m_held.push_back({now + m_delay, fromClient, std::move(bytes)});
        }
    }

    int m_lossPercent;
    std::chrono::milliseconds m_delay;
    uint32_t m_random;
    ENetSocket m_clientSide;
    ENetSocket m_serverSide;
    ENetAddress m_server{};
    ENetAddress m_client{};
    bool m_knowClient = false;
    uint16_t m_port = 0;
    std::deque<Held> m_held;
    size_t m_forwarded = 0;
    size_t m_lost = 0;
};

// What became of a stream of reliable packets from a client layer to a server layer.
struct StreamRun
{
    bool connected = false;
    int delivered = 0;       // in order from the first
    bool outOfOrder = false; // a packet came before one sent earlier, or twice
    bool lost = false;       // the connection was dropped
    size_t peakWaiting = 0;  // the most data the server's peer held between services
    double seconds = 0;      // from the first send to the last delivery
};

// Connects `client` to `server` through `link` (its server side leads to the server's listening
// port), then sends `count` reliable packets of 255 bytes on channel 0: all at once for a rate
// of 0, else `perSecond` evenly. Stops when all arrived, the connection dropped or nothing
// arrived for `stallMs`.
inline StreamRun carryStream(NetLayer& server, NetLayer& client, LossyLink& link, int count,
                             int perSecond, int stallMs)
{
    using Clock = std::chrono::steady_clock;
    StreamRun run;
    const uint32_t id = client.OpenConnection("127.0.0.1", link.Port());
    uint32_t serverId = 0;
    const auto pump = [&](auto onServerEvent)
    {
        link.Pump();
        NetEvent event;
        while (client.PopNetEvent(event))
        {
            run.connected |= event.type == NET_EVENT_CONNECTED && event.id == id;
            run.lost |= event.type == NET_EVENT_DISCONNECTED;
        }
        while (server.PopNetEvent(event))
            onServerEvent(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto connectEnd = Clock::now() + std::chrono::milliseconds(stallMs);
    while (!(run.connected && serverId != 0) && !run.lost && Clock::now() < connectEnd)
        pump(
            [&](const NetEvent& event)
            {
                if (event.type == NET_EVENT_INCOMING)
                    serverId = event.id;
            });
    if (!run.connected || serverId == 0)
        return run;

    const auto start = Clock::now();
    auto lastArrival = start;
    int sent = 0;
    while (run.delivered < count && !run.lost)
    {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const int due = perSecond == 0 ? count : std::min(count, int(elapsed * perSecond) + 1);
        ENetPeer* peer = client.FindConnection(id);
        if (peer == nullptr)
            break;
        for (; sent < due; ++sent)
        {
            uint8_t bytes[kMaxNetPacket] = {};
            memcpy(bytes, &sent, sizeof sent);
            ENetPacket* packet = enet_packet_create(bytes, sizeof bytes, ENET_PACKET_FLAG_RELIABLE);
            if (enet_peer_send(peer, 0, packet) != 0)
            {
                enet_packet_destroy(packet);
                run.lost = true;
                break;
            }
        }
        enet_host_flush(peer->host);
        pump(
            [&](const NetEvent& event)
            {
                if (event.type == NET_EVENT_DISCONNECTED && event.id == serverId)
                    run.lost = true;
                if (event.type != NET_EVENT_DATA || event.id != serverId)
                    return;
                int number = -1;
                memcpy(&number, event.payload->data, sizeof number);
                if (number == run.delivered)
                    ++run.delivered;
                else
                    run.outOfOrder = true;
                lastArrival = Clock::now();
            });
        if (const ENetPeer* receiver = server.FindConnection(serverId))
            run.peakWaiting = std::max(run.peakWaiting, receiver->totalWaitingData);
        if (Clock::now() - lastArrival > std::chrono::milliseconds(stallMs))
            break;
    }
    run.seconds = std::chrono::duration<double>(lastArrival - start).count();
    return run;
}

} // namespace nettest
