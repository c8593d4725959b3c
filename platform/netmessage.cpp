/*
 * Routes sealed messages by destination address: over a reliable ENet connection when the peer
 * table holds a live connection id for it, otherwise as a datagram. Messages for a connection
 * still being made are parked and go out in order once its connected event is polled. Incoming
 * traffic takes the opposite path: polling drains the layer's events into a receive queue and
 * keeps the peer table current, and each receive call then takes one message off that queue and
 * unseals it. Connected and disconnected events act only when polled, so the program has to keep
 * polling or receiving.
 */
#include "platform/netmessage.h"

#include "platform/log.h"
#include "platform/packetseal.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Both globals live here, in this order, so that at exit the messages are closed before the
// layer under them goes.
NetLayer netLayer;
NetMessaging netMessaging(netLayer);

namespace {

// ENet refuses packets for a peer in these states, but will take them once it is connected.
bool isConnecting(const ENetPeer* peer)
{
    // A range test that relies on ENet's order of states: connecting, acknowledging, pending and
    // succeeded lie together, just before connected.
    return peer->state >= ENET_PEER_STATE_CONNECTING &&
           peer->state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

} // namespace

// Stands in for a missing callback, so RemovePeer can call a record's callback without a null
// test.
void doNothing(const NetAddress&) {}

NetMessaging::~NetMessaging()
{
    CloseAllPeers();
}

int NetMessaging::OpenNetHost(const NetMessage& address)
{
    m_layer.Start();
    if (!m_layer.OpenListeningHost(address.port))
    {
        printf("Unable to bind to port %i\n", int(address.port));
        fflush(stdout);
    }
    return 1;
}

// Matches on the address alone, not the port, and the first record wins. The pointer goes into
// m_peers, so adding or erasing a peer invalidates it.
NetPeer* NetMessaging::FirstPeerWithAddress(uint32_t address)
{
    auto peer = std::find_if(m_peers.begin(), m_peers.end(),
                             [address](const NetPeer& p) { return p.address == address; });
    return peer == m_peers.end() ? nullptr : &*peer;
}

std::unique_ptr<NetPayload> NetMessaging::SealedPayload(const NetMessage& message) const
{
    auto payload = std::make_unique<NetPayload>();
    // A negative length becomes the maximum, not zero: -1 would otherwise reach memcpy as a huge
    // size_t. A length of 0 stays 0.
    int length = (message.length < 0 || message.length > kMaxSealedPayload) ? kMaxSealedPayload
                                                                            : message.length;
    memcpy(payload->data, message.text, size_t(length));
    sealPacket(payload->data, length);
    payload->length = length;
    return payload;
}

bool NetMessaging::HasPendingMessages(uint32_t id) const
{
    // For parked payloads idOrPort holds a connection id stored as int32_t. The cast back restores
    // ids above 0x7FFFFFFF, which are negative in the field.
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [id](const auto& payload) { return uint32_t(payload->idOrPort) == id; });
}

int NetMessaging::SendOnConnection(ENetPeer* peer, const NetPayload& payload)
{
    // ENet copies the bytes here, so the payload may be freed as soon as this method returns.
    ENetPacket* packet =
        enet_packet_create(payload.data, size_t(payload.length), ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr)
        return 0;
    if (enet_peer_send(peer, uint8_t(payload.channel), packet) != 0)
    {
        // ENet takes a packet only when it queues it.
        enet_packet_destroy(packet);
        return 0;
    }
    // Leaves at once instead of with the next service.
    enet_host_flush(peer->host);
    return 1;
}

int NetMessaging::SendNetMessage(const NetMessage& message, int channel)
{
    // Must precede the cast to uint8_t in SendOnConnection, where 256 would turn into channel 0.
    if (channel < 0 || channel >= kNetChannels)
    {
        logMessage("Network message for channel %d refused\n", channel);
        return 0;
    }
    std::unique_ptr<NetPayload> payload = SealedPayload(message);
    if (message.address == kBroadcastAddress)
    {
        m_layer.BroadcastDatagram(*payload, message.port);
        return 1;
    }
    const NetPeer* peer = FirstPeerWithAddress(message.address);
    // An id of 0 covers both an unknown address and a peer whose connection could not be opened;
    // either way the message goes out as a datagram.
    const uint32_t id = peer ? peer->connectionId : 0;
    if (id == 0)
    {
        formatDottedAddress(message.address, payload->address);
        payload->idOrPort = message.port;
        m_layer.ServiceNetwork();
        m_layer.SendDatagram(*payload);
        return 1;
    }

    payload->idOrPort = int32_t(id);
    payload->channel = channel;
    // Servicing can change or end connections, so the connection is looked up only afterwards, by
    // id.
    m_layer.ServiceNetwork();
    ENetPeer* connection = m_layer.FindConnection(id);
    if (connection == nullptr)
    {
        // The layer no longer knows the connection: this drops its parked messages too and tells
        // the owner through the callback.
        RemovePeer(id);
        return 0;
    }
    // Messages parked for a connection that has just been made still go first.
    const bool waiting = isConnecting(connection) ||
                         (connection->state == ENET_PEER_STATE_CONNECTED && HasPendingMessages(id));
    if (!waiting && SendOnConnection(connection, *payload))
        return 1;
    // Example: message A was parked while connecting, and ENet now reports connected, but the
    // event has not been polled. Message B is parked behind A instead of overtaking it.
    if (waiting)
    {
        ParkPendingMessage(std::move(payload));
        return 1;
    }
    return 0;
}

int NetMessaging::BroadcastNetMessage(const NetMessage& message)
{
    std::unique_ptr<NetPayload> payload = SealedPayload(message);
    return m_layer.BroadcastDatagram(*payload, message.port) == 0 ? 1 : 0;
}

// Takes at most one message per call. A result of 0 does not prove the queue empty: a message with
// an unusable address or a bad seal is used up and gives 0 as well.
int NetMessaging::ReceiveNetMessage(NetMessage& message)
{
    PollNetMessages();
    if (m_received.empty())
        return 0;
    NetEvent event = std::move(m_received.front());
    m_received.pop_front();
    if (event.type == NET_EVENT_DATAGRAM)
    {
        // Gives back the place Admit took in PollNetMessages. It comes before the address check so
        // that a discarded datagram frees its place too.
        m_datagramCap.Release();
        uint32_t address = 0;
        if (!parseDottedAddress(event.payload->address, address))
            return 0;
        message.address = address;
        message.port = uint16_t(event.payload->idOrPort);
    }
    else
    {
        // The sender is looked up now, not on arrival, so a message whose connection the layer has
        // since forgotten is discarded.
        const ConnectionInfo* info = m_layer.GetConnectionInfo(event.id);
        uint32_t address = 0;
        if (info == nullptr || !parseDottedAddress(info->address, address))
            return 0;
        message.address = address;
        message.port = info->port;
    }
    memcpy(message.text, event.payload->data, sizeof message.text);
    message.length = event.payload->length;
    // Unsealing works in place on the caller's record, which is already overwritten at this point;
    // after a 0 its contents must not be used.
    return unsealPacket(reinterpret_cast<uint8_t*>(message.text), message.length) != 0 ? 1 : 0;
}

void NetMessaging::PollNetMessages()
{
    m_datagramCap.Tick();
    NetEvent event;
    while (m_layer.PopNetEvent(event))
    {
        switch (event.type)
        {
        case NET_EVENT_DATAGRAM:
            // Only datagrams are capped, and those over the cap are dropped here. Messages over
            // connections are queued without asking it.
            if (m_datagramCap.Admit())
                m_received.push_back(std::move(event));
            break;
        case NET_EVENT_DATA:
            m_received.push_back(std::move(event));
            break;
        case NET_EVENT_INCOMING:
            if (const ConnectionInfo* info = m_layer.GetConnectionInfo(event.id))
            {
                uint32_t address = 0;
                // A peer that connected to us starts with doNothing; ConnectPeer or a walk over
                // Peers() can give it a real callback later.
                if (parseDottedAddress(info->address, address))
                    m_peers.push_back({event.id, address, info->port, doNothing});
            }
            break;
        case NET_EVENT_CONNECTED:
            FlushPendingMessages(event.id);
            break;
        case NET_EVENT_DISCONNECTED:
            RemovePeer(event.id);
            break;
        default:
            break;
        }
        // The event may have been moved from, so the next pop starts with a fresh one.
        event = NetEvent{};
    }
}

void NetMessaging::ConnectPeer(const NetMessage& address, PeerLostCallback callback)
{
    if (callback == nullptr)
        callback = doNothing;
    NetPeer* first = FirstPeerWithAddress(address.address);
    // With a connection already there, only the callback changes; the port passed in is ignored.
    if (first != nullptr && first->connectionId != 0)
    {
        first->callback = callback;
        return;
    }
    char text[kNetAddressText];
    formatDottedAddress(address.address, text);
    const uint32_t id = m_layer.OpenConnection(text, address.port);
    if (first != nullptr)
    {
        // An earlier attempt failed: a second record behind it would never be found, and
        // every message to this computer would go out as a datagram.
        first->connectionId = id;
        first->port = address.port;
        first->callback = callback;
        return;
    }
    // Recorded even when id is 0, so that a later ConnectPeer finds the record and tries again.
    m_peers.push_back({id, address.address, address.port, callback});
}

void NetMessaging::DisconnectPeer(const NetMessage& address)
{
    const NetPeer* peer = FirstPeerWithAddress(address.address);
    if (peer == nullptr || peer->connectionId == 0)
        return;
    // Copied because RemovePeer erases the record that peer points to. With the record gone first,
    // a later disconnected event for this id finds nothing and the callback does not run twice.
    const uint32_t id = peer->connectionId;
    RemovePeer(id);
    m_layer.CloseConnection(id);
}

void NetMessaging::RemovePeer(uint32_t id)
{
    auto peer = std::find_if(m_peers.begin(), m_peers.end(),
                             [id](const NetPeer& p) { return p.connectionId == id; });
    if (peer == m_peers.end())
        return;
    DropPendingMessages(id);
    // A copy, since the erase destroys the record and the callback may change m_peers.
    const NetPeer gone = *peer;
    m_peers.erase(peer);
    // Called last: the callback may use the layer again.
    gone.callback(NetAddress{gone.address, gone.port});
}

// Unlike RemovePeer, this runs no callbacks. The cap is reset together with the receive queue
// because its count stands for datagrams waiting there.
void NetMessaging::CloseAllPeers()
{
    for (const NetPeer& peer : m_peers)
        if (peer.connectionId != 0)
            m_layer.CloseConnection(peer.connectionId);
    m_peers.clear();
    m_pending.clear();
    m_received.clear();
    m_datagramCap.Reset();
}

void NetMessaging::ParkPendingMessage(std::unique_ptr<NetPayload> payload)
{
    m_pending.push_back(std::move(payload));
}

// Sends the parked messages of one connection in the order they were parked and keeps the rest in
// theirs. Those for this id leave the queue even if sending fails.
void NetMessaging::FlushPendingMessages(uint32_t id)
{
    std::deque<std::unique_ptr<NetPayload>> kept;
    for (auto& payload : m_pending)
    {
        if (uint32_t(payload->idOrPort) != id)
        {
            kept.push_back(std::move(payload));
            continue;
        }
        m_layer.ServiceNetwork();
        // Looked up again for each message, as the servicing just before may have ended the
        // connection.
        if (ENetPeer* connection = m_layer.FindConnection(id))
            SendOnConnection(connection, *payload);
    }
    // Until this assignment m_pending holds null pointers where payloads were moved out, so
    // nothing inside the loop may search it.
    m_pending = std::move(kept);
}

void NetMessaging::DropPendingMessages(uint32_t id)
{
    std::erase_if(m_pending,
                  [id](const auto& payload) { return uint32_t(payload->idOrPort) == id; });
}

// This and the functions below forward to the single netMessaging object, so all callers share one
// peer table and one receive queue.
int openNetHost(const NetMessage& address)
{
    return netMessaging.OpenNetHost(address);
}

int sendNetMessage(const NetMessage& message, int channel)
{
    return netMessaging.SendNetMessage(message, channel);
}

int broadcastNetMessage(const NetMessage& message)
{
    return netMessaging.BroadcastNetMessage(message);
}

int receiveNetMessage(NetMessage& message)
{
    return netMessaging.ReceiveNetMessage(message);
}

void pollNetMessages()
{
    netMessaging.PollNetMessages();
}

void connectPeer(const NetMessage& address, PeerLostCallback callback)
{
    netMessaging.ConnectPeer(address, callback);
}

void disconnectPeer(const NetMessage& address)
{
    netMessaging.DisconnectPeer(address);
}

void removePeer(uint32_t id)
{
    netMessaging.RemovePeer(id);
}

void closeAllPeers()
{
    netMessaging.CloseAllPeers();
}
