// The kinds of the weapon files' sections and trigger commands, and the table through which each
// kind's module plugs into reading, spawning, stepping, drawing and clearing.
#pragma once
#include <cstdint>

class BlockReader;
struct SpawnRequest; // what a trigger command hands to the part it spawns; the triggers' own

enum class PartKind : int32_t
{
    Unknown = 0,
    Trigger = 1,
    Bullet = 2,
    Explosion = 3,
    Shrapnel = 4,
    DirtBall = 5,
    Fire = 6,
    SuperBall = 7,
    Cruiser = 8,
    Zapper = 9,
    DirtSlinger = 10,
    PileDriver = 11, // accepted as a command type; nothing is spawned
    MagicWall = 12,
    DirtMover = 13,
    Tracer = 14,
    JumpJets = 15,
    Lightning = 16,
    Fog = 17,
    Loop = 18, // the control words of a trigger block
    EndLoop = 19,
    If = 20,
    Else = 21,
    EndIf = 22,
};

// The word of a kind ("BULLET", "ENDLOOP"), as trigger blocks write it.
const char* partKindWord(PartKind kind);

// One row per section keyword. A module fills the functions it has; a null one means the kind
// does not do that (yet). The loader, the activity test and the match walk the rows, so a kind
// joins every one of those orders by filling its row.
struct PartKindRow
{
    const char* keyword; // "EXPLOSION:", as the weapon files write it
    PartKind kind;
    // Reads one section whose name line is read already: `block` stands before the opening
    // word. Makes the definition, appends it to the kind's list and returns it; the loader
    // enters it into the action registry under `name` (51 characters at most). May leave the
    // block unfinished: the loader reads over the rest up to its "}". Null registers nothing.
    void* (*parse)(BlockReader& block, const char* name);
    // Frees every definition of the kind (each load starts with it, and unloading).
    void (*freeDefinitions)();
    // Once every file is read, before the action registry is emptied: looks up the action
    // names the kind's definitions hold (the triggers' commands) with findAction.
    void (*resolveActions)();
    // Starts one part of `definition` (one of this kind's) as a trigger command asks.
    void (*spawn)(const void* definition, const SpawnRequest& request);
    // True while a part of the kind is still running: a shot is over only when none is.
    bool (*anyActive)();
    void (*update)(); // one fixed step of every running part
    void (*draw)();   // every running part into the frame image
    void (*clear)();  // ends every running part and starts the kind afresh, before each shot
};

constexpr int kPartKindRowCount = 16;

// "TRIGGER:" and the fifteen part kinds, in the order the file reader tests the keywords.
// Mutable so that tests can plug recording parsers into a row (and restore it).
extern PartKindRow partKindTable[kPartKindRowCount];

// The row of a section keyword, or null for any other word.
PartKindRow* findKindRow(const char* keyword);
// The row of a kind, or null for the kinds without a section (unknown, pile driver, control
// words).
PartKindRow* kindRow(PartKind kind);
