// The weapon-pack installer: every folder of the current folder whose name contains "Pack
// Install Folder" is copied once into "weapdata", whole or not at all.
#pragma once
#include "platform/linkedlist.h"

#include <cstdint>
#include <string>

constexpr int kInstalledPackNameSize = 1000; // 999 characters and the terminator
constexpr int64_t kMaxPackFileBytes = 16L << 20;
constexpr int64_t kMaxPackBytes = 64L << 20;
constexpr int kMaxPackFiles = 1024;

struct InstalledPack
{
    char name[kInstalledPackNameSize];
};

// The packs one run of installWeaponPacks installed, newest first; empty outside it.
extern LinkedList<InstalledPack> installedPacks;
// The installer's result line; empty until a run installed or refused a pack.
extern std::string packInstallMessage;

// Installs every new pack; true when at least one was installed. Temporaries and a staging
// folder that an interrupted run left in "weapdata" are removed first.
bool installWeaponPacks();

// Copies a regular file (never through a link) to a new file of that name, which must not
// exist yet; at most `maxBytes` bytes, a longer source fails. 0 on success, -1 (and no
// destination left behind) when the source cannot be read or the destination not written.
int copyPackFile(const char* source, const char* destination, int64_t maxBytes = kMaxPackFileBytes);
