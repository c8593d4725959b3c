#include "tools/rockart.h"

#include "tools/pngfile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr int kSize = kRockTileSize;

// A small, fixed generator: the art must not change with the C library.
struct Stream
{
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double unit() { return (next() >> 8) / double(1 << 24); }
};

// Value noise on a lattice of `cells` per side that wraps, so the tile repeats without a seam.
struct WrappedNoise
{
    int cells;
    std::vector<double> lattice;

    WrappedNoise(int cellCount, Stream& random)
        : cells(cellCount), lattice(size_t(cellCount * cellCount))
    {
        for (double& v : lattice)
            v = random.unit();
    }
    double at(int i, int j) const
    {
        return lattice[size_t(((j % cells + cells) % cells) * cells + (i % cells + cells) % cells)];
    }
    // x, y in tile pixels.
    double sample(double x, double y) const
    {
        const double fx = x * cells / kSize;
        const double fy = y * cells / kSize;
        const int i = int(std::floor(fx));
        const int j = int(std::floor(fy));
        const double u = fx - i;
        const double v = fy - j;
        const double su = u * u * (3 - 2 * u);
        const double sv = v * v * (3 - 2 * v);
        const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * su;
        const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * su;
        return top + (bottom - top) * sv;
    }
};

// Octaves of wrapped noise from `base` cells per side, 0..1.
struct Fractal
{
    std::vector<WrappedNoise> octaves;

    Fractal(int base, int count, Stream& random)
    {
        for (int o = 0; o < count; ++o)
            octaves.emplace_back(base << o, random);
    }
    double sample(double x, double y) const
    {
        double sum = 0;
        double weight = 1;
        double total = 0;
        for (const WrappedNoise& n : octaves)
        {
            sum += n.sample(x, y) * weight;
            total += weight;
            weight *= 0.5;
        }
        return sum / total;
    }
};

// The distance between two tile points across the wrap.
double wrappedDistance(double ax, double ay, double bx, double by)
{
    double dx = std::fabs(ax - bx);
    double dy = std::fabs(ay - by);
    dx = std::min(dx, kSize - dx);
    dy = std::min(dy, kSize - dy);
    return std::sqrt(dx * dx + dy * dy);
}

struct Point
{
    double x, y;
};

std::vector<Point> scatter(int count, Stream& random)
{
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({random.unit() * kSize, random.unit() * kSize});
    return points;
}

// A brightness in 0..1 for one pixel of each look.
double grass(const Fractal& f, const WrappedNoise& blades, double x, double y)
{
    // Fine vertical blades over a soft field.
    const double blade = blades.sample(x * 4, y);
    return 0.45 + 0.35 * blade + 0.2 * f.sample(x, y);
}

double soil(const Fractal& f, double x, double y)
{
    return f.sample(x, y);
}

double pebbles(const Fractal& f, const std::vector<Point>& stones, double x, double y)
{
    double v = 0.35 + 0.4 * f.sample(x, y);
    for (const Point& p : stones)
    {
        const double d = wrappedDistance(x, y, p.x, p.y);
        if (d < 3.2)
            v = std::max(v, 0.75 + 0.25 * (1 - d / 3.2) - 0.15 * f.sample(y, x));
        else if (d < 4.0)
            v = std::min(v, 0.25); // the shadow ring round a pebble
    }
    return v;
}

double stones(const Fractal& f, const std::vector<Point>& seeds, double x, double y)
{
    double first = 1e9;
    double second = 1e9;
    for (const Point& p : seeds)
    {
        const double d = wrappedDistance(x, y, p.x, p.y);
        if (d < first)
        {
            second = first;
            first = d;
        }
        else if (d < second)
            second = d;
    }
    const double crack = std::min((second - first) / 2.5, 1.0); // 0 on a joint between stones
    return (0.5 + 0.5 * f.sample(x, y)) * (0.35 + 0.65 * crack);
}

double bedrock(const Fractal& f, const WrappedNoise& bands, double x, double y)
{
    // Wavy horizontal layers; the wave repeats once across the tile.
    const double wave = y + 3 * std::sin(x * 2 * M_PI / kSize) + 4 * f.sample(x, y);
    const double band = bands.sample(0, wave);
    return 0.45 * band + 0.55 * f.sample(x, y);
}

} // namespace

bool rockLookByName(const std::string& word, RockLook& look)
{
    static const struct
    {
        const char* name;
        RockLook look;
    } names[] = {{"grass", RockLook::Grass},
                 {"pebbles", RockLook::Pebbles},
                 {"soil", RockLook::Soil},
                 {"stones", RockLook::Stones},
                 {"bedrock", RockLook::Bedrock}};
    for (const auto& n : names)
        if (word == n.name)
        {
            look = n.look;
            return true;
        }
    return false;
}

std::vector<uint8_t> makeRockTile(RockLook look, uint32_t seed)
{
    Stream random{seed * 2654435761u + 0x9E3779B9u};
    if (random.state == 0)
        random.state = 1;
    const Fractal field(4, 4, random);
    const WrappedNoise fine(16, random);
    const std::vector<Point> points = scatter(look == RockLook::Pebbles ? 14 : 9, random);
    std::vector<double> values(size_t(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            double v = 0;
            switch (look)
            {
            case RockLook::Grass:
                v = grass(field, fine, x, y);
                break;
            case RockLook::Pebbles:
                v = pebbles(field, points, x, y);
                break;
            case RockLook::Soil:
                v = soil(field, x, y);
                break;
            case RockLook::Stones:
                v = stones(field, points, x, y);
                break;
            case RockLook::Bedrock:
                v = bedrock(field, fine, x, y);
                break;
            }
            values[size_t(y * kSize + x)] = v;
        }
    // Stretched over the bright range, so the tint carries the colour and the mask stays solid.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double span = std::max(*high - *low, 1e-9);
    std::vector<uint8_t> tile(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        tile[i] = uint8_t(std::lround(150 + 105 * (values[i] - *low) / span));
    return tile;
}

bool buildRockArt(const std::string& source, const std::string& folder, std::string& error)
{
    std::ifstream in(source);
    if (!in)
    {
        error = source + ": cannot be read";
        return false;
    }
    std::ostringstream bank;
    bank << "# Made by rockart from " << source << "; do not edit.\n";
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        const std::string text = line.substr(0, line.find('#'));
        std::istringstream words(text);
        std::string name, lookWord;
        uint32_t seed = 0;
        if (!(words >> name))
            continue;
        RockLook look;
        if (!(words >> lookWord >> seed) || !rockLookByName(lookWord, look))
        {
            error = source + ":" + std::to_string(number) + ": want NAME LOOK SEED";
            return false;
        }
        const std::vector<uint8_t> tile = makeRockTile(look, seed);
        if (!writeGreyPng(folder + "/" + name + ".png", kSize, kSize, tile.data(), error))
            return false;
        bank << "image " << name << " " << name << ".png bpp=8 palette=white\n";
    }
    std::ofstream out(folder + "/rocks.bank");
    out << bank.str();
    if (!out)
    {
        error = folder + "/rocks.bank: cannot be written";
        return false;
    }
    return true;
}
