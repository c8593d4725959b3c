#include "src/battle/partkinds.h"

#include "src/battle/bullet.h"
#include "src/battle/cruiser.h"
#include "src/battle/fire.h"
#include "src/battle/superball.h"
#include "src/battle/triggerrun.h"
#include "src/battle/triggers.h"
#include "src/battle/zapper.h"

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
    {"BULLET:", PartKind::Bullet, parseBulletDef, freeBulletDefs, nullptr, spawnBulletPart,
     anyBulletActive, updateAllBullets, nullptr, clearAllBullets},
    row("EXPLOSION:", PartKind::Explosion),
    row("SHRAPNEL:", PartKind::Shrapnel),
    row("DIRTBALL:", PartKind::DirtBall),
    {"CRUISER:", PartKind::Cruiser, parseCruiserDef, freeCruiserDefs, nullptr, spawnCruiserPart,
     anyCruiserActive, updateAllCruisers, nullptr, clearAllCruisers},
    {"FIRE:", PartKind::Fire, parseFireDef, freeFireDefs, nullptr, spawnFirePart, anyFireActive,
     updateAllFires, nullptr, clearAllFires},
    {"SUPERBALL:", PartKind::SuperBall, parseSuperBallDef, freeSuperBallDefs, nullptr,
     spawnSuperBallPart, anySuperBallActive, updateAllSuperBalls, nullptr, clearAllSuperBalls},
    {"ZAPPER:", PartKind::Zapper, parseZapperDef, freeZapperDefs, nullptr, spawnZapperPart,
     anyZapperActive, updateAllZappers, nullptr, clearAllZappers},
    row("DIRTSLINGER:", PartKind::DirtSlinger),
    row("MAGICWALL:", PartKind::MagicWall),
    row("DIRTMOVER:", PartKind::DirtMover),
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
