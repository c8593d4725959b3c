/*
 * Moves the tank within a single call and keeps nothing running: spawnJumpJets shifts it up to 3
 * pixels along the angle, hands the angle and a speed to its Throw and plays the definition's
 * sound.
 */
#include "src/battle/jumpjets.h"

#include "platform/log.h"
#include "platform/mathutil.h"
#include "src/battle/common.h"
#include "src/battle/expressions.h"
#include "src/battle/tank.h"
#include "src/battle/triggerrun.h"

#include <cmath>
#include <deque>

namespace {

constexpr double kLift = 3;

// Stable addresses: the action registry keeps pointers to them.
std::deque<JumpJetsDef> jumpJetsDefs;

} // namespace

void* parseJumpJetsDef(BlockReader& block, const char* name)
{
    JumpJetsDef& definition = jumpJetsDefs.emplace_back();
    block.keep(definition.name, sizeof definition.name, name, "name");
    if (!block.open())
        return &definition;
    while (block.nextKey())
        if (block.keyIs("SOUND_EFFECT:"))
            definition.sound = block.sound();
    return &definition;
}

void freeJumpJetsDefs()
{
    jumpJetsDefs.clear();
}

void spawnJumpJets(const JumpJetsDef& definition, int32_t tankIndex, double angle, double power)
{
    // Power 100 gives 12.1, and power 0 still throws at 1.1.
    const double magnitude = power * 0.11 + 1.1;
    Tank* tank = tankByIndex(tankIndex);
    if (!tank)
    {
        // Logged once per run, as a trigger may repeat the request.
        static bool logged = false;
        if (!logged)
            logMessage("Jump jets for tank %d, which does not exist: nothing moves\n", tankIndex);
        logged = true;
        return;
    }
    // Only the table lookup needs whole, wrapped degrees; Throw gets the angle as it came.
    const int32_t a = wrapTableAngle(saturatingInt32(angle));
    // The table entries themselves: a whole turn below zero takes entry 360, not 0.
    tank->x += kLift * double(float(cosTable[a]) / 1024.0f);
    // Entries are in 1/1024, so 512 moves the tank 1.5 pixels.
    tank->y += kLift * double(float(sinTable[a]) / 1024.0f);
    tank->Throw(angle, magnitude);
    // Reached only when there is a tank, so a jump without one is silent.
    if (definition.sound.on == 1)
        playSample(definition.sound.sampleIndex);
}

void spawnJumpJetsPart(const void* definition, const SpawnRequest& request)
{
    spawnJumpJets(*static_cast<const JumpJetsDef*>(definition), request.tank, request.angle,
                  request.power);
}
