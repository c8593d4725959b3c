// What the crawling and flying parts share: reading their common keys, their trail points, the
// drawing of squares and fading trails into the frame, and the bounded repeat trigger.
#pragma once
#include "engine/rasterkernels.h"
#include "src/battle/blockreader.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <list>
#include <vector>

struct Image;
class ParticleSystem;
struct DirtyRectGrid;

constexpr int32_t kPartFrameSlots = 30;
constexpr int32_t kPartTrailPoints = 100;
constexpr int32_t kMaxTrailLength = kPartTrailPoints - 2; // point TRAIL_LENGTH + 1 is written
constexpr int32_t kMaxDrawSize = 255;
constexpr int32_t kMaxRepeatLaunchesPerStep = 1000;
constexpr int32_t kTrailRingEntries = 75;

inline constexpr std::initializer_list<EnumWord> kEmitterTypeWords = {
    {"NOGRAV_MASK", 0}, {"NOGRAV", 1}, {"GRAV_MASK", 2}, {"GRAV", 3}};

struct TrailPoint
{
    double x, y;
};

// Past positions, newest first, in a ring: a new point moves the head instead of every point.
// Points past the drawn length + 1 keep the start point, as a shifted list would.
struct PartTrail
{
    // On 16 bytes, so that no point straddles two cache lines: a step writes one.
    alignas(16) TrailPoint points[kPartTrailPoints];
    int32_t head;
    TrailPoint start;

    void fill(double x, double y);
    // Point 0 becomes (x, y), point k + 1 the old point k, for a trail of `length` segments
    // (0..kMaxTrailLength). Inline and without divisions: every flying part pushes each step.
    // The point the next push writes is fetched now: a trail is kilobytes, and the line of a
    // new point is seldom still cached when its push comes.
    void push(double x, double y, int32_t length)
    {
        head = before(head);
        points[head] = {x, y};
        if (length + 2 < kPartTrailPoints)
        {
            const int32_t past = head + length + 2;
            points[past < kPartTrailPoints ? past : past - kPartTrailPoints] = start;
        }
        __builtin_prefetch(&points[before(head)], 1);
    }
    const TrailPoint& at(int32_t k) const { return points[(head + k) % kPartTrailPoints]; }
    static int32_t before(int32_t index) { return index == 0 ? kPartTrailPoints - 1 : index - 1; }
};

// The blend memory of one trail drawing: the pixels the last few segments blended.
struct TrailRing
{
    RecentPixelRing ring;
    std::vector<uint32_t> keys;
    void reset(int32_t entries);
    void empty();
};

// The particle system an emitter type word chose.
ParticleSystem& particleSystemOfType(int32_t type);

// A key's integer kept within low..high, with a log line when the file asks for more.
int32_t boundedInteger(BlockReader& block, int32_t low, int32_t high);
// A frame list key: the slots emptied, then "NONE" (off) or files up to "DONE" (on).
void readFrameList(BlockReader& block, Image** slots, int32_t& count, int32_t& on,
                   ImageTarget target);
// A sound key: "NONE" leaves the sound as it was.
void readSound(BlockReader& block, int32_t& on, int32_t& sample);
// An emitter name, "NONE" giving the empty name.
template <size_t N> void readEmitterName(BlockReader& block, char (&field)[N])
{
    block.name(field);
    if (std::strcmp(field, "NONE") == 0)
        field[0] = '\0';
}

// Spawn values that are not finite numbers become 0, logged with the part's name.
void sanitizeSpawnValues(const char* name, double& x, double& y, double& angle, double& power,
                         double& ax, double& bx);

// Reads one part section into a new all-zero definition at the end of `defs`. A repeat
// trigger with no positive period would launch for ever: it is switched off, logged.
template <class Def, class ReadKey>
Def* parsePartDef(std::list<Def>& defs, BlockReader& block, const char* name, ReadKey&& readKey)
{
    Def& def = defs.emplace_back();
    std::memset(static_cast<void*>(&def), 0, sizeof def);
    block.keep(def.name, sizeof def.name, name, "the section's name");
    if (!block.open())
        return &def;
    while (block.nextKey())
        readKey(block, def);
    if constexpr (requires { def.repeatOn; })
        if (def.repeatOn && !(def.repeatTime > 0))
        {
            block.fault("%s repeats every %g seconds: its repeat trigger is off", def.name,
                        def.repeatTime);
            def.repeatOn = 0;
        }
    return &def;
}

// The surface a part at the pixel centre (x, y) moving by (vx, vy) hits a twentieth ahead: its
// direction from the edge walkers either way, and the velocity's direction mirrored at it.
struct SurfaceBounce
{
    double surface;
    double direction;
};
SurfaceBounce bounceOffSurface(double x, double y, double vx, double vy);

// The frame of an animation, or null for an empty list or slot.
const Image* currentFrame(Image* const* frames, int32_t count, int32_t frame);

// A box of two points widened by `grow`, reported in 64 bits so that far-off points cannot wrap.
void reportBox(const Rect& clip, DirtyRectGrid& grid, double x1, double y1, double x2, double y2,
               int32_t grow);
// RasterTarget on the frame's locked back buffer, in the screen's format.
void aimRasterTarget(uint8_t* target, int32_t pitch);
// A filled square of the palette colour from (x, y) to (x + size, y + size), reported.
void drawPartSquare(double x, double y, int32_t size, int32_t colourIndex, uint8_t* target,
                    int32_t pitch);
// Segments from trail point i + 1 to point i, the newest the most opaque, reported as one box.
void drawPartTrail(const PartTrail& trail, int32_t length, int32_t size, int32_t colourIndex,
                   TrailRing& ring, uint8_t* target, int32_t pitch);

void logRepeatCap(const char* name);

// Counts a repeat clock down by dt and calls `launch` for every period that ran out. A period
// far below a step cannot stall the game: after kMaxRepeatLaunchesPerStep launches the clock
// starts a new period (logged once through `logged`).
template <class Launch>
void runRepeatClock(double& clock, double period, double dt, const char* name, bool& logged,
                    Launch&& launch)
{
    clock -= dt;
    for (int32_t launches = 0; clock <= 0; ++launches)
    {
        if (launches == kMaxRepeatLaunchesPerStep)
        {
            if (!logged)
                logRepeatCap(name);
            logged = true;
            clock = period;
            return;
        }
        launch();
        clock += period;
    }
}
