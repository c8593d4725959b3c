#include "src/battle/terrain.h"

#include "engine/imagebank.h"
#include "engine/pixelops.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/pixelformat.h"
#include "src/battle/netrandom.h"
#include "src/settings/gamesettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    const int32_t* depth = layer.depth.data();
    for (int32_t x = 0; x < width; ++x)
    {
        int32_t deepest = depth[x];
        const int32_t first = std::max(0, x - half);
        const int32_t last = std::min(width - 1, x + half);
        // Columns past the kernel's end add nothing to the layer above.
        const int32_t kernelLast = std::min<int64_t>(last, int64_t(x) - half + kKernelSize - 1);
        const int32_t* k = kernel + (first - x + half);
        for (int32_t j = first; j <= kernelLast; ++j)
            deepest = std::max(deepest, depth[j] + k[j - first]);
        for (int32_t j = std::max(first, kernelLast + 1); j <= last; ++j)
            deepest = std::max(deepest, depth[j]);
        next.depth[size_t(x)] = deepest;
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
    std::vector<RowRange> owners; // kMaxPaintedLayers per column, ended by kNoRange
    std::vector<RowRange> shades;
};

// What a span of one column's rows is painted from.
struct Span
{
    const PaletteBlock* ramp;
    const uint8_t* tileColumn;
    size_t tilePitch;
    int32_t tileHeight;
    int32_t tileY;        // the tile row of the span's first row
    const int32_t* alpha; // by field row
    uint32_t shade;
};

template <int N, bool kOwned, bool kShaded, class Blender>
void paintSpan(const Span& span, const Blender& blender, uint8_t* column, size_t pitch,
               int32_t from, int32_t to)
{
    const PaletteBlock* ramp = span.ramp;
    const uint8_t* tileColumn = span.tileColumn;
    const size_t tilePitch = span.tilePitch;
    const int32_t tileHeight = span.tileHeight;
    const int32_t* alpha = span.alpha;
    const uint32_t shade = span.shade;
    int32_t tileY = span.tileY;
    for (int32_t row = from; row < to; ++row)
    {
        uint8_t* at = column + size_t(row) * pitch;
        uint32_t pixel;
        if constexpr (kOwned)
        {
            const uint8_t index = tileColumn[size_t(tileY) * tilePitch];
            if (++tileY == tileHeight)
                tileY = 0;
            if constexpr (N == 2)
                pixel = ramp->convertedPixels16[index];
            else
                pixel = depthColour<N>(ramp->convertedPixels[index]);
        }
        else
            pixel = loadPixel<N>(at);
        if constexpr (kShaded)
            pixel = blender.blend(pixel, shade, alpha[row]);
        storePixel<N>(at, pixel);
    }
}

template <int N>
void paintRows(Image& target, const std::vector<RockLayer>& layers,
               const std::vector<const Image*>& used, const std::vector<PaletteBlock>& ramps,
               PaintPlan& plan)
{
    const int32_t width = target.width;
    const int32_t height = target.height;
    const size_t count = layers.size();
    std::vector<uint32_t> shades(count);
    // Each layer's darkening of every row, worked out once.
    std::vector<int32_t> alphas(count * size_t(height));
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* c = layers[i].shadeColour;
        shades[i] = packRGB(target.format, c[0], c[1], c[2]);
        for (int32_t y = 0; y < height; ++y)
            alphas[i * size_t(height) + size_t(y)] = rockShadeAlpha(layers[i], y, height);
    }
    const size_t pitch = size_t(target.pitch);
    withBlender<N, false>(
        target.format,
        [&](auto blender)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                const RowRange* owners = &plan.owners[size_t(x) * kMaxPaintedLayers];
                const RowRange* shadeRanges = &plan.shades[size_t(x) * kMaxPaintedLayers];
                uint8_t* column = target.pixels + size_t(x) * N;
                int32_t y = 0;
                while (y < height)
                {
                    const RowRange& o = *owners;
                    const RowRange& s = *shadeRanges;
                    const bool owned = y >= o.from;
                    const bool shaded = y >= s.from;
                    const int32_t end =
                        std::min({owned ? o.to : o.from, shaded ? s.to : s.from, height});
                    if (owned || shaded)
                    {
                        // Locals, since the pixel stores may alias anything read through a
                        // pointer; one loop per kind of span.
                        const Image* tile = owned ? used[size_t(o.layer)] : nullptr;
                        const Span span{owned ? &ramps[size_t(o.layer)] : nullptr,
                                        owned ? tile->pixels + size_t(x % tile->width) : nullptr,
                                        owned ? size_t(tile->pitch) : 0,
                                        owned ? tile->height : 1,
                                        owned ? y % tile->height : 0,
                                        shaded ? &alphas[size_t(s.layer) * size_t(height)]
                                               : nullptr,
                                        shaded ? shades[size_t(s.layer)] : 0};
                        if (owned && shaded)
                            paintSpan<N, true, true>(span, blender, column, pitch, y, end);
                        else if (owned)
                            paintSpan<N, true, false>(span, blender, column, pitch, y, end);
                        else
                            paintSpan<N, false, true>(span, blender, column, pitch, y, end);
                    }
                    y = end;
                    if (owned && y >= o.to)
                        ++owners;
                    if (shaded && y >= s.to)
                        ++shadeRanges;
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
    plan.owners.assign(size_t(width) * kMaxPaintedLayers, kNoRange);
    plan.shades.assign(size_t(width) * kMaxPaintedLayers, kNoRange);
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
        int32_t shadeCount = 0;
        for (size_t i = 0; i + 1 < layers.size(); ++i)
        {
            const int32_t from = std::max(layers[i].depth[size_t(x)], 0);
            const int32_t to = std::min(layers[i + 1].depth[size_t(x)], height);
            if (from < to && (shadeCount == 0 || from >= shades[shadeCount - 1].to))
                shades[shadeCount++] = {from, to, int32_t(i)};
        }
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
    // Row by row: every column from its surface down to the clip box's bottom.
    const int32_t lowest = std::min(m_clip[3], m_height - 1);
    const size_t pitch = size_t(m_dirtMask.pitch);
    for (int32_t x = m_clip[0]; x <= m_clip[2]; ++x)
        for (int32_t y = std::max(m_columns[size_t(x)].y, m_clip[1]); y <= lowest; ++y)
            m_dirtMask.pixels[size_t(y) * pitch + size_t(x)] = kGeneratedDirt;
}
