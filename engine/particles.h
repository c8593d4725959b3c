// Pools of short-lived coloured points that fly, may fall, fade and vanish: pure decoration,
// fed by the running emitters and stepped, drawn and emptied by the match.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct DirtyRectGrid;
struct Image;

// One slot of a pool. Slots are linked by index, so a pool can move when it grows without
// touching a link.
struct Particle
{
    int32_t next;
    int32_t prev;
    double x;
    double y;
    double vx; // pixels per second
    double vy;
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t a;          // counts down while the particle fades
    const Image* image; // null draws a single pixel
    int32_t delFlag;    // 1 once the slot was deleted, 0 again when it is filled
};

constexpr int32_t kParticleSlots = 1000; // the first pool and each growth
// A pool grows no further than this; particles beyond it are dropped until slots come free.
constexpr int32_t kMaxParticleSlots = 256000;
constexpr int32_t kParticleDeathAlpha = 40; // an alpha step that leaves this or less deletes

class ParticleSystem
{
public:
    int32_t m_logFlag = 0; // 1: the error line and the dump go to the log
    int32_t m_size = 0;
    int32_t m_grow = 0;
    Particle* m_particles = nullptr;
    int32_t m_first = -1; // the live list runs from the oldest to the newest particle
    int32_t m_last = -1;
    int32_t m_emptyCount = -1;       // the top entry of the free stack
    int32_t* m_emptyStack = nullptr; // the free slots; the top one is handed out next
    DirtyRectGrid* m_dirtySink = nullptr;
    double m_fadeSpeed = 0;        // seconds per alpha step
    double m_fadeAccumulator = 0;  // seconds gathered toward the next alpha step
    const Image* m_mask = nullptr; // 8-bit: 0 is free space, anything else blocks
    int32_t m_maskDeleteFlag = 0;  // 1: the mask kills instead of hiding
    double m_gravity = 0;          // pixels per second squared, downwards
    uint32_t m_updateCount = 0;
    double m_heldStepSeconds = 0; // the step length of the last odd-numbered Update

    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;
    ~ParticleSystem() { Free(); }

    // A pool of kParticleSlots free slots reporting to screenGrid. The log flag, the update
    // count and the held step stay as they are. Without memory the pool stays empty and takes
    // no particles.
    void Init(double gravity, double fadeRate, const Image* mask);
    // Links a new particle at the tail; takes the whole pool's growth when its last free slot
    // goes. Dropped only when the pool can grow no further.
    void AddParticle(double x, double y, double vx, double vy, int32_t r, int32_t g, int32_t b,
                     int32_t a, const Image* image);
    // Works on every second call only, with the step lengths (stepSeconds) of both calls.
    void Update();
    // Into the frame in currentPixelFormat, clipped to the play field, each particle reported
    // to the dirty sink.
    void Draw(uint8_t* pixels, int32_t pitch);
    // Every particle gone; the size, the fade accumulator and the update count stay.
    void Reset();
    // m_grow more slots, every index kept. Only when no slot is free.
    void Grow();
    // The whole pool to the log, when the log flag is set.
    void OutputParticleLog();
    // Both arrays freed and every field as before Init.
    void Free();

private:
    // A particle that fades out in this step: at which alpha step, and where it stood in the
    // list, which is the order the step deletes in.
    struct Death
    {
        int64_t alphaStep;
        int32_t position;
        int32_t index;
    };
    std::vector<Death> m_deaths; // reused from step to step
    // The live list's slots in its order, kept beside the links: a walk over them knows the
    // slots ahead, where following the links makes each step wait for the one before.
    std::vector<int32_t> m_order;

    // False when the particle was already deleted: the list is corrupted and the pool has been
    // emptied.
    bool DeleteParticle(int32_t index);
    // Deletes the particles the mask blocks, once the step has moved them.
    void DeleteMaskedParticles();
    void FillFreeStack(int32_t entries);
    void PrefetchAhead(size_t position) const;
    void LogSlot(int32_t number, int32_t index) const;
};

// The four pools the weapon parts and the celebration feed, in the order the match steps and
// draws them; the parts' emitter type words choose them by these names.
extern ParticleSystem particleSystems[4];
inline ParticleSystem& noGravMaskParticles = particleSystems[0];
inline ParticleSystem& noGravParticles = particleSystems[1];
inline ParticleSystem& gravParticles = particleSystems[2];
inline ParticleSystem& gravMaskParticles = particleSystems[3];
