// The numbered text messages two computers of a network game exchange: their numbers, the one
// way to send a formatted text to an address, and the bounded readers of arguments that stand
// at fixed character positions of a received text.
#pragma once
#include "platform/netmessage.h"
#include "platform/packetseal.h"

#include <cstddef>
#include <cstdint>

enum MessageId
{
    MSG_LEAVE = 0,
    MSG_HOST_ANNOUNCE = 1,
    MSG_FIND_GAMES = 2,
    MSG_JOIN = 5,
    MSG_ROOM_OPTIONS = 6,
    MSG_EXPANSION_ENTRY = 7,
    MSG_WEAPON_ENTRY = 8,
    MSG_CLIENT_WEAPON = 9,
    MSG_ROOM_CHAT = 10,
    MSG_CHAT = 11,
    MSG_CLIENT_NAME = 12,
    MSG_RANDOM_SEED = 13,
    MSG_SLOTS_REQUEST = 14,
    MSG_SLOT_COUNT = 15,
    MSG_SLOT_REQUEST = 16,
    MSG_SLOT_NAME = 17,
    MSG_SLOT_COLOR = 18,
    MSG_SLOT_PACK_COUNT = 19,
    MSG_SLOT_DONE = 20,
    MSG_CLIENT_PACK_COUNT = 21,
    MSG_SET_COLOR = 22,
    MSG_START = 23,
    MSG_SHOP_PICK = 24,
    MSG_SHOP_PICK_ACK = 25,
    MSG_SHOP_PICK_APPLY = 26,
    MSG_ANGLE = 27,
    MSG_POWER = 28,
    MSG_WEAPON = 29,
    MSG_MOVE = 30,
    MSG_FIRE = 31,
    MSG_PASSWORD_REQUIRED = 32,
    MSG_PASSWORD = 33,
    MSG_PASSWORD_DECLINED = 34,
    MSG_PLAY_AGAIN = 36,
    MSG_WEAPONS_CONFIRMED = 37,
    MSG_TURN_DONE = 39,
    MSG_SHOP_LEFT = 40,
    MSG_SYNC_LINE = 41,
    MSG_SYNC_START = 42,
    MSG_KICKED = 43,
    MSG_QUIT = 44,
    MSG_ROOM_FULL = 45,
    MSG_CLIENT_EXPANSION = 46,
    MSG_ROOM_CLOSED = 47,
    MSG_SHOP_DONE = 48,
    MSG_GAME_BEGINS = 49,
};

// The longest text a message carries, its terminating zero not counted.
constexpr int kMaxMessageText = kMaxSealedPayload - 1;

// Formats the text (cut to kMaxMessageText) and sends it to `to` on `channel`; the result of
// sendNetMessage.
int sendNetText(const NetAddress& to, int channel, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The received text's characters: up to its first zero, never past its length or the record.
size_t messageTextLength(const NetMessage& message);
// The text starts with `prefix` / is exactly `whole`.
bool messageStartsWith(const NetMessage& message, const char* prefix);
bool messageIs(const NetMessage& message, const char* whole);
// The decimal number at character `offset` (leading blanks skipped, a sign, digits up to the
// first other character, held to the int32 range); 0 when the offset lies past the text or no
// digit stands there.
int32_t messageNumberAt(const NetMessage& message, size_t offset);
// The text from character `offset` into `out` (cut to its size, always terminated); empty when
// the offset lies past the text.
void messageTextAt(const NetMessage& message, size_t offset, char* out, size_t size);
