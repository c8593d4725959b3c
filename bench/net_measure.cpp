// Real-time measurements of the transport on loopback, too long for unit tests: what a lossy
// link needs of a peer's waiting data, how much of a real peer's traffic a flood of oversized
// datagrams costs, and how soon a real peer connects after a flood of connects. Prints one
// line per figure.
#include "platform/netconnection.h"
#include "platform/shell.h"
#include "tests/platform/nettraffic.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// Runs real NetLayer hosts on ports of the machine itself, each measurement with a fresh server so
// that no state carries over. The two floods pace their sending by elapsed time times rate, which
// catches up after a late wake-up, and service the layers once per step. main picks the groups to
// run from the first argument and gives the log a temporary home before the first layer starts.
constexpr auto kStep = std::chrono::milliseconds(4); // the game's fixed step

// Streams over a 100 ms, 10%-loss link with the server's waiting data set to `limit`.
void measureWaitingData(size_t limit, int count, int perSecond, uint32_t seed)
{
    NetLayer server;
    server.Start();
    server.OpenListeningHost(0);
    // ENet refuses further incoming packets for a peer whose waiting data has reached this limit.
    // It is set on the open host before the stream begins.
    server.ListeningHost(0)->maximumWaitingData = limit;
    NetLayer client;
    client.Start();
    LossyLink link(server.ListeningPort(0), 10, 100, seed);
    const StreamRun run = carryStream(server, client, link, count, perSecond, 10000);
    // Only a full count in the right order is called carried; otherwise the lost flag tells a
    // dropped connection from a stream that stopped.
    const char* outcome = run.delivered == count && !run.outOfOrder ? "carried"
                          : run.lost                                ? "DROPPED at"
                                                                    : "STALLED at";
    printf("waiting data limit %zu KiB, %d packets at %d/s (0: at once), seed %u: %s %d, peak "
           "held %zu KiB, %.1f s\n",
           limit / 1024, count, perSecond, seed, outcome, run.delivered, run.peakWaiting / 1024,
           run.seconds);
    fflush(stdout);
}

// A peer sends 20-byte datagrams at 250 a second for `seconds` while a flood of 5000-byte ones
// comes at `floodPerSecond`; the listening layer is serviced once a step.
void measureFloodLoss(int floodPerSecond, int seconds)
{
    NetLayer server;
    server.Start();
    server.OpenListeningHost(0);
    const uint16_t port = server.ListeningPort(0);
    // Atomic because the flood thread and this one share them. The thread holds references to
    // these locals, so it must be joined before the function returns.
    std::atomic<bool> flooding{true};
    std::atomic<long> floodSent{0};
    std::thread flood(
        [&]
        {
            RawSocket junk;
            const std::vector<uint8_t> oversized = datagram(5000);
            const auto start = Clock::now();
            while (flooding)
            {
                const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                // Sends whatever is due by now: at 5000 a second a wake-up after 200 microseconds
                // owes one datagram, and one after 10 ms owes 50.
                while (floodSent < long(elapsed * floodPerSecond))
                {
                    junk.Send(port, oversized);
                    ++floodSent;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    RawSocket peer;
    const std::vector<uint8_t> real = datagram(20);
    const int total = 250 * seconds;
    int sent = 0;
    long received = 0;
    const auto start = Clock::now();
    auto nextStep = start;
    // The extra half second lets datagrams still on their way be counted.
    while (Clock::now() - start < std::chrono::seconds(seconds) + std::chrono::milliseconds(500))
    {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // The cap on total matters in that extra time, when the rate alone would add another 125.
        while (sent < total && sent < int(elapsed * 250))
        {
            peer.Send(port, real);
            ++sent;
        }
        NetEvent event;
        // A datagram event carries the sender's port as its id, which keeps the flood's own
        // datagrams out of the count; the comparison adds 1 or 0.
        while (server.PopNetEvent(event))
            received += event.type == NET_EVENT_DATAGRAM && event.id == peer.Port();
        // Steps are counted from the start rather than from the last wake-up, so a late one does
        // not shift those after it.
        nextStep += kStep;
        std::this_thread::sleep_until(nextStep);
    }
    flooding = false;
    flood.join();
    // With 2500 sent and 2475 received this prints 1.00% lost.
    printf("flood of %d oversized datagrams/s for %d s (%ld sent): %ld of %d real datagrams "
           "arrived, %.2f%% lost\n",
           floodPerSecond, seconds, floodSent.load(), received, sent,
           100.0 * double(sent - received) / double(sent));
    fflush(stdout);
}

// Connect commands from 16 addresses of 127.0.0.0/8 at `perSecond` for `seconds`; then a real
// peer connects (it starts trying when the flood starts, or when it ends).
void measureConnectFlood(int perSecond, int seconds, bool tryDuringFlood)
{
    NetLayer server;
    server.Start();
    server.OpenListeningHost(0);
    const uint16_t port = server.ListeningPort(0);
    std::vector<std::unique_ptr<RawSocket>> senders;
    // Four sockets share each address, the last number running from 2 to 17, and each socket has
    // its own port.
    for (int i = 0; i < 64; ++i)
        senders.push_back(
            std::make_unique<RawSocket>(("127.0.1." + std::to_string(i % 16 + 2)).c_str()));
    NetLayer client;
    client.Start();
    // Zero stands for no attempt yet, so a real connection is opened once and later only after a
    // disconnect.
    uint32_t id = 0;
    const auto start = Clock::now();
    const auto floodEnd = start + std::chrono::seconds(seconds);
    long sent = 0;
    size_t mostHalfOpen = 0;
    uint32_t connectId = 1;
    auto nextStep = start;
    double connectedAfter = -1;
    while (Clock::now() < floodEnd + std::chrono::seconds(30) && connectedAfter < 0)
    {
        const auto now = Clock::now();
        if (now < floodEnd)
        {
            const double elapsed = std::chrono::duration<double>(now - start).count();
            // At 10000 a second each 4 ms step owes about 40 connects, spread over the sockets in
            // turn. Each has a new connect ID, because ENet takes the same ID from the same
            // address and port for a resend and ignores it.
            while (sent < long(elapsed * perSecond))
                senders[size_t(sent++) % senders.size()]->Send(port, connectDatagram(connectId++));
            // The second's delay has the flood well under way before the real peer tries.
            if (tryDuringFlood && id == 0 && elapsed >= 1)
                id = client.OpenConnection("127.0.0.1", port);
        }
        else if (id == 0)
            id = client.OpenConnection("127.0.0.1", port);
        NetEvent event;
        // The events themselves are not needed; popping them keeps the server serviced.
        while (server.PopNetEvent(event))
        {
        }
        const ENetHost* host = server.ListeningHost(0);
        size_t halfOpen = 0;
        // Counts the peers whose connect the server has answered but which have not yet confirmed
        // it. Each such peer holds one of the host's slots.
        for (size_t i = 0; i < host->peerCount; ++i)
            halfOpen += host->peers[i].state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
        mostHalfOpen = std::max(mostHalfOpen, halfOpen);
        while (client.PopNetEvent(event))
        {
            if (event.type == NET_EVENT_CONNECTED && event.id == id)
                connectedAfter = std::chrono::duration<double>(Clock::now() - floodEnd).count();
            // The new attempt replaces the id, so late events of the old connection no longer
            // match.
            if (event.type == NET_EVENT_DISCONNECTED && event.id == id)
                id = client.OpenConnection("127.0.0.1", port); // the game's player tries again
        }
        nextStep += kStep;
        std::this_thread::sleep_until(nextStep);
    }
    printf("connect flood of %d/s from 16 addresses for %d s (at most %zu of %d slots half-open), "
           "real peer trying %s: connected %.2f s after the flood's end\n",
           perSecond, seconds, mostHalfOpen, kNetPeerCount,
           tryDuringFlood ? "from 1 s into it" : "from its end", connectedAfter);
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The log goes to a folder of its own, not the user's.
    const std::string home =
        (std::filesystem::temp_directory_path() /
         ("net_measure_" + std::to_string(Clock::now().time_since_epoch().count())))
            .string();
    std::filesystem::create_directories(home);
    // Both variables are changed because a set XDG_DATA_HOME would take precedence over HOME under
    // the XDG rules.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    shellState.portable = 0;
    // A name other than all, waiting, loss or connect runs nothing.
    const std::string which = argc > 1 ? argv[1] : "all";
    if (which == "all" || which == "waiting")
    {
        // The second argument is in KiB: 256 becomes 262144 bytes. Without it six limits are
        // tried, which with three streams and three seeds makes 54 runs.
        const std::vector<size_t> limits =
            argc > 2
                ? std::vector<size_t>{size_t(atol(argv[2])) << 10}
                : std::vector<size_t>{64 << 10, 256 << 10, 512 << 10, 1 << 20, 2 << 20, 4 << 20};
        const uint32_t seeds = argc > 3 ? uint32_t(atoi(argv[3])) : 3;
        const struct
        {
            // A perSecond of 0 sends the whole count at once; the others last about 10 and 7
            // seconds at their rates.
            int count, perSecond;
        } streams[] = {{1024, 0}, {3000, 300}, {20000, 3000}};
        for (size_t limit : limits)
            for (const auto& stream : streams)
                for (uint32_t seed = 1; seed <= seeds; ++seed)
                    measureWaitingData(limit, stream.count, stream.perSecond, seed);
    }
    if (which == "all" || which == "loss")
        for (int rate : {2000, 5000, 10000})
            measureFloodLoss(rate, 10);
    if (which == "all" || which == "connect")
        for (bool during : {true, false})
            measureConnectFlood(10000, 10, during);
    std::filesystem::remove_all(home);
    return 0;
}
