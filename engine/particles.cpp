#include "engine/particles.h"

#include "engine/frame.h"
#include "engine/image.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/pixelformat.h"
#include "platform/timer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

ParticleSystem particleSystems[4];

namespace {

// Positions truncate toward zero; true when that lands on a pixel of a width x height area.
// False for every position that is not finite, so nothing unconvertible is ever converted.
bool landsOnArea(double x, double y, int32_t width, int32_t height)
{
    return x > -1.0 && x < double(width) && y > -1.0 && y < double(height);
}

// Beyond this distance from the field no particle image can reach it, and the blit arithmetic
// stays far from the int range.
constexpr double kImageReach = double(1 << 24);

bool withinImageReach(double x, double y)
{
    return std::fabs(x) < kImageReach && std::fabs(y) < kImageReach;
}

// The dump prints positions and speeds as whole numbers; a value beyond the int range prints
// as the nearest end of it.
int32_t wholeForLog(double value)
{
    if (!(value == value))
        return 0;
    if (value <= double(INT_MIN))
        return INT_MIN;
    if (value >= double(INT_MAX))
        return INT_MAX;
    return int32_t(value);
}

template <typename T> T* allocateZeroed(int32_t count)
{
    return static_cast<T*>(std::calloc(size_t(count), sizeof(T)));
}

} // namespace

void ParticleSystem::Free()
{
    std::free(m_particles);
    std::free(m_emptyStack);
    m_particles = nullptr;
    m_emptyStack = nullptr;
    m_deaths = {};
    m_order = {};
    m_size = m_grow = 0;
    m_first = m_last = -1;
    m_emptyCount = -1;
}

void ParticleSystem::FillFreeStack(int32_t entries)
{
    // Entry i holds size - 1 - i, so the lowest of these slots is on top.
    for (int32_t i = 0; i < entries; ++i)
        m_emptyStack[i] = m_size - 1 - i;
}

void ParticleSystem::Init(double gravity, double fadeRate, const Image* mask)
{
    Free();
    m_particles = allocateZeroed<Particle>(kParticleSlots);
    m_emptyStack = allocateZeroed<int32_t>(kParticleSlots);
    if (m_particles && m_emptyStack)
    {
        m_size = m_grow = kParticleSlots;
        m_emptyCount = kParticleSlots - 1;
        FillFreeStack(kParticleSlots);
        m_order.reserve(size_t(m_size));
    }
    else
    {
        Free();
    }
    m_dirtySink = &screenGrid;
    m_mask = mask;
    m_maskDeleteFlag = 0;
    m_fadeSpeed = (1000.0 / fadeRate) / 1000.0;
    m_fadeAccumulator = 0;
    m_gravity = gravity;
}

void ParticleSystem::Grow()
{
    if (m_grow <= 0 || m_size > kMaxParticleSlots - m_grow)
        return;
    const int32_t newSize = m_size + m_grow;
    auto* particles = allocateZeroed<Particle>(newSize);
    auto* stack = allocateZeroed<int32_t>(newSize);
    if (!particles || !stack)
    {
        std::free(particles);
        std::free(stack);
        return;
    }
    std::memcpy(particles, m_particles, sizeof(Particle) * size_t(m_size));
    std::free(m_particles);
    std::free(m_emptyStack);
    m_particles = particles;
    m_emptyStack = stack;
    m_size = newSize;
    // Growth comes only when nothing is free, so the old stack holds nothing to keep.
    FillFreeStack(m_grow);
    m_emptyCount += m_grow;
    m_order.reserve(size_t(m_size));
}

void ParticleSystem::AddParticle(double x, double y, double vx, double vy, int32_t r, int32_t g,
                                 int32_t b, int32_t a, const Image* image)
{
    if (m_emptyCount < 0)
    {
        // The growth after the last free slot found no room: try again now.
        Grow();
        if (m_emptyCount < 0)
            return;
    }
    const int32_t slot = m_emptyStack[m_emptyCount];
    m_emptyStack[m_emptyCount] = -1;
    if (m_last == -1)
        m_first = slot;
    else
        m_particles[m_last].next = slot;
    Particle& particle = m_particles[slot];
    particle.next = -1;
    particle.prev = m_last;
    particle.x = x;
    particle.y = y;
    particle.vx = vx;
    particle.vy = vy;
    particle.r = r;
    particle.g = g;
    particle.b = b;
    particle.a = a;
    particle.image = image;
    particle.delFlag = 0;
    --m_emptyCount;
    m_last = slot;
    m_order.push_back(slot);
    if (m_emptyCount < 0)
        Grow();
}

bool ParticleSystem::DeleteParticle(int32_t index)
{
    Particle& particle = m_particles[index];
    if (particle.delFlag == 1)
    {
        if (m_logFlag == 1)
            logMessage("[ERROR] Attempting to delete a particle that has already been deleted\n");
        OutputParticleLog();
        Reset();
        return false;
    }
    particle.delFlag = 1;
    if (particle.prev != -1)
        m_particles[particle.prev].next = particle.next;
    else
        m_first = particle.next;
    if (particle.next != -1)
        m_particles[particle.next].prev = particle.prev;
    else
        m_last = particle.prev;
    ++m_emptyCount;
    m_emptyStack[m_emptyCount] = index;
    return true;
}

void ParticleSystem::PrefetchAhead(size_t position) const
{
    // The slots lie scattered once freed ones are taken again; asking for one a few places
    // ahead lets its memory arrive while the ones before it are worked on.
    constexpr size_t kAhead = 8;
    if (position + kAhead < m_order.size())
        __builtin_prefetch(&m_particles[m_order[position + kAhead]]);
}

void ParticleSystem::Update()
{
    ++m_updateCount;
    if (m_updateCount % 2 == 1)
    {
        m_heldStepSeconds = stepSeconds;
        return;
    }
    const double dt = stepSeconds + m_heldStepSeconds;

    // Each alpha step takes one from every particle and deletes, in list order, those left at
    // 40 or less; then the survivors move. One walk does all of it: a particle's alpha drops by
    // the number of steps, and the ones that die are deleted afterwards in the order the steps
    // would have deleted them (by their step, then by their place in the list).
    const double fadeStart = m_fadeAccumulator + dt;
    m_fadeAccumulator = fadeStart;
    int64_t alphaSteps = 0;
    while (m_fadeAccumulator > m_fadeSpeed)
    {
        m_fadeAccumulator -= m_fadeSpeed;
        ++alphaSteps;
    }
    m_deaths.clear();
    size_t kept = 0;
    for (size_t position = 0; position < m_order.size(); ++position)
    {
        PrefetchAhead(position);
        const int32_t i = m_order[position];
        Particle& particle = m_particles[i];
        if (alphaSteps > 0 && int64_t(particle.a) - alphaSteps <= kParticleDeathAlpha)
        {
            const int64_t step = std::max<int64_t>(1, int64_t(particle.a) - kParticleDeathAlpha);
            particle.a = int32_t(int64_t(particle.a) - step);
            m_deaths.push_back({step, int32_t(position), i});
            continue;
        }
        m_order[kept++] = i;
        particle.a = int32_t(int64_t(particle.a) - alphaSteps);
        if (m_gravity != 0)
            particle.vy += dt * m_gravity;
        particle.x += dt * particle.vx;
        particle.y += dt * particle.vy;
    }
    m_order.resize(kept);
    std::sort(m_deaths.begin(), m_deaths.end(),
              [](const Death& a, const Death& b) {
                  return a.alphaStep != b.alphaStep ? a.alphaStep < b.alphaStep
                                                    : a.position < b.position;
              });
    for (const Death& death : m_deaths)
        if (!DeleteParticle(death.index))
        {
            // The accumulator stops where that alpha step left it.
            m_fadeAccumulator = fadeStart;
            for (int64_t step = 0; step < death.alphaStep; ++step)
                m_fadeAccumulator -= m_fadeSpeed;
            return;
        }

    if (m_maskDeleteFlag == 1 && m_mask)
        DeleteMaskedParticles();
}

void ParticleSystem::DeleteMaskedParticles()
{
    size_t kept = 0;
    for (size_t position = 0; position < m_order.size(); ++position)
    {
        const int32_t i = m_order[position];
        const Particle& particle = m_particles[i];
        bool free =
            m_mask->pixels && landsOnArea(particle.x, particle.y, m_mask->width, m_mask->height);
        if (free)
            free = m_mask->pixels[int32_t(particle.y) * m_mask->pitch + int32_t(particle.x)] == 0;
        if (free)
            m_order[kept++] = i;
        else if (!DeleteParticle(i))
            return; // the pool is empty now
    }
    m_order.resize(kept);
}

void ParticleSystem::Draw(uint8_t* pixels, int32_t pitch)
{
    if (!pixels || !currentPixelFormat)
        return;
    const PixelFormat& format = *currentPixelFormat;
    const bool hiding = m_mask && m_maskDeleteFlag != 1;
    const int32_t fieldWidth = PlayfieldRect.right + 1;
    const int32_t fieldHeight = PlayfieldRect.bottom + 1;
    for (size_t position = 0; position < m_order.size(); ++position)
    {
        PrefetchAhead(position);
        const Particle& particle = m_particles[m_order[position]];
        if (hiding)
        {
            // Behind dirt, and outside the mask (above the field too), a particle is not drawn.
            if (!m_mask->pixels ||
                !landsOnArea(particle.x, particle.y, m_mask->width, m_mask->height))
                continue;
            if (m_mask->pixels[int32_t(particle.y) * m_mask->pitch + int32_t(particle.x)] != 0)
                continue;
        }
        if (!particle.image)
        {
            if (!landsOnArea(particle.x, particle.y, fieldWidth, fieldHeight))
                continue;
            const int32_t x = int32_t(particle.x);
            const int32_t y = int32_t(particle.y);
            blendPixelClipped(format, pixels, pitch, x, y, uint8_t(particle.r), uint8_t(particle.g),
                              uint8_t(particle.b), uint8_t(particle.a));
            if (m_dirtySink)
                addDirtyRect(PlayfieldRect, *m_dirtySink, x, y, 1, 1);
            continue;
        }
        if (!withinImageReach(particle.x, particle.y))
            continue;
        const int32_t x = int32_t(particle.x);
        const int32_t y = int32_t(particle.y);
        const uint32_t colour =
            packRGB(format, uint8_t(particle.r), uint8_t(particle.g), uint8_t(particle.b));
        particle.image->AlphaFillFadeClipped(pixels, pitch, x, y, PlayfieldRect, colour, particle.a,
                                             &format);
        if (m_dirtySink)
            addDirtyImage(*particle.image, PlayfieldRect, *m_dirtySink, x, y);
    }
}

void ParticleSystem::Reset()
{
    m_first = m_last = -1;
    m_order.clear();
    if (m_size <= 0)
        return;
    m_emptyCount = m_size - 1;
    std::memset(m_particles, 0, sizeof(Particle) * size_t(m_size));
    std::memset(m_emptyStack, 0, sizeof(int32_t) * size_t(m_size));
    FillFreeStack(m_size);
}

void ParticleSystem::LogSlot(int32_t number, int32_t index) const
{
    Particle particle{};
    if (index >= 0 && index < m_size)
        particle = m_particles[index];
    logMessage("%d: index=%d next=%d prev=%d x=%d y=%d vx=%d vy=%d r=%d g=%d b=%d a=%d image=%d "
               "delFlag=%d\n",
               number, index, particle.next, particle.prev, wholeForLog(particle.x),
               wholeForLog(particle.y), wholeForLog(particle.vx), wholeForLog(particle.vy),
               particle.r, particle.g, particle.b, particle.a, particle.image ? 1 : 0,
               particle.delFlag);
}

void ParticleSystem::OutputParticleLog()
{
    if (m_logFlag == 0)
        return;
    logMessage("---- OutputParticleLog ---- t:%d\n", int(elapsedMs()));
    logMessage("m_size=%d\n", m_size);
    logMessage("m_grow=%d\n", m_grow);
    logMessage("m_first=%d\n", m_first);
    logMessage("m_last=%d\n", m_last);
    logMessage("m_emptyCount=%d\n", m_emptyCount);
    logMessage("m_fadeSpeed=%f\n", m_fadeSpeed);
    logMessage("m_fadeAccumulator=%f\n", m_fadeAccumulator);
    logMessage("m_maskDeleteFlag=%d\n", m_maskDeleteFlag);
    logMessage("m_gravity=%f\n", m_gravity);

    logMessage("**** Array List ****\n");
    int32_t number = 0;
    for (int32_t i = m_first; i >= 0 && i < m_size; i = m_particles[i].next)
    {
        LogSlot(number, i);
        ++number;
        // A list that runs longer than the pool has a loop in it.
        if (number > 2 * m_size)
        {
            logMessage("ERROR: OutputParticleLog is infinite looping.  count=%d m_size=%d.  "
                       "Breaking out of loop!",
                       number, m_size);
            break;
        }
    }

    logMessage("**** Empty List **** (not terribly useful)\n");
    for (int32_t entry = 0; entry < m_emptyCount; ++entry)
        LogSlot(entry, m_emptyStack[entry]);
    logMessage("[end]---- OutputParticleLog ----\n");
}
