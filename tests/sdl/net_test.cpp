#include "platform/os/net.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

// The real probe sends nothing and names an address of this computer: one a socket can be
// bound to. A computer without a route reports 0.
TEST(OwnAddress, IsAnAddressOfThisComputer)
{
    const uint32_t own = os::ownIPv4Address();
    if (own == 0)
        GTEST_SKIP() << "no route to the outside on this machine";
    ENetAddress documentation{};
    enet_address_set_host_ip(&documentation, "192.0.2.1");
    EXPECT_NE(own, documentation.host);
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress local{};
    local.host = own;
    local.port = 0;
    EXPECT_EQ(enet_socket_bind(socket, &local), 0);
    enet_socket_destroy(socket);
}

TEST(RawDatagram, ReachesALoopbackSocket)
{
    ENetSocket receiver = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.1");
    ASSERT_EQ(enet_socket_bind(receiver, &local), 0);
    ASSERT_EQ(enet_socket_get_address(receiver, &local), 0);
    ENetSocket sender = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    const uint8_t bytes[] = {13, 'h', 'i'};
    EXPECT_TRUE(os::sendUdpDatagram(sender, local.host, local.port, bytes, sizeof bytes));

    uint8_t received[16] = {};
    ENetBuffer buffer{received, sizeof received};
    ENetAddress from{};
    // Returns as the datagram arrives; the limit is for a broken build, not a slow machine.
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    ASSERT_EQ(enet_socket_wait(receiver, &wait, 30000), 0);
    ASSERT_NE(wait & ENET_SOCKET_WAIT_RECEIVE, 0u);
    EXPECT_EQ(enet_socket_receive(receiver, &from, &buffer, 1), 3);
    EXPECT_EQ(received[0], 13);
    EXPECT_EQ(received[2], 'i');
    enet_socket_destroy(sender);
    enet_socket_destroy(receiver);
}
