#include "src/battle/terrain.h"

#include "engine/imagebank.h"
#include "engine/pixelops.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/pixelformat.h"
#include "src/battle/netrandom.h"
#include "src/settings/gamesettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

Terrain terrain;

namespace {

constexpr const char* kTag = "terrain";
constexpr int32_t kKernelSize = 1000;
constexpr double kPi = 3.1415927;
constexpr int32_t kMaxPaintedLayers = 16;

enum TerrainType : int32_t
{
    kHill = 0,
    kValley = 1,
    kCliff = 2,
    kFlats = 3,
    kRandomType = 4,
};

uint32_t draw(uint32_t n, int line)
{
    return netRandom(n, kTag, line);
}

// Builds the surface rows of one profile into the columns' `y`.
struct ProfileBuilder
{
    Terrain& t;

    int32_t& s(int32_t x) { return t.m_columns[size_t(x)].y; }

    int32_t slope(int32_t x, double magnitude)
    {
        const double dir = x < t.m_width / 2 ? -1.0 : 1.0;
        const uint32_t c = draw(10, 425);
        double run = (double(c) + 2) * t.m_roughness;
        if (std::fabs(magnitude) < 1)
            magnitude = magnitude >= 0 ? 1 : -1;
        const uint32_t f = draw(uint32_t(int32_t(magnitude) * 2), 437);
        double rise = double(f) * dir;
        const uint32_t g = draw(20, 438);
        if (g == 1)
            rise = -2 * rise;
        else if (draw(6, 444) == 1)
            rise = (double(draw(4, 446)) + 2) * dir;
        if (x + run >= t.m_width)
            run = t.m_width - x - 1;
        // A segment starting on the last column has nothing to draw (and a zero run).
        if (run > 0)
        {
            double level = s(x);
            const double step = rise / run;
            const int32_t high = t.m_minHeight;
            const int32_t low = t.m_height - t.m_minHeight / 2;
            for (int32_t i = x + 1; i <= x + run; ++i)
            {
                level += step;
                s(i) = std::min(std::max(int32_t(level), high), low);
            }
        }
        return x + int32_t(run);
    }

    int32_t flat(int32_t x)
    {
        int32_t len = int32_t((double(draw(10, 482)) + 5) * t.m_roughness);
        if (x + len >= t.m_width)
            len = t.m_width - x - 1;
        for (int32_t i = x + 1; i <= x + len; ++i)
            s(i) = s(x);
        return x + len;
    }

    void raiseToMinimum()
    {
        for (TerrainColumn& column : t.m_columns)
            column.y = std::max(column.y, t.m_minHeight);
    }

    void hill()
    {
        const int32_t w = t.m_width;
        const int32_t a1 = int32_t(w * 0.1656);
        const int32_t a2 = int32_t(w * 0.331);
        const int32_t a3 = int32_t(w * 0.66);
        const int32_t a4 = int32_t(w * 0.83);
        const double r = t.m_roughness;
        s(0) = int32_t((double(draw(60, 248)) + 450) * 0.66);
        int32_t x = 0;
        while (x < w - 1)
        {
            const uint32_t h = draw(6, 252);
            if (h == 0)
                x = flat(x);
            else if (h <= 2)
            {
                if (x < a2 || x > a4)
                    x = slope(x, 5 * r);
            }
            else if (h == 3)
            {
                if (a2 < x && x < a3)
                {
                    x = slope(x, 15 * r);
                    x = slope(x, 25 * r);
                    x = slope(x, 15 * r);
                }
            }
            else if (a1 < x && x < a4)
            {
                x = slope(x, 5 * r);
                x = slope(x, 15 * r);
                x = slope(x, 5 * r);
            }
        }
    }

    void valley()
    {
        hill();
        for (TerrainColumn& column : t.m_columns)
            column.y = std::max(t.m_height - column.y, t.m_minHeight);
    }

    void cliff()
    {
        const int32_t w = t.m_width;
        const double r = t.m_roughness;
        s(0) = t.m_height - t.m_minHeight;
        int32_t x = 0;
        while (x < int32_t(w * 0.3))
        {
            const uint32_t c = draw(6, 313);
            if (c < 2)
                x = flat(x);
            else if (c == 5)
                x = slope(x, r);
        }
        while (x < int32_t(w * 0.4921))
            x = slope(x, 12 * r);
        while (x < w - 1)
        {
            const uint32_t c = draw(6, 331);
            if (c < 2)
                x = flat(x);
            else if (c == 5)
                x = slope(x, std::trunc(r));
        }
        if (draw(2, 343) == 1)
            for (int32_t i = 0; i < w / 2; ++i)
                std::swap(s(i), s(w - 1 - i));
        raiseToMinimum();
    }

    void flats()
    {
        s(0) = int32_t((double(draw(40, 379)) + 450) * 0.625);
        int32_t x = 0;
        while (x < t.m_width - 1)
        {
            if (draw(8, 382) < 2)
                x = flat(x);
            else
                x = slope(x, t.m_roughness);
        }
        raiseToMinimum();
    }
};

struct StratumRecipe
{
    const char* art;
    uint8_t shade;
    double thickness;
};

constexpr StratumRecipe kLayers[] = {
    {"rock4", 250, 4},  {"rock3", 200, 1}, {"rock3", 225, 10}, {"rock1", 175, 1},
    {"rock1", 200, 15}, {"rock2", 150, 1}, {"rock2", 175, 20}, {"rock3", 125, 1},
    {"rock3", 150, 25}, {"rock6", 100, 1}, {"rock6", 125, -1}, {"rock6", 100, 1},
};

bool canPaint(const Image& image)
{
    const int32_t bits = image.format.bitsPerPixel;
    return image.pixels && (bits == 16 || bits == 24 || bits == 32);
}

bool usableArt(const Image* art)
{
    return art && art->pixels && art->format.bitsPerPixel == 8 && art->width > 0 && art->height > 0;
}

} // namespace

Terrain::~Terrain()
{
    DestroyImages();
    m_rockLayers.clear();
}

void Terrain::Clear()
{
    m_width = -1;
    m_height = -1;
    m_roughness = 1.0;
    m_columns.clear();
    m_minHeight = 0;
    std::fill(std::begin(m_clip), std::end(m_clip), 0);
    m_image.Init();
    m_dirtMask.Init();
}

void Terrain::DestroyImages()
{
    m_image.Destroy();
    m_dirtMask.Destroy();
    m_image.Init();
    m_dirtMask.Init();
    m_columns = {};
    Clear();
}

int32_t rockShadeAlpha(const RockLayer& layer, int32_t y, int32_t height)
{
    return int32_t(y * (layer.shadeEnd - layer.shadeStart) / height * 255);
}

void computeLayerDepth(const RockLayer& layer, RockLayer& next, int32_t width, int32_t height)
{
    const double r = layer.thickness;
    next.depth.assign(layer.depth.begin(), layer.depth.end());
    // No thickness: the next layer lies on this one.
    if (!(r > 0))
        return;
    // A stratum at least as thick as the field puts the next one below the bottom everywhere:
    // only that is ever read of it.
    if (r >= height)
    {
        std::fill(next.depth.begin(), next.depth.end(), height);
        return;
    }
    const int32_t half = int32_t(2 * r) / 2;
    int32_t kernel[kKernelSize] = {};
    for (double a = 0.0; a <= kPi; a += kPi / (r * 4))
    {
        const int32_t i = int32_t(std::cos(a) * r) + half - 1;
        if (i >= 0 && i < kKernelSize)
            kernel[i] = std::max(kernel[i], int32_t(std::sin(a) * r));
    }
    if (half < kKernelSize)
        kernel[half] = int32_t(r);
    // Each column's deepest neighbour plus the kernel, one offset at a time so that a pass runs
    // along the columns.
    const int32_t* depth = layer.depth.data();
    int32_t* deepest = next.depth.data();
    for (int32_t offset = -half; offset <= half; ++offset)
    {
        // Columns past the kernel's end add nothing to the layer above.
        const int32_t add = offset + half < kKernelSize ? kernel[offset + half] : 0;
        const int32_t first = std::max(0, -offset);
        const int32_t last = std::min(width, width - offset);
        for (int32_t x = first; x < last; ++x)
            deepest[x] = std::max(deepest[x], depth[x + offset] + add);
    }
}

namespace {

// One stretch of rows of a column: [from, to) of layer `layer`.
struct RowRange
{
    int32_t from;
    int32_t to;
    int32_t layer;
};

constexpr RowRange kNoRange = {INT32_MAX, INT32_MAX, 0};

// The ranges of every column in row order: the painted layer a row shows and the layer that
// darkens it; at most one less than kMaxPaintedLayers, so each list ends in kNoRange.
struct PaintPlan
{
    // kMaxPaintedLayers per column, ended by kNoRange; left unset past it
    std::unique_ptr<RowRange[]> owners;
    std::unique_ptr<RowRange[]> shades;
};

// What a run of one row's columns is painted from.
struct Run
{
    const PaletteBlock* ramp;
    const uint8_t* tileRow;
    int32_t tileWidth;
    int32_t tileX; // the tile column of the run's first column
    int32_t alpha;
    uint32_t shade;
};

template <int N, bool kOwned, bool kShaded, class Blender>
void paintRun(const Run& run, const Blender& blender, uint8_t* row, int32_t from, int32_t to)
{
    const PaletteBlock* ramp = run.ramp;
    const uint8_t* tileRow = run.tileRow;
    const int32_t tileWidth = run.tileWidth;
    const int32_t alpha = run.alpha;
    const uint32_t shade = run.shade;
    int32_t tileX = run.tileX;
    for (int32_t x = from; x < to; ++x)
    {
        uint8_t* at = row + size_t(x) * N;
        uint32_t pixel;
        if constexpr (kOwned)
        {
            const uint8_t index = tileRow[tileX];
            if (++tileX == tileWidth)
                tileX = 0;
            if constexpr (N == 2)
                pixel = ramp->convertedPixels16[index];
            else
                pixel = depthColour<N>(ramp->convertedPixels[index]);
        }
        else
            pixel = loadPixel<N>(at);
        if constexpr (kShaded)
            pixel = blender.blend(pixel, shade, alpha);
        storePixel<N>(at, pixel);
    }
}

// Fills `bytes` bytes with `pattern` over and over, starting at its byte `offset`.
void repeatInto(uint8_t* to, size_t bytes, const std::vector<uint8_t>& pattern, size_t offset)
{
    while (bytes > 0)
    {
        const size_t n = std::min(bytes, pattern.size() - offset);
        std::memcpy(to, pattern.data() + offset, n);
        to += n;
        bytes -= n;
        offset = 0;
    }
}

// Where a column stands in its range lists at the current row.
struct ColumnCursor
{
    const RowRange* owner;
    const RowRange* shade;
};

// The layers a column shows from row y on, as the owning layer + 1 and the shading layer + 1
// in the high half (0 for none); returns the row where that changes.
int32_t advance(ColumnCursor& c, int32_t y, uint8_t& key)
{
    while (c.owner->to <= y)
        ++c.owner;
    while (c.shade->to <= y)
        ++c.shade;
    const bool owned = y >= c.owner->from;
    const bool shaded = y >= c.shade->from;
    key = uint8_t((owned ? c.owner->layer + 1 : 0) | (shaded ? c.shade->layer + 1 : 0) << 4);
    return std::min(owned ? c.owner->to : c.owner->from, shaded ? c.shade->to : c.shade->from);
}

// The end of the run of equal keys from x, eight keys at a time; keys has 8 bytes past width.
int32_t runEnd(const uint8_t* keys, int32_t x, int32_t width)
{
    const uint64_t same = 0x0101010101010101u * keys[x];
    for (int32_t end = x + 1; end < width; end += 8)
    {
        uint64_t word;
        std::memcpy(&word, keys + end, 8);
        if (const uint64_t differ = word ^ same)
        {
            const int32_t bit = std::endian::native == std::endian::little
                                    ? std::countr_zero(differ)
                                    : std::countl_zero(differ);
            return std::min(width, end + bit / 8);
        }
    }
    return width;
}

// Row by row, in runs of columns that show the same layers, so the picture is written in
// memory order; a column's layers are looked at again only on the rows where they change.
template <int N>
void paintRows(Image& target, const std::vector<RockLayer>& layers,
               const std::vector<const Image*>& used, const std::vector<PaletteBlock>& ramps,
               const PaintPlan& plan)
{
    const int32_t width = target.width;
    const int32_t height = target.height;
    const size_t count = layers.size();
    std::vector<uint32_t> shades(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* c = layers[i].shadeColour;
        shades[i] = packRGB(target.format, c[0], c[1], c[2]);
    }
    std::vector<ColumnCursor> cursors(static_cast<size_t>(width));
    std::vector<uint8_t> keys(size_t(width) + 8);
    // Columns due at each row, as lists linked through `dueNext`.
    std::vector<int32_t> dueFirst(size_t(height), -1);
    std::vector<int32_t> dueNext(size_t(width), -1);
    auto update = [&](int32_t x, int32_t y)
    {
        const int32_t next = advance(cursors[size_t(x)], y, keys[size_t(x)]);
        if (next < height)
        {
            dueNext[size_t(x)] = dueFirst[size_t(next)];
            dueFirst[size_t(next)] = x;
        }
    };
    for (int32_t x = 0; x < width; ++x)
    {
        cursors[size_t(x)] = {&plan.owners[size_t(x) * kMaxPaintedLayers],
                              &plan.shades[size_t(x) * kMaxPaintedLayers]};
        if (height > 0)
            update(x, 0);
    }
    const size_t pitch = size_t(target.pitch);
    // Each layer's darkening of the current row, worked out at its first run.
    std::vector<int32_t> alphas(count);
    std::vector<int32_t> alphaRow(count, -1);
    // Each key's painted tile row and the field row it was painted for.
    std::vector<std::vector<uint8_t>> lines(256);
    std::vector<int32_t> painted(256, -1);
    withBlender<N, false>(
        target.format,
        [&](auto blender)
        {
            for (int32_t y = 0; y < height; ++y)
            {
                uint8_t* row = target.pixels + size_t(y) * pitch;
                for (int32_t x = dueFirst[size_t(y)]; x >= 0;)
                {
                    const int32_t following = dueNext[size_t(x)];
                    update(x, y);
                    x = following;
                }
                int32_t x = 0;
                while (x < width)
                {
                    const int32_t key = keys[size_t(x)];
                    const int32_t end = runEnd(keys.data(), x, width);
                    const int32_t owner = (key & 0xF) - 1;
                    const int32_t shading = (key >> 4) - 1;
                    const bool owned = owner >= 0;
                    const bool shaded = shading >= 0;
                    if (shaded && alphaRow[size_t(shading)] != y)
                    {
                        alphas[size_t(shading)] =
                            rockShadeAlpha(layers[size_t(shading)], y, height);
                        alphaRow[size_t(shading)] = y;
                    }
                    const int32_t alpha = shaded ? alphas[size_t(shading)] : 0;
                    const uint32_t shade = shaded ? shades[size_t(shading)] : 0;
                    const Image* tile = owned ? used[size_t(owner)] : nullptr;
                    if (owned && (painted[size_t(key)] == y || end - x >= tile->width))
                    {
                        // A run's pixels repeat with the tile: the tile's row painted once per
                        // field row and layers, then copied.
                        std::vector<uint8_t>& line = lines[size_t(key)];
                        if (painted[size_t(key)] != y)
                        {
                            line.resize(size_t(tile->width) * N);
                            const Run run{&ramps[size_t(owner)],
                                          tile->pixels +
                                              size_t(y % tile->height) * size_t(tile->pitch),
                                          tile->width,
                                          0,
                                          alpha,
                                          shade};
                            if (shaded)
                                paintRun<N, true, true>(run, blender, line.data(), 0, tile->width);
                            else
                                paintRun<N, true, false>(run, blender, line.data(), 0, tile->width);
                            painted[size_t(key)] = y;
                        }
                        repeatInto(row + size_t(x) * N, size_t(end - x) * N, line,
                                   size_t(x % tile->width) * N);
                    }
                    else if (owned)
                    {
                        const Run run{&ramps[size_t(owner)],
                                      tile->pixels + size_t(y % tile->height) * size_t(tile->pitch),
                                      tile->width,
                                      x % tile->width,
                                      alpha,
                                      shade};
                        if (shaded)
                            paintRun<N, true, true>(run, blender, row, x, end);
                        else
                            paintRun<N, true, false>(run, blender, row, x, end);
                    }
                    else if (shaded)
                        paintRun<N, false, true>(Run{nullptr, nullptr, 1, 0, alpha, shade}, blender,
                                                 row, x, end);
                    x = end;
                }
            }
        });
}

} // namespace

void paintRockLayers(Image& target, const std::vector<RockLayer>& layers,
                     const std::vector<const Image*>& art)
{
    if (!canPaint(target) || layers.empty() || layers.size() >= size_t(kMaxPaintedLayers))
        return;
    const int32_t width = target.width;
    const int32_t height = target.height;
    for (const RockLayer& layer : layers)
        if (layer.depth.size() < size_t(width))
            return;

    // Each layer's tinted palette, or none where its art is missing.
    std::vector<PaletteBlock> ramps(layers.size());
    std::vector<const Image*> used(layers.size(), nullptr);
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (i >= art.size() || !usableArt(art[i]))
            continue;
        used[i] = art[i];
        const uint8_t* c = layers[i].rampColour;
        fillColorRamp(255, 0, ramps[i].paletteEntries, 0, 0, 0, c[0], c[1], c[2]);
        convertPaletteBlock(target.format, ramps[i].paletteEntries, ramps[i]);
    }

    // Painted layer by layer, a pixel would show the last painted layer that reached its row:
    // layer i owns the rows from its depth to the shallowest depth of the painted layers after
    // it. Each layer darkens its rows down to the next layer's depth; the strata of a field
    // never rise above the one before, so no row is darkened twice and one pass paints it all.
    PaintPlan plan;
    plan.owners = std::make_unique_for_overwrite<RowRange[]>(size_t(width) * kMaxPaintedLayers);
    plan.shades = std::make_unique_for_overwrite<RowRange[]>(size_t(width) * kMaxPaintedLayers);
    for (int32_t x = 0; x < width; ++x)
    {
        RowRange* owners = &plan.owners[size_t(x) * kMaxPaintedLayers];
        RowRange* shades = &plan.shades[size_t(x) * kMaxPaintedLayers];
        int32_t stop = height;
        RowRange reversed[kMaxPaintedLayers];
        int32_t found = 0;
        for (size_t i = layers.size(); i-- > 0;)
        {
            if (!used[i])
                continue;
            const int32_t from = std::max(layers[i].depth[size_t(x)], 0);
            if (from < stop)
                reversed[found++] = {from, stop, int32_t(i)};
            stop = std::min(stop, layers[i].depth[size_t(x)]);
        }
        for (int32_t k = 0; k < found; ++k)
            owners[k] = reversed[found - 1 - k];
        owners[found] = kNoRange;
        int32_t shadeCount = 0;
        for (size_t i = 0; i + 1 < layers.size(); ++i)
        {
            const int32_t from = std::max(layers[i].depth[size_t(x)], 0);
            const int32_t to = std::min(layers[i + 1].depth[size_t(x)], height);
            if (from < to && (shadeCount == 0 || from >= shades[shadeCount - 1].to))
                shades[shadeCount++] = {from, to, int32_t(i)};
        }
        shades[shadeCount] = kNoRange;
    }
    switch (target.format.bitsPerPixel)
    {
    case 16:
        paintRows<2>(target, layers, used, ramps, plan);
        break;
    case 24:
        paintRows<3>(target, layers, used, ramps, plan);
        break;
    default:
        paintRows<4>(target, layers, used, ramps, plan);
        break;
    }
}

void Terrain::Generate()
{
    DestroyImages();
    m_width = kFieldWidth;
    m_height = kFieldHeight;
    m_image.Create(currentPixelFormat, m_width, m_height);
    m_dirtMask.Create(nullptr, m_width, m_height);
    m_clip[0] = 0;
    m_clip[1] = 0;
    m_clip[2] = m_width - 1;
    m_clip[3] = m_height - 1;
    m_image.SetMask(&m_dirtMask, 0, 0);
    m_minHeight = int32_t(m_height * 0.2583);
    m_roughness = m_width / 640.0;
    m_columns.assign(size_t(m_width), TerrainColumn{});

    int32_t type = std::clamp(gameOptionRows[0].value, 0, gameOptionRows[0].valueCount - 1);
    if (type == kRandomType)
        type = int32_t(draw(4, 114));
    ProfileBuilder profile{*this};
    switch (type)
    {
    case kHill:
        profile.hill();
        break;
    case kValley:
        profile.valley();
        break;
    case kCliff:
        profile.cliff();
        break;
    case kFlats:
        profile.flats();
        break;
    default:
        break;
    }

    int32_t deepest = 0;
    for (const TerrainColumn& column : m_columns)
        deepest = std::max(deepest, column.y);
    const int32_t target = m_height - int32_t(m_minHeight / 1.5);
    if (deepest < target)
        for (TerrainColumn& column : m_columns)
            column.y += target - deepest;

    m_rockLayers.clear();
    for (const StratumRecipe& recipe : kLayers)
    {
        RockLayer layer{};
        std::snprintf(layer.artName, sizeof layer.artName, "%s", recipe.art);
        layer.rampColour[1] = recipe.shade;
        layer.shadeEnd = 0.3;
        layer.thickness = recipe.thickness < 0 ? m_height : recipe.thickness;
        m_rockLayers.push_back(std::move(layer));
    }
    m_rockLayers[0].depth.resize(size_t(m_width));
    for (int32_t x = 0; x < m_width; ++x)
        m_rockLayers[0].depth[size_t(x)] = m_columns[size_t(x)].y;
    for (size_t i = 0; i + 1 < m_rockLayers.size(); ++i)
        computeLayerDepth(m_rockLayers[i], m_rockLayers[i + 1], m_width, m_height);
    std::vector<const Image*> art;
    for (const RockLayer& layer : m_rockLayers)
        art.push_back(art8Bank.Find(layer.artName));
    paintRockLayers(m_image, m_rockLayers, art);
    m_rockLayers.clear();

    if (!m_dirtMask.pixels)
        return;
    // Every column from its surface down to the clip box's bottom, row by row in memory order;
    // the new mask is empty, so a row is written whole.
    const int32_t lowest = std::min(m_clip[3], m_height - 1);
    const size_t pitch = size_t(m_dirtMask.pitch);
    std::vector<int16_t> surface;
    for (int32_t x = m_clip[0]; x <= m_clip[2]; ++x)
        surface.push_back(int16_t(std::clamp(m_columns[size_t(x)].y, 0, m_height)));
    const size_t count = surface.size();
    for (int32_t y = std::max(m_clip[1], 0); y <= lowest; ++y)
    {
        uint8_t* row = m_dirtMask.pixels + size_t(y) * pitch + size_t(m_clip[0]);
        const int16_t level = int16_t(y);
        for (size_t i = 0; i < count; ++i)
            row[i] = surface[i] <= level ? kGeneratedDirt : 0;
    }
}
