// Hostile bytes from the network: the seal, the datagram filter, and whole datagrams through a
// real listening host on loopback (ENet's parser behind our intercept included).
#include "fuzz/throwaway_user_folder.h"
#include "platform/netconnection.h"
#include "platform/packetseal.h"

#include <enet/enet.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Loopback
{
    Loopback()
    {
        useThrowawayUserFolder("netseal");
        layer.Start();
        // The host must be open before its port can be asked for below.
        layer.OpenListeningHost(0);
        target.host = ENET_HOST_ANY;
        enet_address_set_host_ip(&target, "127.0.0.1");
        target.port = layer.ListeningPort(0);
        // A plain datagram socket sends the input as it stands, without ENet adding headers of its
        // own.
        sender = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    }
    NetLayer layer;
    ENetAddress target{};
    ENetSocket sender;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the later ones, so the host's state carries over
    // between inputs.
    static Loopback loopback;

    uint8_t packet[kMaxSealedPacket + 1] = {};
    int length = int(size);
    if (size <= size_t(kMaxSealedPacket))
    {
        memcpy(packet, data, size);
        // The length goes in as the packet's and comes out as the payload's; its range is checked
        // when the call reports success.
        if (unsealPacket(packet, length) != 0 && (length < 0 || length > kMaxSealedPayload))
            __builtin_trap();
    }
    isWellFormedEnetDatagram(data, size, kNetPeerCount);

    if (size > 0 && size <= 4096)
    {
        ENetBuffer buffer{};
        // ENetBuffer takes a pointer to writable data, so the input is copied.
        std::vector<uint8_t> bytes(data, data + size);
        buffer.data = bytes.data();
        buffer.dataLength = bytes.size();
        enet_socket_send(loopback.sender, &loopback.target, &buffer, 1);
        NetEvent event;
        // Empties the queue so that events do not pile up over a long run.
        while (loopback.layer.PopNetEvent(event))
        {
            if (event.payload == nullptr)
                continue;
            if (event.payload->length < 0 || event.payload->length > kMaxNetPacket)
                __builtin_trap();
            // Unsealing changes the length it is given, so it works on a copy and the event keeps
            // its own.
            int received = event.payload->length;
            unsealPacket(event.payload->data, received);
        }
    }
    return 0;
}
