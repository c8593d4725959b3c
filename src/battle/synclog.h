// The sync logs: with "syncLogTxt" on, every random draw, launch and end of turn is written to
// "synclog.txt"; a network client also sends each line to the host, which keeps them in
// "synclog-remote.txt" and compares the two files to find where the computers parted.
#pragma once
#include "platform/netmessage.h"
#include "platform/packetseal.h"

#include <cstdint>

// The network game state the logs route by; the room and the network screens set them.
extern int isHost;             // this computer created the game
extern NetAddress hostAddress; // where a client sends to the host
extern int networkStarted;     // the message layer is up
constexpr uint16_t kGamePort = 28520;

// Steps of 4 ms since the last shot or state capture, counted only while "syncLogTxt" is on.
extern int32_t syncStepCounter;

extern int remoteLogOpen; // the host keeps the client's lines

// Sync lines travel as "41: " and a piece of the line: a line longer than one message goes in
// several, which the host appends as they stand.
constexpr int kSyncLinePieceBytes = kMaxSealedPayload - 4 - 1;

// Recreates both files empty (the remote one only when it exists already), so a match's log
// starts at its first state capture; a client tells the host to do the same.
void openSyncLogs();
// One line in the "C" locale, flushed at once; a client sends it on to the host.
void writeSyncLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The first line (from 1) that differs between the files since the last call, or -1.
int32_t compareSyncLogs();
// Flushes both files (the end of a match).
void flushSyncLogs();
// Closes both files; nothing is written until the next openSyncLogs.
void closeSyncLogs();
bool syncLogOpen();

// The host's side of "41" and "42". True when `message` was one of them (taken, whatever it
// did); the caller has checked that it came from the other computer.
bool handleSyncMessage(const NetMessage& message);
