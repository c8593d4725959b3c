#include "platform/netconnection.h"

#include "platform/log.h"
#include "platform/os/clock.h"
#include "platform/os/net.h"

#include <enet/enet.h>

#include <cstddef>
#include <cstring>

namespace {

// The game's packets stay under 300 bytes; these leave room for a 256-byte packet to reach
// the layer and be dropped there, but not for the megabytes ENet allows by default.
constexpr size_t kMaxEnetPacketSize = 512;
// Two programs on one computer need two; a few more cover reconnects still timing out.
constexpr size_t kMaxPeersPerAddress = 4;
// Each failed service drops one datagram ENet could not read (one over its 4096-byte buffer);
// giving up after the first would leave a flood of them in the socket, crowding out real
// traffic. The bound keeps a socket that fails for good from holding the game.
constexpr int kMaxServiceFailures = 256;
// A peer that has sent its connect but not answered our reply holds a slot meanwhile; from
// many addresses such connects would fill every slot until ENet times them out. A real peer
// answers within a round trip, and at most this many connects a second reach ENet, so half-open
// peers never hold every slot.
constexpr uint32_t kHandshakeLimitMs = 3000;
constexpr int kMaxNewConnectsPerSecond = 6;
static_assert(kMaxNewConnectsPerSecond * (kHandshakeLimitMs / 1000 + 1) < kNetPeerCount);

// The host being serviced: its intercept runs only inside the service call.
HostWatch* servicedWatch = nullptr;

void* idToData(uint32_t id)
{
    return reinterpret_cast<void*>(uintptr_t(id));
}

uint32_t peerId(const ENetPeer* peer)
{
    return uint32_t(reinterpret_cast<uintptr_t>(peer->data));
}

uint16_t readBE16(const uint8_t* bytes)
{
    return uint16_t((bytes[0] << 8) | bytes[1]);
}

// Bytes of data that follow a command of this kind, read from the command itself.
size_t commandDataLength(uint8_t command, const uint8_t* start)
{
    switch (command)
    {
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        return readBE16(start + offsetof(ENetProtocolSendReliable, dataLength));
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        return readBE16(start + offsetof(ENetProtocolSendUnreliable, dataLength));
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        return readBE16(start + offsetof(ENetProtocolSendUnsequenced, dataLength));
    default:
        return 0;
    }
}

// A datagram for no peer slot is a connect: ENet handles nothing else without a peer.
bool startsConnection(const uint8_t* bytes)
{
    const uint16_t peerField = readBE16(bytes);
    return (peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) ==
           ENET_PROTOCOL_MAXIMUM_PEER_ID;
}

bool admitConnect(const ENetHost* host)
{
    HostWatch* watch = servicedWatch;
    if (watch == nullptr || watch->host != host)
        return false;
    const uint32_t now = os::monotonicMs();
    if (now - watch->connectWindowMs >= 1000)
    {
        watch->connectWindowMs = now;
        watch->connectsInWindow = 0;
    }
    return watch->connectsInWindow++ < kMaxNewConnectsPerSecond;
}

// Frees the slots of peers whose handshake has taken too long. Only peers that connected to us
// wait in this state; our own connects are left to ENet's time-outs.
void resetStaleHandshakes(HostWatch& watch, uint32_t now)
{
    ENetHost* host = watch.host;
    for (size_t i = 0; i < host->peerCount && i < watch.handshakes.size(); ++i)
    {
        ENetPeer* peer = &host->peers[i];
        HostWatch::Handshake& handshake = watch.handshakes[i];
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT)
        {
            handshake.watched = false;
            continue;
        }
        if (!handshake.watched || handshake.connectId != peer->connectID)
        {
            handshake = {true, peer->connectID, now};
            continue;
        }
        if (now - handshake.startMs >= kHandshakeLimitMs)
        {
            enet_peer_reset(peer);
            handshake.watched = false;
        }
    }
}

// Runs inside ENet's receive path for every datagram a host of the layer reads. Ours come back
// out of the service call as a receive event without a peer, so they keep their place among
// ENet's own events; what is neither ours nor sound ENet traffic is dropped unparsed.
int ENET_CALLBACK interceptDatagram(ENetHost* host, ENetEvent* event)
{
    const uint8_t* bytes = host->receivedData;
    const size_t length = host->receivedDataLength;
    if (length > 0 && bytes[0] == kDatagramMark)
    {
        if (event == nullptr || length - 1 > size_t(kMaxNetPacket))
            return 1;
        ENetPacket* packet = enet_packet_create(nullptr, length - 1, 0);
        if (packet == nullptr)
            return 1;
        if (length > 1)
            memcpy(packet->data, bytes + 1, length - 1);
        event->type = ENET_EVENT_TYPE_RECEIVE;
        event->peer = nullptr;
        event->channelID = 0;
        event->data = 0;
        event->packet = packet;
        return 1;
    }
    if (!isWellFormedEnetDatagram(bytes, length, host->peerCount))
        return 1;
    return startsConnection(bytes) && !admitConnect(host) ? 1 : 0;
}

void configureHost(ENetHost* host)
{
    host->maximumPacketSize = kMaxEnetPacketSize;
    host->maximumWaitingData = kMaxPeerWaitingData;
    host->duplicatePeers = kMaxPeersPerAddress;
    host->intercept = interceptDatagram;
}

} // namespace

uint32_t nextConnectionId(uint32_t last)
{
    return last >= 0xFFFFFFFEu ? 1 : last + 1;
}

void formatDottedAddress(uint32_t address, char (&text)[kNetAddressText])
{
    ENetAddress enet{};
    enet.host = address;
    if (enet_address_get_host_ip(&enet, text, sizeof text) != 0)
        text[0] = 0;
}

bool parseDottedAddress(const char* text, uint32_t& address)
{
    ENetAddress enet{};
    if (enet_address_set_host_ip(&enet, text) != 0)
        return false;
    address = enet.host;
    return true;
}

bool isWellFormedEnetDatagram(const uint8_t* bytes, size_t length, size_t peerCount)
{
    if (length < offsetof(ENetProtocolHeader, sentTime))
        return false;
    const uint16_t peerField = readBE16(bytes);
    if (peerField & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED)
        return false;
    const size_t peerIndex =
        peerField & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerIndex != ENET_PROTOCOL_MAXIMUM_PEER_ID && peerIndex >= peerCount)
        return false;
    size_t at = (peerField & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
                    ? sizeof(ENetProtocolHeader)
                    : offsetof(ENetProtocolHeader, sentTime);
    if (at >= length)
        return false;
    while (at < length)
    {
        if (length - at < sizeof(ENetProtocolCommandHeader))
            return false;
        const uint8_t command = bytes[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (command == ENET_PROTOCOL_COMMAND_NONE || command >= ENET_PROTOCOL_COMMAND_COUNT ||
            command == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
            command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)
            return false;
        const size_t size = enet_protocol_command_size(command);
        if (size == 0 || length - at < size)
            return false;
        const size_t data = commandDataLength(command, bytes + at);
        if (data > kMaxEnetPacketSize || length - at - size < data)
            return false;
        at += size + data;
    }
    return true;
}

bool RepeatReport::Occurred(uint32_t nowMs)
{
    if (!m_running)
    {
        m_running = true;
        m_lastReportMs = nowMs;
        m_unreported = 1;
        return true;
    }
    ++m_unreported;
    return false;
}

size_t RepeatReport::DueCount(uint32_t nowMs)
{
    if (!m_running || nowMs - m_lastReportMs < kIntervalMs)
        return 0;
    const size_t count = m_unreported;
    if (count == 0)
        m_running = false;
    m_unreported = 0;
    m_lastReportMs = nowMs;
    return count;
}

bool DatagramCap::Admit()
{
    Tick();
    if (m_queued >= kMaxQueuedDatagrams)
    {
        if (m_drops.Occurred(os::monotonicMs()))
            logMessage("Datagram queue of the %s full: dropping datagrams\n", m_where);
        return false;
    }
    ++m_queued;
    return true;
}

void DatagramCap::Tick()
{
    if (const size_t dropped = m_drops.DueCount(os::monotonicMs()))
        logMessage("Datagram queue of the %s: %zu datagrams dropped\n", m_where, dropped);
}

void DatagramCap::Release()
{
    if (m_queued > 0)
        --m_queued;
}

void DatagramCap::Reset()
{
    m_queued = 0;
}

NetLayer::~NetLayer()
{
    for (ENetHost* host : m_listeningHosts)
        enet_host_destroy(host);
    if (m_clientHost != nullptr)
        enet_host_destroy(m_clientHost);
}

int NetLayer::Start()
{
    if (m_started)
        return 0;
    if (enet_initialize() != 0)
        logMessage("ENet could not be initialised\n");
    m_connections.clear();
    m_listeningHosts.clear();
    m_watches.clear();
    m_idCounter = 0;
    m_clientHost = enet_host_create(nullptr, kNetPeerCount, kNetChannels, 0, 0);
    if (m_clientHost != nullptr)
        Watch(m_clientHost);
    else
        logMessage("ENet could not create the host for outgoing connections\n");
    m_ownAddress = os::ownIPv4Address();
    m_started = true;
    return 0;
}

bool NetLayer::OpenListeningHost(uint16_t port)
{
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    ENetHost* host = enet_host_create(&address, kNetPeerCount, kNetChannels, 0, 0);
    if (host == nullptr)
        return false;
    Watch(host);
    m_listeningHosts.push_back(host);
    return true;
}

void NetLayer::Watch(ENetHost* host)
{
    configureHost(host);
    auto watch = std::make_unique<HostWatch>();
    watch->host = host;
    watch->connectWindowMs = os::monotonicMs();
    m_watches.push_back(std::move(watch));
}

HostWatch* NetLayer::WatchOf(const ENetHost* host)
{
    for (const auto& watch : m_watches)
        if (watch->host == host)
            return watch.get();
    return nullptr;
}

uint16_t NetLayer::ListeningPort(size_t index) const
{
    const ENetHost* host = ListeningHost(index);
    return host != nullptr ? host->address.port : 0;
}

ENetHost* NetLayer::ListeningHost(size_t index) const
{
    return index < m_listeningHosts.size() ? m_listeningHosts[index] : nullptr;
}

uint32_t NetLayer::OpenConnection(const char* text, uint16_t port)
{
    if (m_clientHost == nullptr)
        return 0;
    ENetAddress address{};
    if (enet_address_set_host(&address, text) != 0)
        return 0;
    address.port = port;
    ENetPeer* peer = enet_host_connect(m_clientHost, &address, kNetChannels, 0);
    if (peer == nullptr)
        return 0;
    m_idCounter = nextConnectionId(m_idCounter);
    peer->data = idToData(m_idCounter);
    m_connections.push_back(peer);
    ServiceNetwork();
    return m_idCounter;
}

void NetLayer::ForgetPeer(ENetPeer* peer)
{
    const uint32_t id = peerId(peer);
    std::erase_if(m_connections, [id](ENetPeer* entry) { return peerId(entry) == id; });
    peer->data = nullptr;
}

int NetLayer::CloseConnection(uint32_t id)
{
    ENetPeer* peer = FindConnection(id);
    if (peer == nullptr)
        return 2;
    ForgetPeer(peer);
    enet_peer_disconnect_now(peer, 0);
    return 0;
}

const ConnectionInfo* NetLayer::GetConnectionInfo(uint32_t id)
{
    const ENetPeer* peer = FindConnection(id);
    if (peer == nullptr)
        return nullptr;
    m_info.connected = peer->state == ENET_PEER_STATE_CONNECTED ? 1 : 0;
    m_info.roundTrip = peer->roundTripTime;
    m_info.port = peer->address.port;
    formatDottedAddress(peer->address.host, m_info.address);
    return &m_info;
}

ENetPeer* NetLayer::FindConnection(uint32_t id) const
{
    if (id == 0)
        return nullptr;
    for (ENetPeer* peer : m_connections)
        if (peerId(peer) == id)
            return peer;
    return nullptr;
}

int NetLayer::ServiceNetwork()
{
    if (m_clientHost != nullptr)
        ServiceHost(m_clientHost);
    for (ENetHost* host : m_listeningHosts)
        ServiceHost(host);
    return 0;
}

void NetLayer::Queue(int32_t type, uint32_t id, std::unique_ptr<NetPayload> payload)
{
    m_events.push_back(NetEvent{type, id, std::move(payload)});
}

void NetLayer::OnConnect(ENetPeer* peer)
{
    if (peer->address.host == ENET_HOST_BROADCAST)
    {
        peer->data = nullptr;
        m_connections.push_back(peer);
        Queue(NET_EVENT_INCOMING, 0, nullptr);
    }
    else if (peerId(peer) != 0)
    {
        Queue(NET_EVENT_CONNECTED, peerId(peer), nullptr);
    }
    else
    {
        m_idCounter = nextConnectionId(m_idCounter);
        peer->data = idToData(m_idCounter);
        m_connections.push_back(peer);
        Queue(NET_EVENT_INCOMING, m_idCounter, nullptr);
    }
}

void NetLayer::OnReceive(ENetHost* host, ENetPeer* peer, int channel, const uint8_t* data,
                         size_t length)
{
    if (length > size_t(kMaxNetPacket))
        return;
    auto payload = std::make_unique<NetPayload>();
    payload->length = int32_t(length);
    if (length > 0)
        memcpy(payload->data, data, length);
    if (peer == nullptr)
    {
        // An intercepted datagram: ENet still holds its sender.
        const ENetAddress& sender = host->receivedAddress;
        if (m_ownAddress != 0 && sender.host == m_ownAddress)
            return;
        if (!m_datagramCap.Admit())
            return;
        payload->idOrPort = sender.port;
        formatDottedAddress(sender.host, payload->address);
        Queue(NET_EVENT_DATAGRAM, sender.port, std::move(payload));
        return;
    }
    if (peerId(peer) == 0)
        return;
    payload->idOrPort = int32_t(peerId(peer));
    payload->channel = channel;
    Queue(NET_EVENT_DATA, peerId(peer), std::move(payload));
}

void NetLayer::OnDisconnect(ENetPeer* peer)
{
    const uint32_t id = peerId(peer);
    if (id == 0)
        return;
    for (auto entry = m_connections.begin(); entry != m_connections.end();)
    {
        if (peerId(*entry) == id)
        {
            Queue(NET_EVENT_DISCONNECTED, id, nullptr);
            entry = m_connections.erase(entry);
        }
        else if (peerId(*entry) == 0 && (*entry)->state == ENET_PEER_STATE_DISCONNECTED)
            entry = m_connections.erase(entry);
        else
            ++entry;
    }
    peer->data = nullptr;
}

void NetLayer::ServiceHost(ENetHost* host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    HostWatch* watch = WatchOf(host);
    if (watch == nullptr)
        return;
    servicedWatch = watch;
    for (int failures = 0; failures < kMaxServiceFailures;)
    {
        ENetEvent event{};
        const int result = enet_host_service(host, &event, 0);
        if (result < 0)
        {
            // This ENet reports a socket error, a datagram too long for its buffer among them,
            // as a failed service; the datagram is gone and the next service goes on.
            if (watch->failures.Occurred(os::monotonicMs()))
                logMessage("Network service failed on port %u\n", unsigned(host->address.port));
            ++failures;
            continue;
        }
        if (result == 0)
            break;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(host, event.peer, event.channelID, event.packet->data,
                      event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(event.peer);
            break;
        default:
            break;
        }
    }
    servicedWatch = nullptr;
    const uint32_t now = os::monotonicMs();
    if (const size_t failures = watch->failures.DueCount(now))
        logMessage("Network service failed on port %u: %zu times\n", unsigned(host->address.port),
                   failures);
    resetStaleHandshakes(*watch, now);
}

int NetLayer::PopNetEvent(NetEvent& event)
{
    ServiceNetwork();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_datagramCap.Tick();
    if (m_events.empty())
        return 0;
    event = std::move(m_events.front());
    m_events.pop_front();
    if (event.type == NET_EVENT_DATAGRAM)
        m_datagramCap.Release();
    return 1;
}

int NetLayer::SendDatagram(const NetPayload& payload)
{
    ENetAddress address{};
    if (m_clientHost == nullptr || payload.length < 0 || payload.length > kMaxNetPacket ||
        payload.idOrPort < 0 || payload.idOrPort > 0xFFFF ||
        enet_address_set_host_ip(&address, payload.address) != 0)
        return 6;
    uint8_t datagram[1 + kMaxNetPacket];
    datagram[0] = kDatagramMark;
    memcpy(datagram + 1, payload.data, size_t(payload.length));
    // Sent from the socket of the outgoing connections, so the answers come back to it.
    const bool sent =
        os::sendUdpDatagram(m_clientHost->socket, address.host, uint16_t(payload.idOrPort),
                            datagram, size_t(payload.length) + 1);
    return sent ? 0 : 6;
}

int NetLayer::BroadcastDatagram(NetPayload& payload, uint16_t port)
{
    payload.idOrPort = port;
    bool anySent = false;
    // Without a route there is no own subnet to reach.
    if (m_ownAddress != 0)
    {
        uint32_t subnet = m_ownAddress;
        reinterpret_cast<uint8_t*>(&subnet)[3] = 255;
        formatDottedAddress(subnet, payload.address);
        anySent = SendDatagram(payload) == 0;
    }
    formatDottedAddress(ENET_HOST_BROADCAST, payload.address);
    anySent = (SendDatagram(payload) == 0) || anySent;
    return anySent ? 0 : 6;
}

int startNetLayer()
{
    return netLayer.Start();
}

int closeConnection(uint32_t id)
{
    return netLayer.CloseConnection(id);
}
