// tankart SHAPEFILE OUTFOLDER
// Draws our tank from its vector source: the 360 barrel pictures "turret0001" on (one per
// whole degree of world angle, 0 right, 90 down), the 72 body pictures "graytank0001" on (one
// per 5 degrees of clockwise tilt) with their coverage "mask_graytankNNNN", and the 72 additive
// highlight pictures "blacktank0001" on. Every picture is supersampled on a 98 x 78 canvas
// around the hot spot (49, 39), cropped to what it covers, and written as a grey PNG into
// OUTFOLDER/pictures; OUTFOLDER/tanks.bank holds the bank-source lines with the crop positions
// as offsets, the coverage masks last.
#include "tools/pngfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each line of the shape file becomes a Shape, and their order in the file is their stacking
// order. drawAll() asks render() for one angle at a time, cropOf() finds the used rectangle, and
// Writer::add() saves the PNG and queues its bank line. The bank is written by finish() only once
// every picture has succeeded, so a failed run stops before touching tanks.bank. Errors travel up
// as a bool with a message, which main() prints.
constexpr int kCanvasWidth = 98;
constexpr int kCanvasHeight = 78;
constexpr double kHotspotX = 49;
constexpr double kHotspotY = 39;
// Squared per pixel: 4 gives 16 samples, so coverage moves in steps of 1/16.
constexpr int kSamples = 4; // per axis
constexpr double kPi = 3.14159265358979;

// A disc or a polygon, told apart solely by whether `points` is empty; `cx`, `cy` and `r` count
// only for a disc. Coordinates are relative to the hot spot, with y downwards, and `level` is a
// grey value from 0 to 255.
struct Shape
{
    std::string part; // body, dome, glow, glowdot, barrel
    double level = 0;
    std::vector<std::pair<double, double>> points;
    double cx = 0, cy = 0, r = 0;

    bool contains(double x, double y) const
    {
        if (points.empty())
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        bool inside = false; // even-odd: any simple polygon
        // `j` trails `i` by one, starting at the last point, so the closing edge is tested too.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // The first test passes only when the edge's ends lie on different sides of the row,
            // so yj - yi is never zero in the division. Its one-sided comparison also counts a
            // vertex shared by two edges consistently. Each crossing to the right of the point
            // flips the answer.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    }
};

// Appends to `shapes` in file order, which render() relies on for overlaps. Stops at the first bad
// line, leaving the shapes before it in the vector.
bool readShapes(const std::string& path, std::vector<Shape>& shapes, std::string& error)
{
    std::ifstream in(path);
    if (!in)
    {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        // Without a '#', find() gives npos and substr() keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Shape shape;
        if (!(words >> shape.part))
            continue;
        const bool disc = shape.part == "dome" || shape.part == "glowdot";
        const bool polygon = shape.part == "body" || shape.part == "glow" || shape.part == "barrel";
        if (!(disc || polygon) || !(words >> shape.level) || shape.level < 0 || shape.level > 255)
        {
            error = path + ":" + std::to_string(number) + ": not a shape line";
            return false;
        }
        if (disc && !(words >> shape.cx >> shape.cy >> shape.r))
        {
            error = path + ":" + std::to_string(number) + ": a disc needs cx cy r";
            return false;
        }
        for (std::string point; polygon && words >> point;)
        {
            double x = 0, y = 0;
            if (std::sscanf(point.c_str(), "%lf,%lf", &x, &y) != 2)
            {
                error = path + ":" + std::to_string(number) + ": bad point " + point;
                return false;
            }
            shape.points.emplace_back(x, y);
        }
        // Also keeps a polygon from reaching contains() with no points, where it would be taken
        // for a disc.
        if (polygon && shape.points.size() < 3)
        {
            error = path + ":" + std::to_string(number) + ": a polygon needs three points";
            return false;
        }
        shapes.push_back(shape);
    }
    return true;
}

// One canvas of bytes with its crop.
struct Canvas
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kCanvasWidth * kCanvasHeight, 0);
    uint8_t& at(int x, int y) { return bytes[size_t(y * kCanvasWidth + x)]; }
};

struct Crop
{
    int x = 0, y = 0, w = 1, h = 1;
};

// The smallest rectangle holding every nonzero byte. Used columns 10 to 12 give x = 10 and w = 3,
// as both ends are included.
Crop cropOf(const Canvas& canvas)
{
    int x1 = kCanvasWidth, y1 = kCanvasHeight, x2 = -1, y2 = -1;
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x)
            if (canvas.bytes[size_t(y * kCanvasWidth + x)] != 0)
            {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
    // x2 still at -1 means no pixel was set; a picture needs at least one pixel, so the one at the
    // hot spot stands in.
    if (x2 < 0)
        return {int(kHotspotX), int(kHotspotY), 1, 1}; // nothing: one clear pixel
    return {x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

// The pictures of one angle: turned clockwise by `degrees` about the hot spot.
struct Rendered
{
    Canvas shade, coverage, glow;
};

// With `barrel` set only the barrel shapes are drawn and `glow` stays zero; otherwise body and
// dome give shade and coverage, and the glow shapes give the highlight.
Rendered render(const std::vector<Shape>& shapes, bool barrel, double degrees)
{
    Rendered out;
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    for (int py = 0; py < kCanvasHeight; ++py)
        for (int px = 0; px < kCanvasWidth; ++px)
        {
            double covered = 0, shadeSum = 0, glowSum = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    // Samples sit in the middle of their quarter pixels, at 0.125, 0.375, 0.625
                    // and 0.875, measured from the hot spot.
                    const double dx = px + (sx + 0.5) / kSamples - kHotspotX;
                    const double dy = py + (sy + 0.5) / kSamples - kHotspotY;
                    // Back into the unturned drawing.
                    const double lx = c * dx + s * dy, ly = -s * dx + c * dy;
                    const Shape* top = nullptr;
                    double glow = 0;
                    for (const Shape& shape : shapes)
                    {
                        const bool mine = barrel ? shape.part == "barrel"
                                                 : shape.part == "body" || shape.part == "dome";
                        // No early exit: the last shape in the file that holds the sample wins, so
                        // later lines lie on top. Glow shapes instead take the brightest level,
                        // whatever their order.
                        if (mine && shape.contains(lx, ly))
                            top = &shape;
                        if (!barrel && (shape.part == "glow" || shape.part == "glowdot") &&
                            shape.contains(lx, ly))
                            glow = std::max(glow, shape.level);
                    }
                    // Glow counts only where the body or dome is hit, so a highlight never spills
                    // past the tank's outline.
                    if (top)
                    {
                        covered += 1;
                        shadeSum += top->level;
                        glowSum += glow;
                    }
                }
            const double n = kSamples * kSamples;
            // Leaves the pixel at zero in all three canvases and keeps the body's shade from being
            // divided by zero.
            if (covered == 0)
                continue;
            out.coverage.at(px, py) = uint8_t(std::lround(covered / n * 255));
            // The barrel's shade doubles as alpha, so it fades at the edge; the body keeps its
            // full shade there because its mask carries the fade. With 4 of 16 samples hit at
            // level 200, the barrel gets 50, while the body gets 200 with coverage 64.
            out.shade.at(px, py) = uint8_t(std::lround(barrel ? shadeSum / n : shadeSum / covered));
            out.glow.at(px, py) = uint8_t(std::lround(glowSum / n));
        }
    return out;
}

class Writer
{
public:
    explicit Writer(std::string folder) : m_folder(std::move(folder))
    {
        // Uses the member, since `folder` has already been moved from.
        std::filesystem::create_directories(m_folder + "/pictures");
    }
    // Writes the cropped picture; the bank line goes to `lines`.
    bool add(const std::string& name, const Canvas& canvas, const Crop& crop, const char* palette,
             std::vector<std::string>& lines, std::string& error)
    {
        std::vector<uint8_t> cropped;
        for (int y = crop.y; y < crop.y + crop.h; ++y)
            for (int x = crop.x; x < crop.x + crop.w; ++x)
                cropped.push_back(canvas.bytes[size_t(y * kCanvasWidth + x)]);
        const std::string file = "pictures/" + name + ".png";
        if (!writeGreyPng(m_folder + "/" + file, crop.w, crop.h, cropped.data(), error))
            return false;
        std::string line = "image " + name + " " + file + " bpp=8";
        if (palette)
            line += std::string(" palette=") + palette;
        // x and y put the cropped picture back in its place on the full canvas, whose size goes
        // into ow and oh, so every angle shares one hot spot.
        line += " x=" + std::to_string(crop.x) + " y=" + std::to_string(crop.y) +
                " ow=" + std::to_string(kCanvasWidth) + " oh=" + std::to_string(kCanvasHeight);
        lines.push_back(line);
        return true;
    }
    // Replaces any earlier tanks.bank. The palettes come first, ahead of the image lines that name
    // them.
    bool finish(const std::vector<std::string>& lines, std::string& error)
    {
        std::ofstream out(m_folder + "/tanks.bank");
        out << "# Written by tankart from tank.shapes.\n"
               "palette tanksteel ramp 0 0 0 205 212 224\n"
               "palette tankgrey ramp 0 0 0 255 255 255\n";
        for (const std::string& line : lines)
            out << line << "\n";
        if (!out)
            error = m_folder + "/tanks.bank: cannot be written";
        return bool(out);
    }

private:
    std::string m_folder;
};

// Counts from zero but names from one: n = 0 gives "turret0001" and n = 359 gives "turret0360".
std::string numbered(const char* stem, int n)
{
    char name[40];
    std::snprintf(name, sizeof name, "%s%04d", stem, n + 1);
    return name;
}

bool drawAll(const std::vector<Shape>& shapes, Writer& writer, std::string& error)
{
    std::vector<std::string> lines, masks;
    for (int c = 0; c < 360; ++c)
    {
        const Rendered r = render(shapes, true, c);
        // Byte = alpha: the picture is its own mask.
        if (!writer.add(numbered("turret", c), r.shade, cropOf(r.shade), "tanksteel", lines, error))
            return false;
    }
    // Kept for all 72 angles because two loops use them: the blacktank lines must follow the whole
    // graytank run, and this saves rendering twice.
    std::vector<Rendered> bodies;
    for (int n = 0; n < 72; ++n)
        bodies.push_back(render(shapes, false, 5.0 * n));
    for (int n = 0; n < 72; ++n)
    {
        // Taken from coverage, not shade, so that covered pixels of level 0 are kept. Picture and
        // mask share this crop and therefore line up pixel for pixel.
        const Crop crop = cropOf(bodies[size_t(n)].coverage);
        if (!writer.add(numbered("graytank", n), bodies[size_t(n)].shade, crop, "tankgrey", lines,
                        error) ||
            !writer.add("mask_" + numbered("graytank", n), bodies[size_t(n)].coverage, crop,
                        nullptr, masks, error))
            return false;
    }
    // A highlight gets its own crop, which may be smaller than the body's, or a single clear pixel
    // when there is no glow.
    for (int n = 0; n < 72; ++n)
        if (!writer.add(numbered("blacktank", n), bodies[size_t(n)].glow,
                        cropOf(bodies[size_t(n)].glow), "tankgrey", lines, error))
            return false;
    lines.insert(lines.end(), masks.begin(), masks.end());
    return writer.finish(lines, error);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: tankart SHAPEFILE OUTFOLDER\n");
        return 2;
    }
    std::vector<Shape> shapes;
    std::string error;
    Writer writer(argv[2]);
    // Drawing starts only if the whole shape file was read.
    if (!readShapes(argv[1], shapes, error) || !drawAll(shapes, writer, error))
    {
        std::fprintf(stderr, "tankart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
