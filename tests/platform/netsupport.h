// Loopback helpers for the network tests: free ports only, nothing leaves 127.0.0.0/8.
#pragma once
#include "platform/netconnection.h"
#include "platform/os/null/net_records.h"
#include "platform/shell.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace nettest
{

inline uint32_t address(const char* dotted)
{
    uint32_t value = 0;
    EXPECT_TRUE(parseDottedAddress(dotted, value)) << dotted;
    return value;
}

// Polls until `done` holds; ENet keeps its own real clock, so this waits in real time. The
// limit only keeps a broken build from hanging.
template <typename Done> bool pollUntil(Done done, int limitMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Keeps every event the layer reports until `done` holds.
template <typename Done>
bool gatherUntil(NetLayer& layer, std::vector<NetEvent>& events, Done done, int limitMs = 5000)
{
    return pollUntil(
        [&]
        {
            NetEvent event;
            while (layer.PopNetEvent(event))
                events.push_back(std::move(event));
            return done();
        },
        limitMs);
}

// Polls for a while and keeps whatever the layer reports.
inline void collect(NetLayer& layer, std::vector<NetEvent>& events, int ms = 100)
{
    gatherUntil(
        layer, events, [] { return false; }, ms);
}

// A raw UDP socket on a free loopback port, for datagrams no game would send.
class RawSocket
{
public:
    RawSocket()
    {
        m_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.1");
        enet_socket_bind(m_socket, &local);
        enet_socket_get_address(m_socket, &local);
        m_port = local.port;
    }
    ~RawSocket() { enet_socket_destroy(m_socket); }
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

private:
    ENetSocket m_socket;
    uint16_t m_port = 0;
};

// A loopback port that nothing listens on. The layer's own outgoing socket gets its port
// first, so the port cannot turn out to be that socket's, which would answer itself.
inline uint16_t closedPort(NetLayer& layer)
{
    RawSocket socket;
    NetPayload payload;
    strcpy(payload.address, "127.0.0.1");
    payload.idOrPort = socket.Port();
    EXPECT_EQ(layer.SendDatagram(payload), 0);
    return socket.Port();
}

inline std::vector<uint8_t> datagram(size_t afterMark, uint8_t first = kDatagramMark)
{
    std::vector<uint8_t> bytes(afterMark + 1, 'x');
    bytes[0] = first;
    return bytes;
}

// A started layer listening on a free port.
struct ListeningLayer
{
    ListeningLayer()
    {
        layer.Start();
        EXPECT_TRUE(layer.OpenListeningHost(0));
        port = layer.ListeningPort(0);
    }
    NetLayer layer;
    uint16_t port = 0;
};

// Every network test starts with its log in the process's own user folder (never the shared
// working folder, where a test running beside it would empty it) and an empty send record.
class NetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState.portable = 0;
        os::netRecord = os::NetRecord{};
    }
};

} // namespace nettest
