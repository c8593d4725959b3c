#include "src/battle/partkinds.h"

#include "src/battle/dirtball.h"
#include "src/battle/dirtmover.h"
#include "src/battle/dirtslinger.h"
#include "src/battle/explosion.h"
#include "src/battle/shrapnel.h"
#include "src/battle/triggerrun.h"
#include "src/battle/triggers.h"

#include <cstring>
#include <iterator>

namespace {

constexpr const char* kKindWords[] = {
    "UNKNOWN",   "TRIGGER",   "BULLET",  "EXPLOSION", "SHRAPNEL",    "DIRTBALL",
    "FIRE",      "SUPERBALL", "CRUISER", "ZAPPER",    "DIRTSLINGER", "PILEDRIVER",
    "MAGICWALL", "DIRTMOVER", "TRACER",  "JUMPJETS",  "LIGHTNING",   "FOG",
    "LOOP",      "ENDLOOP",   "IF",      "ELSE",      "ENDIF",
};

constexpr PartKindRow row(const char* keyword, PartKind kind)
{
    return {keyword, kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

} // namespace

const char* partKindWord(PartKind kind)
{
    const auto index = static_cast<int32_t>(kind);
    if (index < 0 || index >= int32_t(std::size(kKindWords)))
        return "UNKNOWN";
    return kKindWords[index];
}

// Each kind's module fills its row's functions as it arrives.
constinit PartKindRow partKindTable[kPartKindRowCount] = {
    {"TRIGGER:", PartKind::Trigger, parseTrigger, freeTriggers, resolveTriggerActions,
     spawnNestedTrigger, anyTriggerRunning, updateTriggers, nullptr, clearAllTriggers},
    row("BULLET:", PartKind::Bullet),
    {"EXPLOSION:", PartKind::Explosion, parseExplosionDef, freeExplosionDefs, nullptr,
     spawnExplosionPart, anyExplosionActive, updateAllExplosions, nullptr, clearAllExplosions},
    {"SHRAPNEL:", PartKind::Shrapnel, parseShrapnelDef, freeShrapnelDefs, nullptr,
     spawnShrapnelPart, anyShrapnelActive, updateAllShrapnel, nullptr, clearAllShrapnel},
    {"DIRTBALL:", PartKind::DirtBall, parseDirtBallDef, freeDirtBallDefs, nullptr,
     spawnDirtBallPart, anyDirtBallActive, updateAllDirtBalls, nullptr, clearAllDirtBalls},
    row("CRUISER:", PartKind::Cruiser),
    row("FIRE:", PartKind::Fire),
    row("SUPERBALL:", PartKind::SuperBall),
    row("ZAPPER:", PartKind::Zapper),
    {"DIRTSLINGER:", PartKind::DirtSlinger, parseDirtSlingerDef, freeDirtSlingerDefs, nullptr,
     spawnDirtSlingerPart, anyDirtSlingerActive, updateAllDirtSlingers, nullptr,
     clearAllDirtSlingers},
    row("MAGICWALL:", PartKind::MagicWall),
    {"DIRTMOVER:", PartKind::DirtMover, parseDirtMoverDef, freeDirtMoverDefs, nullptr,
     spawnDirtMoverPart, anyDirtMoverActive, updateAllDirtMovers, nullptr, clearAllDirtMovers},
    row("TRACER:", PartKind::Tracer),
    row("JUMPJETS:", PartKind::JumpJets),
    row("LIGHTNING:", PartKind::Lightning),
    row("FOG:", PartKind::Fog),
};

PartKindRow* findKindRow(const char* keyword)
{
    for (PartKindRow& candidate : partKindTable)
        if (std::strcmp(candidate.keyword, keyword) == 0)
            return &candidate;
    return nullptr;
}

PartKindRow* kindRow(PartKind kind)
{
    for (PartKindRow& candidate : partKindTable)
        if (candidate.kind == kind)
            return &candidate;
    return nullptr;
}
