// The lower half of the network transport: ENet hosts, numbered connections, one queue of
// events, connectionless datagrams on the game's own socket and the own IPv4 address.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

enum NetEventType : int32_t
{
    NET_EVENT_DATA = 1,         // a packet arrived on a connection
    NET_EVENT_DATAGRAM = 2,     // a connectionless datagram arrived
    NET_EVENT_INCOMING = 4,     // a remote computer connected to us
    NET_EVENT_CONNECTED = 5,    // one of our own connections is established
    NET_EVENT_DISCONNECTED = 6, // a connection was lost or closed by the other side
};

constexpr int kNetAddressText = 16; // "255.255.255.255" and its zero
constexpr int kMaxNetPacket = 255;  // longer packets and datagrams are dropped
constexpr int kNetChannels = 2;
constexpr int kNetPeerCount = 32;
constexpr uint8_t kDatagramMark = 13; // first byte of every connectionless datagram
// A flood of datagrams from anyone on the network must not grow memory without bound.
constexpr size_t kMaxQueuedDatagrams = 1024;
// The data a peer may hold for packets that wait behind a lost one. ENet refuses even the lost
// packet's resend once this is full, and the connection stalls until it drops: over a link of
// 100 ms and 10% loss, a stream of 3,000 packets a second stalled with 1 MiB and never with
// 2 MiB; this leaves room for twice that.
constexpr size_t kMaxPeerWaitingData = 4 << 20;

struct NetPayload
{
    int32_t idOrPort = 0;               // connection id, or the sender's / destination's UDP port
    char address[kNetAddressText] = {}; // dotted IPv4 of a datagram's sender or destination
    int32_t channel = 0;
    int32_t length = 0; // 0 to 255
    uint8_t data[256] = {};
};

struct NetEvent
{
    int32_t type = 0;
    uint32_t id = 0;                     // connection id; the sender's port for a datagram
    std::unique_ptr<NetPayload> payload; // data and datagram events only
};

// One shared record, overwritten by every getConnectionInfo.
struct ConnectionInfo
{
    int32_t connected = 0;  // 1 when the ENet peer is in its connected state
    uint32_t roundTrip = 0; // milliseconds
    uint16_t port = 0;
    char address[kNetAddressText] = {};
};

// Ids run 1, 2, ..., 4294967294, 1, ...; 0 means no connection.
uint32_t nextConnectionId(uint32_t last);

// Dotted IPv4 text of an address in network byte order, and back. False for text that is not
// a dotted IPv4 address.
void formatDottedAddress(uint32_t address, char (&text)[kNetAddressText]);
bool parseDottedAddress(const char* text, uint32_t& address);

// True for a datagram that ENet may parse: a header and a whole run of known, complete,
// unsplit commands for a peer slot the host has. Nothing else of ours is fragmented or
// compressed, so such traffic is not ours and never reaches ENet's parser.
bool isWellFormedEnetDatagram(const uint8_t* bytes, size_t length, size_t peerCount);

// A fault anyone on the network can repeat thousands of times a second must not fill the log:
// the first of a run is reported in full, the rest as counts at most once per interval. A run
// ends when an interval passes without one.
class RepeatReport
{
public:
    static constexpr uint32_t kIntervalMs = 10000;
    bool Occurred(uint32_t nowMs);   // counts one; true when it starts a run
    size_t DueCount(uint32_t nowMs); // the count to report now (those since the last report), or 0

private:
    bool m_running = false;
    uint32_t m_lastReportMs = 0;
    size_t m_unreported = 0;
};

// Counts queued datagrams against kMaxQueuedDatagrams; the excess is dropped. A flood is
// logged when it starts and then with its count, however the reader drains the queue.
class DatagramCap
{
public:
    explicit DatagramCap(const char* where) : m_where(where) {}
    bool Admit();   // true: there was room, and the datagram now counts
    void Release(); // a counted datagram left the queue
    void Reset();   // the queue was emptied
    void Tick();    // logs the count of a flood when it is due; the reader calls it every poll

private:
    const char* m_where;
    size_t m_queued = 0;
    RepeatReport m_drops;
};

// What the layer keeps of each of its hosts against floods from the network: the run of failed
// services, the connects admitted in the current second and the age of every handshake.
struct HostWatch
{
    struct Handshake
    {
        bool watched = false;
        uint32_t connectId = 0;
        uint32_t startMs = 0;
    };
    ENetHost* host = nullptr;
    RepeatReport failures;
    uint32_t connectWindowMs = 0;
    int connectsInWindow = 0;
    std::array<Handshake, kNetPeerCount> handshakes{};
};

class NetLayer
{
public:
    NetLayer() = default;
    ~NetLayer();
    NetLayer(const NetLayer&) = delete;
    NetLayer& operator=(const NetLayer&) = delete;

    int Start(); // 0; the client host may still be missing (logged), then nothing is sent
    bool IsStarted() const { return m_started; }
    uint32_t OwnAddress() const { return m_ownAddress; }

    // Binds a host for incoming connections to any local address and `port` (0: a free
    // port). False when ENet cannot create it.
    bool OpenListeningHost(uint16_t port);
    uint16_t ListeningPort(size_t index) const;  // the port a listening host is bound to
    ENetHost* ListeningHost(size_t index) const; // null past the last one

    uint32_t OpenConnection(const char* address, uint16_t port); // 0 when ENet gives no peer
    int CloseConnection(uint32_t id);                            // 0, or 2 for an unknown id
    const ConnectionInfo* GetConnectionInfo(uint32_t id);        // null for an unknown id
    ENetPeer* FindConnection(uint32_t id) const;                 // null for an unknown id

    int ServiceNetwork();
    void ServiceHost(ENetHost* host);
    int PopNetEvent(NetEvent& event); // 1 when an event was taken, 0 when none is queued

    int SendDatagram(const NetPayload& payload);               // 0 handed to the socket, 6 error
    int BroadcastDatagram(NetPayload& payload, uint16_t port); // 0 when either went out

private:
    void Queue(int32_t type, uint32_t id, std::unique_ptr<NetPayload> payload);
    void ForgetPeer(ENetPeer* peer);
    void OnConnect(ENetPeer* peer);
    void OnReceive(ENetHost* host, ENetPeer* peer, int channel, const uint8_t* data, size_t length);
    void OnDisconnect(ENetPeer* peer);
    void Watch(ENetHost* host);
    HostWatch* WatchOf(const ENetHost* host);

    bool m_started = false;
    uint32_t m_ownAddress = 0;
    uint32_t m_idCounter = 0;
    ENetHost* m_clientHost = nullptr;
    std::mutex m_mutex; // the event queue
    std::deque<NetEvent> m_events;
    DatagramCap m_datagramCap{"connection layer"};
    std::vector<std::unique_ptr<HostWatch>> m_watches;
    std::vector<ENetPeer*> m_connections;
    std::vector<ENetHost*> m_listeningHosts;
    ConnectionInfo m_info;
};

// The program's one layer.
extern NetLayer netLayer;

int startNetLayer();
int closeConnection(uint32_t id);
