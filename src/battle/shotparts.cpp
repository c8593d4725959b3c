/*
 * Steps and clears the parts of a shot by calling each kind's update or clear hook through its row
 * of the kind table. Both walks follow fixed arrays, so a kind takes part only if it is listed
 * there, and a kind with no row or an empty hook is passed over. Array order is the order of
 * effects: what an earlier kind does in a step is already in place when a later one runs.
 */
#include "src/battle/shotparts.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "src/battle/dirtfall.h"
#include "src/battle/partkinds.h"
#include "src/battle/tank.h"

#include <iterator>

namespace {

// A kind of the table, or (Unknown) falling dirt, which has no section.
constexpr PartKind kUpdateOrder[] = {
    PartKind::Bullet,    PartKind::Explosion, PartKind::Shrapnel, PartKind::DirtBall,
    PartKind::Unknown,   PartKind::Trigger,   PartKind::Cruiser,  PartKind::Fire,
    PartKind::Fog,       PartKind::SuperBall, PartKind::Zapper,   PartKind::DirtSlinger,
    PartKind::MagicWall, PartKind::DirtMover, PartKind::Tracer,   PartKind::Lightning,
};

// The kinds cleared before the particles and emitters, and after them.
constexpr PartKind kClearedFirst[] = {PartKind::Trigger,  PartKind::Bullet,   PartKind::Explosion,
                                      PartKind::Shrapnel, PartKind::DirtBall, PartKind::Cruiser,
                                      PartKind::Fog};
// Together the two clear lists hold each kind of kUpdateOrder once, the dirt entry aside. A kind
// added to the update order needs a place in one of them too, or this reset leaves its parts
// running.
constexpr PartKind kClearedAfterEmitters[] = {
    PartKind::SuperBall, PartKind::Fire,      PartKind::Zapper, PartKind::DirtSlinger,
    PartKind::MagicWall, PartKind::DirtMover, PartKind::Tracer, PartKind::Lightning,
};

void clearKinds(const PartKind* kinds, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (const PartKindRow* row = kindRow(kinds[i]); row && row->clear)
            row->clear();
}

} // namespace

void updateShotParts()
{
    for (PartKind kind : kUpdateOrder)
    {
        if (kind == PartKind::Unknown)
        {
            updateDirtFall();
            continue;
        }
        if (const PartKindRow* row = kindRow(kind); row && row->update)
            row->update();
    }
}

void resetShotParts()
{
    resetAllTankMotion();
    resetDirtFallSounds();
    clearKinds(kClearedFirst, std::size(kClearedFirst));
    for (ParticleSystem& system : particleSystems)
        system.Reset();
    clearEmitterInstances();
    clearKinds(kClearedAfterEmitters, std::size(kClearedAfterEmitters));
}
