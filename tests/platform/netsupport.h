// Loopback helpers for the network tests: free ports only, nothing leaves 127.0.0.0/8.
#pragma once
#include "nettraffic.h"
#include "platform/netconnection.h"
#include "platform/os/null/net_records.h"
#include "platform/os/null/records.h"
#include "platform/paths.h"
#include "platform/shell.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

inline uint32_t address(const char* dotted)
{
    uint32_t value = 0;
    EXPECT_TRUE(parseDottedAddress(dotted, value)) << dotted;
    return value;
}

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

// The log of this test process, read whole.
inline std::string readLog()
{
    std::ifstream in(userFilePath("log.txt"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void clearLog()
{
    std::filesystem::remove(userFilePath("log.txt"));
}

// Every network test starts with its log in the process's own user folder (never the shared
// working folder, where a test running beside it would empty it) and an empty send record.
class NetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shellState.portable = 0;
        os::netRecord = os::NetRecord{};
        clearLog();
    }
};

// Peers of a host in the given state.
inline size_t peersInState(const ENetHost* host, ENetPeerState state)
{
    size_t count = 0;
    for (size_t i = 0; i < host->peerCount; ++i)
        count += host->peers[i].state == state;
    return count;
}

// A listening layer and a connecting layer with one connection made between them.
class ConnectedPair : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        server.Start();
        ASSERT_TRUE(server.OpenListeningHost(0));
        port = server.ListeningPort(0);
        client.Start();
        id = client.OpenConnection("127.0.0.1", port);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(pollUntil(
            [&]
            {
                NetEvent event;
                while (client.PopNetEvent(event))
                    connected |= event.type == NET_EVENT_CONNECTED && event.id == id;
                while (server.PopNetEvent(event))
                    if (event.type == NET_EVENT_INCOMING)
                        serverId = event.id;
                return connected && serverId != 0;
            }));
    }
    NetLayer server;
    NetLayer client;
    uint16_t port = 0;
    uint32_t id = 0;
    uint32_t serverId = 0;
    bool connected = false;
};

} // namespace nettest
