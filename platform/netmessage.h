// The game's side of the network: short sealed texts to and from IPv4 addresses, over
// connections to known peers or as connectionless datagrams.
#pragma once
#include "platform/netconnection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;
constexpr int kNetMessageText = 255;

// Owned by the caller; a received record is reused to answer its sender.
struct NetMessage
{
    uint32_t address = 0; // network byte order; kBroadcastAddress broadcasts
    uint16_t port = 0;
    int32_t length = 0; // the text's bytes with the terminating zero; at most 249 are sent
    char text[kNetMessageText] = {};
};

struct NetAddress
{
    uint32_t address = 0; // network byte order
    uint16_t port = 0;
};

using PeerLostCallback = void (*)(const NetAddress& peer);
void doNothing(const NetAddress& peer);

struct NetPeer
{
    uint32_t connectionId = 0; // 0 when opening the connection failed
    uint32_t address = 0;
    uint16_t port = 0;
    PeerLostCallback callback = doNothing;
};

class NetMessaging
{
public:
    explicit NetMessaging(NetLayer& layer) : m_layer(layer) {}
    ~NetMessaging();
    NetMessaging(const NetMessaging&) = delete;
    NetMessaging& operator=(const NetMessaging&) = delete;

    int OpenNetHost(const NetMessage& address); // always 1; a failed bind is printed
    int SendNetMessage(const NetMessage& message, int channel); // 1 sent or parked, 0 lost
    int BroadcastNetMessage(const NetMessage& message);         // 1 when a datagram went out
    int ReceiveNetMessage(NetMessage& message); // 1 taken with a sound seal, 0 otherwise
    void PollNetMessages();
    void ConnectPeer(const NetMessage& address, PeerLostCallback callback);
    void DisconnectPeer(const NetMessage& address);
    void RemovePeer(uint32_t id);
    void CloseAllPeers();

    // The peer table, in the order the peers were added; screens walk it to replace callbacks.
    std::vector<NetPeer>& Peers() { return m_peers; }
    NetLayer& Layer() { return m_layer; }

private:
    NetPeer* FirstPeerWithAddress(uint32_t address);
    std::unique_ptr<NetPayload> SealedPayload(const NetMessage& message) const;
    bool HasPendingMessages(uint32_t id) const;
    int SendOnConnection(ENetPeer* peer, const NetPayload& payload);
    void ParkPendingMessage(std::unique_ptr<NetPayload> payload);
    void FlushPendingMessages(uint32_t id);
    void DropPendingMessages(uint32_t id);

    NetLayer& m_layer;
    std::vector<NetPeer> m_peers;
    std::deque<NetEvent> m_received;
    DatagramCap m_datagramCap{"message layer"};
    std::deque<std::unique_ptr<NetPayload>> m_pending;
};

// The program's one message layer, on netLayer.
extern NetMessaging netMessaging;

int openNetHost(const NetMessage& address);
int sendNetMessage(const NetMessage& message, int channel);
int broadcastNetMessage(const NetMessage& message);
int receiveNetMessage(NetMessage& message);
void pollNetMessages();
void connectPeer(const NetMessage& address, PeerLostCallback callback);
void disconnectPeer(const NetMessage& address);
void removePeer(uint32_t id);
void closeAllPeers();
