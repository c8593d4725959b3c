#include "platform/os/posix/netsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os::posix {

namespace {
// An address of the range reserved for documentation: nothing ever answers there, and
// connecting a UDP socket to it only makes the system choose the outgoing interface.
constexpr const char* kProbeAddress = "192.0.2.1";
constexpr uint16_t kProbePort = 1025;
} // namespace

uint32_t probeOwnIPv4Address()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kProbePort);
    inet_pton(AF_INET, kProbeAddress, &target.sin_addr);
    uint32_t own = 0;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (connect(probe, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0)
        own = local.sin_addr.s_addr;
    close(probe);
    return own;
}

bool sendUdpDatagram(int socket, uint32_t address, uint16_t port, const void* data, size_t length)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    const ssize_t sent = sendto(socket, data, length, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent >= 0 && size_t(sent) == length;
}

} // namespace os::posix
