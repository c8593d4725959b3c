// Emitter files come with weapon packs: any bytes, descrambled as the game reads them, may give
// any definitions, and every definition started and stepped into masked and unmasked pools,
// then drawn, must never crash, hang or overrun.
#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "fuzz/throwaway_user_folder.h"
#include "platform/pixelformat.h"
#include "platform/scramble.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxStartedDefinitions = 8;
constexpr int kSteps = 12;

PixelFormat frameFormat;
Image dirtMask;
std::vector<uint32_t> frame(800 * 600);

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useThrowawayUserFolder("emitters");
    frameFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &frameFormat;
    dirtMask.Create(nullptr, 800, 450);
    std::memset(dirtMask.pixels + 300 * dirtMask.pitch, 128, size_t(dirtMask.pitch) * 150);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(kMaxEmitterFileBytes))
        return 0;
    std::vector<uint8_t> text(data, data + size);
    text.push_back(0);
    descrambleFile(text.data(), int32_t(size));
    parseEmitterText(reinterpret_cast<const char*>(text.data()));

    ParticleSystem hiding;
    hiding.Init(0, 384, &dirtMask);
    ParticleSystem killing;
    killing.Init(100, 350, &dirtMask);
    killing.m_maskDeleteFlag = 1;
    int started = 0;
    for (auto* def = emitterDefs.head; def && started < kMaxStartedDefinitions;
         def = def->next, ++started)
        createEmitter(started % 2 ? killing : hiding, 400, 250, started % 3 ? 0.02 : 0,
                      def->element.name);

    stepSeconds = 0.004;
    for (int step = 0; step < kSteps; ++step)
    {
        updateEmitters();
        for (ParticleSystem* system : {&hiding, &killing})
        {
            system->Update();
            system->Draw(reinterpret_cast<uint8_t*>(frame.data()), 800 * 4);
        }
    }
    freeEmitters();
    return 0;
}
