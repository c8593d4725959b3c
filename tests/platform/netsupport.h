// Loopback helpers for the network tests: free ports only, nothing leaves 127.0.0.0/8.
#pragma once
#include "platform/netconnection.h"
#include "platform/os/null/net_records.h"
#include "platform/shell.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace nettest {

inline uint32_t address(const char* dotted)
{
    uint32_t value = 0;
    EXPECT_TRUE(parseDottedAddress(dotted, value)) << dotted;
    return value;
}

// How long a test waits for something that does come on a sound build: only a broken build
// ever reaches it, so it is far beyond what the slowest loaded machine needs.
constexpr int kArrivalLimitMs = 30000;

// Polls until `done` holds; ENet keeps its own real clock, so this waits in real time.
template <typename Done> bool pollUntil(Done done, int limitMs = kArrivalLimitMs)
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
bool gatherUntil(NetLayer& layer, std::vector<NetEvent>& events, Done done,
                 int limitMs = kArrivalLimitMs)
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

// A raw UDP socket on a free loopback port, for datagrams no game would send. It never reads
// what reaches it, so its port also serves as one where nobody answers: unlike a closed port,
// no other process can take it meanwhile.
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
    // Waits until everything sent so far has reached its socket. Loopback delivery is work the
    // kernel may defer on a loaded machine while the sender goes on; it keeps the order of
    // sending, so a mark sent last to a socket of our own arrives last.
    bool AwaitDelivery() const
    {
        const RawSocket mark;
        if (!Send(mark.Port(), {kDatagramMark}))
            return false;
        enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
        return enet_socket_wait(mark.m_socket, &wait, kArrivalLimitMs) == 0 &&
               (wait & ENET_SOCKET_WAIT_RECEIVE) != 0;
    }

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

// Sends `count` copies of `bytes` to `port` and runs `service` after every 50, once they have
// arrived: a batch still held in the kernel could overflow the socket's buffer, or arrive after
// the test counted the flood.
template <typename Service>
bool sendFlood(const RawSocket& sender, uint16_t port, const std::vector<uint8_t>& bytes, int count,
               Service service)
{
    for (int sent = 1; sent <= count; ++sent)
    {
        if (!sender.Send(port, bytes))
            return false;
        if (sent % 50 == 0 || sent == count)
        {
            if (!sender.AwaitDelivery())
                return false;
            service();
        }
    }
    return true;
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
