// Draws the title screen's pictures: the game's logo, the two rainbow lines and the spinning
// chequered ball at every depth step. Usage: titleart OUTFOLDER. Writes the pictures into
// OUTFOLDER/pictures, and OUTFOLDER/title.bank and OUTFOLDER/titleballs.bank, the bank-source
// lines that art.bank and art8.bank include.
#include "tools/pngfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kLogoWidth = 500;
constexpr int kLogoHeight = 215;
constexpr int kRainbowWidth = 800;
constexpr int kBallDepths = 21;
constexpr int kBallFrames = 10;
constexpr double kPi = std::numbers::pi;

// Letters of the logo on a 5 x 7 grid, '#' filled.
struct Letter
{
    char name;
    const char* rows[7];
};
constexpr Letter kLetters[] = {
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
};

const Letter* letterFor(char c)
{
    for (const Letter& letter : kLetters)
        if (letter.name == c)
            return &letter;
    return nullptr;
}

uint8_t toByte(double v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

struct Rgba
{
    double r = 0, g = 0, b = 0, a = 0;
};

// Over: `top` onto `base`, straight colours.
Rgba over(const Rgba& top, const Rgba& base)
{
    const double a = top.a + base.a * (1 - top.a);
    if (a <= 0)
        return {};
    const auto mix = [&](double t, double b) { return (t * top.a + b * base.a * (1 - top.a)) / a; };
    return {mix(top.r, base.r), mix(top.g, base.g), mix(top.b, base.b), a};
}

// The logo: a sand dune under the name in bevelled gold capitals, its colours premultiplied
// onto black, since the landed logo is copied without its alpha.
std::vector<uint8_t> drawLogo()
{
    std::vector<Rgba> canvas(size_t(kLogoWidth) * kLogoHeight);
    const char* const name = "VARDUNE";
    constexpr int cell = 12, letterGap = 10;
    const int letters = int(std::char_traits<char>::length(name));
    const int textWidth = letters * 5 * cell + (letters - 1) * letterGap;
    const int left = (kLogoWidth - textWidth) / 2;
    constexpr int top = 24;
    for (int y = 0; y < kLogoHeight; ++y)
        for (int x = 0; x < kLogoWidth; ++x)
        {
            Rgba pixel;
            // The dune: a soft hill across the lower part, fading at its ends.
            const double u = (x - kLogoWidth / 2.0) / (kLogoWidth / 2.0);
            const double crest = 150 + 40 * u * u;
            if (y >= crest)
            {
                const double depth = std::min(1.0, (y - crest) / 50.0);
                const double fade = std::clamp((1 - std::abs(u)) * 3, 0.0, 1.0);
                const double ripple = 0.08 * std::sin(x * 0.09 + y * 0.35);
                pixel = {210 - 90 * depth + 60 * ripple, 150 - 80 * depth + 40 * ripple,
                         70 - 40 * depth, fade * std::min(1.0, (kLogoHeight - y) / 12.0)};
            }
            // The letters with a dark rim and a light top edge.
            const int lx = x - left;
            const int ly = y - top;
            if (lx >= 0 && ly >= 0 && ly < 7 * cell)
            {
                const int index = lx / (5 * cell + letterGap);
                const int within = lx % (5 * cell + letterGap);
                const Letter* letter = index < letters ? letterFor(name[index]) : nullptr;
                if (letter && within < 5 * cell)
                {
                    const int cx = within / cell, cy = ly / cell;
                    if (letter->rows[cy][cx] == '#')
                    {
                        const int px = within % cell, py = ly % cell;
                        const auto filled = [&](int gx, int gy) {
                            return gx >= 0 && gx < 5 && gy >= 0 && gy < 7 &&
                                   letter->rows[gy][gx] == '#';
                        };
                        const double shade = 1.0 - 0.5 * double(ly) / (7 * cell);
                        Rgba ink{255 * shade + 20, 200 * shade, 40 * shade, 1.0};
                        // Lit from above, rimmed dark where the letter ends.
                        if (py < 3 && !filled(cx, cy - 1))
                            ink = {255, 245, 190, 1.0};
                        else if ((px < 2 && !filled(cx - 1, cy)) ||
                                 (px >= cell - 2 && !filled(cx + 1, cy)) ||
                                 (py >= cell - 3 && !filled(cx, cy + 1)))
                            ink = {90, 40, 10, 1.0};
                        pixel = over(ink, pixel);
                    }
                }
            }
            canvas[size_t(y) * kLogoWidth + x] = pixel;
        }
    std::vector<uint8_t> rgba(canvas.size() * 4);
    for (size_t n = 0; n < canvas.size(); ++n)
    {
        const Rgba& p = canvas[n];
        rgba[n * 4 + 0] = toByte(std::min(255.0, p.r) * p.a);
        rgba[n * 4 + 1] = toByte(std::min(255.0, p.g) * p.a);
        rgba[n * 4 + 2] = toByte(std::min(255.0, p.b) * p.a);
        rgba[n * 4 + 3] = toByte(255 * p.a);
    }
    return rgba;
}

// A full turn of hues over the line's width, so that it tiles without a seam.
std::vector<uint8_t> drawRainbow(double hueShift)
{
    std::vector<uint8_t> rgba(size_t(kRainbowWidth) * 4);
    for (int x = 0; x < kRainbowWidth; ++x)
    {
        const double hue = std::fmod(double(x) / kRainbowWidth * 6.0 + hueShift, 6.0);
        const double f = hue - std::floor(hue);
        const std::array<double, 6> rs{1, 1 - f, 0, 0, f, 1};
        const std::array<double, 6> gs{f, 1, 1, 1 - f, 0, 0};
        const std::array<double, 6> bs{0, 0, f, 1, 1, 1 - f};
        const int sector = int(hue) % 6;
        rgba[size_t(x) * 4 + 0] = toByte(255 * rs[sector]);
        rgba[size_t(x) * 4 + 1] = toByte(255 * gs[sector]);
        rgba[size_t(x) * 4 + 2] = toByte(255 * bs[sector]);
        rgba[size_t(x) * 4 + 3] = 255;
    }
    return rgba;
}

} // namespace

// The ball's diameter at depth step s (0 nearest).
int ballDiameter(int step)
{
    return int(std::lround(8000.0 / (162.5 + 25.0 * step)));
}

// One ball picture: byte = alpha and palette entry. Entries 1..127 are the light squares,
// 128..255 the red ones, each shaded by a light from the upper left; 0 lies outside.
std::vector<uint8_t> drawBall(int diameter, int frame)
{
    std::vector<uint8_t> bytes(size_t(diameter) * diameter, 0);
    const double radius = diameter / 2.0;
    // Eight segments a turn: the pattern repeats after two, in ten frames.
    const double spin = frame / double(kBallFrames) * (kPi / 2);
    const double tilt = 0.35;
    for (int y = 0; y < diameter; ++y)
        for (int x = 0; x < diameter; ++x)
        {
            const double nx = (x + 0.5 - radius) / radius;
            const double ny = (y + 0.5 - radius) / radius;
            const double rr = nx * nx + ny * ny;
            if (rr > 1.0)
                continue;
            const double nz = std::sqrt(1.0 - rr);
            // The pattern's axis leans by `tilt`; the ball turns about it.
            const double ty = ny * std::cos(tilt) - nx * std::sin(tilt);
            const double tx = nx * std::cos(tilt) + ny * std::sin(tilt);
            const double longitude = std::atan2(tx, nz) + spin;
            const double latitude = std::asin(std::clamp(ty, -1.0, 1.0));
            const int segment = int(std::floor(longitude / (kPi / 4)));
            const int band = int(std::floor(latitude / (kPi / 4)));
            const bool red = ((segment + band) & 1) != 0;
            const double light = std::max(0.0, -0.45 * nx - 0.55 * ny + 0.7 * nz);
            const double shade = std::clamp(0.35 + 0.65 * light, 0.0, 1.0);
            bytes[size_t(y) * diameter + x] = red ? uint8_t(128 + std::lround(127 * shade))
                                                  : uint8_t(1 + std::lround(126 * shade));
        }
    return bytes;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: titleart OUTFOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(folder + "/pictures", made);
    std::string error;
    std::string artLines = "# Drawn by titleart; do not edit.\n";
    const auto rgbaPicture =
        [&](const std::string& name, int w, int h, const std::vector<uint8_t>& rgba)
    {
        const std::string file = "pictures/" + name + ".png";
        artLines += "image " + name + " " + file + " bpp=32\n";
        return writeRgbaPng(folder + "/" + file, w, h, rgba.data(), error);
    };
    bool ok = rgbaPicture("vd_logo", kLogoWidth, kLogoHeight, drawLogo()) &&
              rgbaPicture("titlerainbow1", kRainbowWidth, 1, drawRainbow(0.0)) &&
              rgbaPicture("titlerainbow2", kRainbowWidth, 1, drawRainbow(3.0));
    std::string ballLines = "# Drawn by titleart; do not edit. One family, in index order.\n";
    for (int step = 0; ok && step < kBallDepths; ++step)
        for (int frame = 0; ok && frame < kBallFrames; ++frame)
        {
            char name[32];
            std::snprintf(name, sizeof name, "smallboing%04d", step * kBallFrames + frame + 1);
            const int d = ballDiameter(step);
            const std::string file = std::string("pictures/") + name + ".png";
            ok = writeGreyPng(folder + "/" + file, d, d, drawBall(d, frame).data(), error);
            ballLines += std::string("image ") + name + " " + file + " bpp=8 palette=ball\n";
        }
    for (const auto& [name, text] : {std::pair{std::string("title.bank"), artLines},
                                     std::pair{std::string("titleballs.bank"), ballLines}})
    {
        if (!ok)
            break;
        std::ofstream out(folder + "/" + name, std::ios::trunc);
        out << text;
        out.close();
        ok = bool(out);
        if (!ok)
            error = "cannot write " + folder + "/" + name;
    }
    if (!ok)
    {
        std::fprintf(stderr, "titleart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
