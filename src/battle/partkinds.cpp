/*
 * Holds the table that joins each weapon-file section to the functions of its module, and the
 * lookups into it. A section keyword leads to a row through findKindRow, and a PartKind leads to
 * one through kindRow. The rows hold plain function pointers and some are null, so code that walks
 * the table must test a pointer before calling it. partKindWord works from a separate word list
 * that also covers the kinds without a row.
 */
#include "src/battle/partkinds.h"

#include "src/battle/bullet.h"
#include "src/battle/cruiser.h"
#include "src/battle/dirtball.h"
#include "src/battle/dirtmover.h"
#include "src/battle/dirtslinger.h"
#include "src/battle/explosion.h"
#include "src/battle/fire.h"
#include "src/battle/fog.h"
#include "src/battle/jumpjets.h"
#include "src/battle/lightning.h"
#include "src/battle/magicwall.h"
#include "src/battle/shrapnel.h"
#include "src/battle/superball.h"
#include "src/battle/tracer.h"
#include "src/battle/triggerrun.h"
#include "src/battle/triggers.h"
#include "src/battle/zapper.h"

#include <cstring>
#include <iterator>

namespace {

// The position of a word is the numeric value of its PartKind, so LIGHTNING must stay at index 16.
// A new kind needs its word at the matching place here, or the later words shift to the wrong
// kinds.
constexpr const char* kKindWords[] = {
    "UNKNOWN",   "TRIGGER",   "BULLET",  "EXPLOSION", "SHRAPNEL",    "DIRTBALL",
    "FIRE",      "SUPERBALL", "CRUISER", "ZAPPER",    "DIRTSLINGER", "PILEDRIVER",
    "MAGICWALL", "DIRTMOVER", "TRACER",  "JUMPJETS",  "LIGHTNING",   "FOG",
    "LOOP",      "ENDLOOP",   "IF",      "ELSE",      "ENDIF",
};

} // namespace

const char* partKindWord(PartKind kind)
{
    const auto index = static_cast<int32_t>(kind);
    // Kinds can come from a cast integer, so values outside the list are caught before indexing;
    // 23 and -1 both give UNKNOWN.
    if (index < 0 || index >= int32_t(std::size(kKindWords)))
        return "UNKNOWN";
    return kKindWords[index];
}

// Each kind's module gives its row its functions.
constinit PartKindRow partKindTable[kPartKindRowCount] = {
    {"TRIGGER:", PartKind::Trigger, parseTrigger, freeTriggers, resolveTriggerActions,
     spawnNestedTrigger, anyTriggerRunning, updateTriggers, nullptr, clearAllTriggers},
    {"BULLET:", PartKind::Bullet, parseBulletDef, freeBulletDefs, nullptr, spawnBulletPart,
     anyBulletActive, updateAllBullets, nullptr, resetBullets},
    {"EXPLOSION:", PartKind::Explosion, parseExplosionDef, freeExplosionDefs, nullptr,
     spawnExplosionPart, anyExplosionActive, updateAllExplosions, nullptr, clearAllExplosions},
    {"SHRAPNEL:", PartKind::Shrapnel, parseShrapnelDef, freeShrapnelDefs, nullptr,
     spawnShrapnelPart, anyShrapnelActive, updateAllShrapnel, nullptr, clearAllShrapnel},
    {"DIRTBALL:", PartKind::DirtBall, parseDirtBallDef, freeDirtBallDefs, nullptr,
     spawnDirtBallPart, anyDirtBallActive, updateAllDirtBalls, nullptr, clearAllDirtBalls},
    {"CRUISER:", PartKind::Cruiser, parseCruiserDef, freeCruiserDefs, nullptr, spawnCruiserPart,
     anyCruiserActive, updateAllCruisers, nullptr, resetCruisers},
    {"FIRE:", PartKind::Fire, parseFireDef, freeFireDefs, nullptr, spawnFirePart, anyFireActive,
     updateAllFires, nullptr, clearAllFires},
    {"SUPERBALL:", PartKind::SuperBall, parseSuperBallDef, freeSuperBallDefs, nullptr,
     spawnSuperBallPart, anySuperBallActive, updateAllSuperBalls, nullptr, clearAllSuperBalls},
    {"ZAPPER:", PartKind::Zapper, parseZapperDef, freeZapperDefs, nullptr, spawnZapperPart,
     anyZapperActive, updateAllZappers, nullptr, clearAllZappers},
    {"DIRTSLINGER:", PartKind::DirtSlinger, parseDirtSlingerDef, freeDirtSlingerDefs, nullptr,
     spawnDirtSlingerPart, anyDirtSlingerActive, updateAllDirtSlingers, nullptr,
     clearAllDirtSlingers},
    {"MAGICWALL:", PartKind::MagicWall, parseMagicWallDef, freeMagicWallDefs, nullptr,
     spawnMagicWallPart, anyMagicWallActive, updateAllMagicWalls, nullptr, clearAllMagicWalls},
    {"DIRTMOVER:", PartKind::DirtMover, parseDirtMoverDef, freeDirtMoverDefs, nullptr,
     spawnDirtMoverPart, anyDirtMoverActive, updateAllDirtMovers, nullptr, clearAllDirtMovers},
    // Labels draw into the locked buffer in the match's own pass, not here.
    {"TRACER:", PartKind::Tracer, parseTracerDef, freeTracerDefs, nullptr, spawnTracerPart,
     anyTracerActive, updateAllTracers, nullptr, clearAllTracers},
    // A jump acts at once: the tank's flight keeps the shot open.
    {"JUMPJETS:", PartKind::JumpJets, parseJumpJetsDef, freeJumpJetsDefs, nullptr,
     spawnJumpJetsPart, nullptr, nullptr, nullptr, nullptr},
    // Bolts draw into the locked buffer in the match's own pass, not here.
    {"LIGHTNING:", PartKind::Lightning, parseLightningDef, freeLightningDefs, nullptr,
     spawnLightningPart, anyLightningActive, updateAllLightning, nullptr, clearAllLightning},
    // Puffs are stamped by the plasma layers' own step callbacks.
    {"FOG:", PartKind::Fog, parseFogDef, freeFogDefs, nullptr, spawnFogPart, anyFogActive,
     updateAllFogs, nullptr, clearAllFogs},
};

// The whole keyword must match, with its case and its colon: "FIRE:" finds a row while "FIRE" does
// not. The pointer leads into the table itself, so a change made through it is seen by every later
// lookup.
PartKindRow* findKindRow(const char* keyword)
{
    for (PartKindRow& candidate : partKindTable)
        if (std::strcmp(candidate.keyword, keyword) == 0)
            return &candidate;
    return nullptr;
}

// Searches instead of indexing because the rows follow the keyword order, not the enum: the
// cruiser is kind 8 but stands in row 5, ahead of fire, which is kind 6. Callers must expect null,
// for example for PileDriver or Loop.
PartKindRow* kindRow(PartKind kind)
{
    for (PartKindRow& candidate : partKindTable)
        if (candidate.kind == kind)
            return &candidate;
    return nullptr;
}
