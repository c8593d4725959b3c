// controlart FACEFOLDER OUTFOLDER
// Draws the control panel "vd_panel" and, from the same layout, the three states of every
// image button (the twelve match controls, the shop's random button, the weapon-pack screen's
// store and continue buttons) and the network screens' chat button. Writes one RGBA PNG per
// picture into OUTFOLDER/pictures and OUTFOLDER/controls.bank, the bank-source lines that put
// them into art.bbk with their offsets. Labels are set in DejaVu Sans Bold with FreeType.
//
// Image buttons are redrawn in place without restoring what lies beneath, so their alpha is
// binary and their three states share one silhouette: only the colours inside change.
#include "tools/pngfile.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPanelTop = 450; // "vd_panel" is drawn at (0, 450)
constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 150;
// The match sets the hot spot of its panel controls to (112, -142) and places them at 0, 0.
constexpr int kHotspotX = 112;
constexpr int kHotspotY = -142;

struct Colour
{
    double r = 0, g = 0, b = 0;
};

Colour mix(const Colour& a, const Colour& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A point test in the picture's own continuous coordinates (pixel x covers x..x+1).
using Shape = std::function<bool(double, double)>;

Shape roundedRect(double x0, double y0, double x1, double y1, double radius)
{
    return [=](double x, double y)
    {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        const double cx = std::clamp(x, x0 + radius, x1 - radius);
        const double cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Shape difference(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

Shape shifted(Shape a, double dx, double dy)
{
    return [=](double x, double y) { return a(x - dx, y - dy); };
}

Shape triangle(double ax, double ay, double bx, double by, double cx, double cy)
{
    return [=](double x, double y)
    {
        const auto side = [&](double px, double py, double qx, double qy)
        { return (qx - px) * (y - py) - (qy - py) * (x - px); };
        const double s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy),
                     s3 = side(cx, cy, ax, ay);
        return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    };
}

// A straight stroke of the given half width from one point to another.
Shape stroke(double ax, double ay, double bx, double by, double halfWidth)
{
    return [=](double x, double y)
    {
        const double dx = bx - ax, dy = by - ay;
        const double t =
            std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double px = ax + t * dx - x, py = ay + t * dy - y;
        return px * px + py * py <= halfWidth * halfWidth;
    };
}

class Canvas
{
public:
    Canvas(int width, int height)
        : m_width(width), m_height(height), m_rgb(size_t(width) * size_t(height)),
          m_alpha(size_t(width) * size_t(height), 0.0)
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Paints the colour over the shape with `samples` x `samples` tests a pixel (1: hard edges).
    void paint(const Shape& shape, const std::function<Colour(double, double)>& colourAt,
               double opacity = 1.0, int samples = 4)
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                int hits = 0;
                for (int sy = 0; sy < samples; ++sy)
                    for (int sx = 0; sx < samples; ++sx)
                        hits += shape(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
                if (hits)
                    blend(x, y, colourAt(x + 0.5, y + 0.5),
                          opacity * hits / double(samples * samples));
            }
    }
    void paint(const Shape& shape, const Colour& colour, double opacity = 1.0, int samples = 4)
    {
        paint(
            shape, [&](double, double) { return colour; }, opacity, samples);
    }
    // A coverage bitmap (0..255) placed with its top-left corner at x, y.
    void paintCoverage(const std::vector<uint8_t>& coverage, int width, int height, int left,
                       int top, const Colour& colour, double opacity)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (const uint8_t c = coverage[size_t(y) * size_t(width) + size_t(x)])
                    blend(left + x, top + y, colour, opacity * c / 255.0);
    }

    // Red, green, blue, alpha bytes. With a silhouette, alpha is 255 inside it (tested at the
    // pixel centre) and 0 with black outside; without one, the painted alpha.
    std::vector<uint8_t> rgba(const Shape* silhouette) const
    {
        std::vector<uint8_t> out(size_t(m_width) * size_t(m_height) * 4, 0);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
            {
                const size_t i = size_t(y) * size_t(m_width) + size_t(x);
                const double alpha =
                    silhouette ? ((*silhouette)(x + 0.5, y + 0.5) ? 1.0 : 0.0) : m_alpha[i];
                if (alpha <= 0.0)
                    continue;
                out[i * 4 + 0] = byteOf(m_rgb[i].r);
                out[i * 4 + 1] = byteOf(m_rgb[i].g);
                out[i * 4 + 2] = byteOf(m_rgb[i].b);
                out[i * 4 + 3] = byteOf(alpha * 255.0);
            }
        return out;
    }

private:
    static uint8_t byteOf(double value)
    {
        return uint8_t(std::lround(std::clamp(value, 0.0, 255.0)));
    }

    void blend(int x, int y, const Colour& c, double a)
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || a <= 0.0)
            return;
        const size_t i = size_t(y) * size_t(m_width) + size_t(x);
        m_rgb[i] = mix(m_rgb[i], c, a);
        m_alpha[i] = m_alpha[i] + (1.0 - m_alpha[i]) * a;
    }

    int m_width;
    int m_height;
    std::vector<Colour> m_rgb;
    std::vector<double> m_alpha;
};

// Labels in one bold face.
class Lettering
{
public:
    ~Lettering()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    bool open(const std::string& path, std::string& error)
    {
        if (FT_Init_FreeType(&m_library) != 0 || FT_New_Face(m_library, path.c_str(), 0, &m_face))
        {
            error = "cannot open the face " + path;
            return false;
        }
        return true;
    }

    // The text centred on (centreX, centreY) by its cap height.
    void draw(Canvas& canvas, const std::string& text, int pixels, double centreX, double centreY,
              const Colour& colour, double opacity = 1.0)
    {
        FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixels));
        int width = 0;
        for (const char c : text)
            if (FT_Load_Char(m_face, FT_ULong(uint8_t(c)), FT_LOAD_DEFAULT) == 0)
                width += int((m_face->glyph->advance.x + 32) >> 6);
        const double capHeight = pixels * 0.72;
        int penX = int(std::lround(centreX - width / 2.0));
        const int baseline = int(std::lround(centreY + capHeight / 2.0));
        for (const char c : text)
        {
            if (FT_Load_Char(m_face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
                continue;
            const FT_GlyphSlot slot = m_face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            std::vector<uint8_t> coverage(size_t(bitmap.width) * bitmap.rows);
            for (unsigned y = 0; y < bitmap.rows; ++y)
                for (unsigned x = 0; x < bitmap.width; ++x)
                    coverage[y * bitmap.width + x] = bitmap.buffer[int(y) * bitmap.pitch + int(x)];
            canvas.paintCoverage(coverage, int(bitmap.width), int(bitmap.rows),
                                 penX + slot->bitmap_left, baseline - slot->bitmap_top, colour,
                                 opacity);
            penX += int((slot->advance.x + 32) >> 6);
        }
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

enum class Look
{
    Key,   // a key cap with an arrow
    Dial,  // the angle dial
    Frame, // the power bar's frame, open where the bar is drawn
    Tab,   // the weapon tab over the read-out
    Fire,  // the big fire button
    Pill,  // a text button
};

enum class Arrow
{
    None,
    Left,
    Right,
    Up,
    Down
};

enum class Placing
{
    Hotspot,  // a match control: offsets against the hot spot (112, -142)
    AtOrigin, // offsets 0; the code gives it the hot spot or position that places it
    Offsets,  // offsets = the screen position (the code sets them again)
};

struct Control
{
    const char* name;
    int x, y, width, height; // on the screen
    Look look;
    Arrow arrow;
    const char* label;
    Placing placing;
    bool pressedBeforeHover = false; // named normal 0, pressed 1, hover 2
};

// The match controls lie inside their groups' mouse-wheel areas: move x 237-331, y 470-514;
// angle x 482-563, y 464-517; power x 430-563, y 531-585; weapon x 236-409, y 530-585. The
// read-outs sit between them: moves centred at x 285 from y 493, angle at x 523 from y 496,
// power at x 523 from y 563; the power bar fills (440,542)-(555,551) inside its frame.
const Control kControls[] = {
    {"moveleft", 240, 478, 24, 28, Look::Key, Arrow::Left, "", Placing::Hotspot},
    {"moveright", 306, 478, 24, 28, Look::Key, Arrow::Right, "", Placing::Hotspot},
    {"angleleft", 483, 474, 16, 40, Look::Key, Arrow::Left, "", Placing::Hotspot},
    {"angle", 500, 466, 47, 29, Look::Dial, Arrow::None, "", Placing::Hotspot},
    {"angleright", 547, 474, 16, 40, Look::Key, Arrow::Right, "", Placing::Hotspot},
    {"power", 437, 537, 121, 20, Look::Frame, Arrow::None, "", Placing::Hotspot},
    {"powerleft", 484, 560, 20, 24, Look::Key, Arrow::Left, "", Placing::Hotspot},
    {"powerright", 543, 560, 20, 24, Look::Key, Arrow::Right, "", Placing::Hotspot},
    {"weapon", 244, 531, 134, 22, Look::Tab, Arrow::None, "WEAPON", Placing::Hotspot},
    {"weaponup", 383, 531, 24, 25, Look::Key, Arrow::Up, "", Placing::Hotspot},
    {"weapondown", 383, 558, 24, 25, Look::Key, Arrow::Down, "", Placing::Hotspot},
    {"fire", 600, 470, 121, 106, Look::Fire, Arrow::None, "FIRE", Placing::Hotspot},
    {"random", 362, 410, 76, 28, Look::Pill, Arrow::None, "RANDOM", Placing::AtOrigin, true},
    {"depot", 75, 500, 272, 50, Look::Pill, Arrow::None, "VISIT THE WEAPON STORE",
     Placing::Offsets},
    {"start", 547, 500, 180, 50, Look::Pill, Arrow::None, "CONTINUE", Placing::Offsets},
};

// The power bar inside the frame, in the frame's own coordinates.
constexpr double kBarLeft = 440 - 437, kBarTop = 542 - 537, kBarRight = 556 - 437,
                 kBarBottom = 552 - 537;

Shape silhouetteOf(const Control& c)
{
    const double w = c.width, h = c.height;
    switch (c.look)
    {
    case Look::Dial:
        // The upper half of an ellipse standing on its flat edge.
        return [=](double x, double y)
        {
            const double dx = (x - w / 2) / (w / 2), dy = (y - h) / h;
            return y < h && dx * dx + dy * dy <= 1.0;
        };
    case Look::Frame:
        return difference(roundedRect(0, 0, w, h, 3),
                          roundedRect(kBarLeft, kBarTop, kBarRight, kBarBottom, 0));
    case Look::Tab:
        return [=](double x, double y) { return roundedRect(0, 0, w, h + 8, 6)(x, y) && y < h; };
    case Look::Fire:
        return roundedRect(0, 0, w, h, 26);
    case Look::Pill:
        return roundedRect(0, 0, w, h, h / 2);
    default:
        return roundedRect(0, 0, w, h, 4);
    }
}

// Face colours from top to bottom for state 0 normal, 1 hover, 2 pressed.
struct Faces
{
    Colour top, bottom, ink;
};

Faces facesOf(const Control& c, int state)
{
    if (c.look == Look::Fire)
    {
        const Faces fire[] = {{{196, 52, 28}, {104, 18, 12}, {255, 226, 170}},
                              {{240, 96, 40}, {150, 34, 16}, {255, 246, 210}},
                              {{92, 16, 10}, {168, 44, 22}, {236, 196, 140}}};
        return fire[state];
    }
    const Faces steel[] = {{{98, 108, 124}, {48, 53, 63}, {214, 220, 230}},
                           {{110, 140, 170}, {52, 68, 90}, {255, 214, 110}},
                           {{36, 40, 48}, {76, 84, 98}, {236, 186, 80}}};
    return steel[state];
}

Shape arrowShape(Arrow arrow, double w, double h, double shift)
{
    const double cx = w / 2 + shift, cy = h / 2 + shift;
    const double r = std::min(w, h) * 0.3;
    switch (arrow)
    {
    case Arrow::Left:
        return triangle(cx - r, cy, cx + r * 0.7, cy - r, cx + r * 0.7, cy + r);
    case Arrow::Right:
        return triangle(cx + r, cy, cx - r * 0.7, cy - r, cx - r * 0.7, cy + r);
    case Arrow::Up:
        return triangle(cx, cy - r, cx - r, cy + r * 0.7, cx + r, cy + r * 0.7);
    case Arrow::Down:
        return triangle(cx, cy + r, cx - r, cy - r * 0.7, cx + r, cy - r * 0.7);
    default:
        return [](double, double) { return false; };
    }
}

void drawDialMarks(Canvas& canvas, double w, double h, const Colour& ink, double shift)
{
    const double pi = std::acos(-1.0);
    for (int degrees = 0; degrees <= 180; degrees += 15)
    {
        const double a = degrees * pi / 180.0;
        const double outer = degrees % 45 == 0 ? 0.62 : 0.74;
        const double cx = w / 2 + shift, cy = h + shift;
        canvas.paint(stroke(cx + std::cos(a) * w / 2 * 0.86, cy - std::sin(a) * h * 0.86,
                            cx + std::cos(a) * w / 2 * outer, cy - std::sin(a) * h * outer, 0.6),
                     ink);
    }
    canvas.paint(stroke(w / 2 + shift, h - 1 + shift, w / 2 + shift, h * 0.35 + shift, 1.0), ink);
}

std::vector<uint8_t> drawControl(const Control& c, int state, Lettering& lettering)
{
    const double w = c.width, h = c.height;
    const Shape silhouette = silhouetteOf(c);
    const Faces faces = facesOf(c, state);
    const bool pressed = state == 2;
    Canvas canvas(c.width, c.height);
    // Hard-edged body, so that the colours at the silhouette's edge are the body's own.
    canvas.paint(
        silhouette, [&](double, double y) { return mix(faces.top, faces.bottom, y / h); }, 1.0, 1);
    // The bevel: a lit upper-left rim and a shaded lower-right one, swapped when pressed.
    const Colour light{230, 236, 245}, dark{8, 9, 12};
    canvas.paint(difference(silhouette, shifted(silhouette, 2, 2)), pressed ? dark : light, 0.45);
    canvas.paint(difference(silhouette, shifted(silhouette, -2, -2)), pressed ? light : dark, 0.55);
    if (state == 1)
        canvas.paint(difference(silhouette, roundedRect(2, 2, w - 2, h - 2, 3)),
                     Colour{120, 220, 255}, 0.35);
    const double shift = pressed ? 1.0 : 0.0;
    if (c.arrow != Arrow::None)
    {
        canvas.paint(arrowShape(c.arrow, w, h, shift + 1), dark, 0.6);
        canvas.paint(arrowShape(c.arrow, w, h, shift), faces.ink);
    }
    if (c.look == Look::Dial)
        drawDialMarks(canvas, w, h, faces.ink, shift);
    if (c.label[0])
    {
        const int pixels = c.look == Look::Fire ? 30 : c.height >= 40 ? 16 : 12;
        const double centreY = c.look == Look::Tab ? h / 2 + 1 : h / 2;
        lettering.draw(canvas, c.label, pixels, w / 2 + shift + 1, centreY + shift + 1, dark, 0.7);
        lettering.draw(canvas, c.label, pixels, w / 2 + shift, centreY + shift, faces.ink);
    }
    return canvas.rgba(&silhouette);
}

// The panel, in its own coordinates (screen y less 450).
Shape panelRect(int x1, int y1, int x2, int y2, double radius)
{
    return roundedRect(x1, y1 - kPanelTop, x2 + 1, y2 - kPanelTop + 1, radius);
}

// A recess: darker than the plate, shaded on its upper-left inner edge and lit on the other.
void drawRecess(Canvas& canvas, const Shape& area, const Colour& floor)
{
    canvas.paint(area, floor);
    canvas.paint(difference(area, shifted(area, 2, 2)), Colour{0, 0, 0}, 0.55);
    canvas.paint(difference(area, shifted(area, -1, -1)), Colour{150, 160, 175}, 0.35);
}

std::vector<uint8_t> drawPanel(Lettering& lettering)
{
    Canvas canvas(kPanelWidth, kPanelHeight);
    const Shape whole = roundedRect(0, 0, kPanelWidth, kPanelHeight, 0);
    // Brushed steel: a dark gradient with faint alternating rows.
    canvas.paint(
        whole,
        [](double, double y)
        {
            const Colour base = mix(Colour{54, 59, 68}, Colour{22, 24, 29}, y / kPanelHeight);
            const double grain = (int(y) % 3 == 0) ? 4 : 0;
            return Colour{base.r + grain, base.g + grain, base.b + grain};
        },
        1.0, 1);
    canvas.paint(roundedRect(0, 0, kPanelWidth, 2, 0), Colour{150, 160, 178}, 1.0, 1);
    canvas.paint(roundedRect(0, 2, kPanelWidth, 3, 0), Colour{12, 13, 16}, 1.0, 1);

    // The groups' plates over their mouse-wheel areas.
    const Colour plate{30, 33, 40};
    drawRecess(canvas, panelRect(236, 468, 332, 516, 6), plate);
    drawRecess(canvas, panelRect(480, 462, 565, 519, 6), plate);
    drawRecess(canvas, panelRect(428, 529, 565, 587, 6), plate);
    drawRecess(canvas, panelRect(234, 528, 411, 587, 6), plate);

    // Plain dark fields where the code writes its read-outs.
    const Colour field{12, 13, 16};
    drawRecess(canvas, panelRect(268, 490, 302, 513, 3), field);    // moves
    drawRecess(canvas, panelRect(503, 496, 543, 516, 3), field);    // angle
    drawRecess(canvas, panelRect(507, 561, 539, 584, 3), field);    // power
    drawRecess(canvas, panelRect(440, 542, 555, 551, 0), field);    // power bar
    drawRecess(canvas, panelRect(242, 553, 379, 579, 2), Colour{}); // weapon read-out
    drawRecess(canvas, panelRect(729, 458, 797, 477, 3), field);    // wind
    drawRecess(canvas, panelRect(753, 559, 790, 576, 3), field);    // chat button

    // A shadow under each match control, so the controls stand on the panel.
    for (const Control& c : kControls)
        if (c.placing == Placing::Hotspot)
            canvas.paint(shifted(silhouetteOf(c), c.x + 2, c.y - kPanelTop + 2), Colour{0, 0, 0},
                         0.5);

    const Colour engraved{120, 130, 146}, groove{6, 7, 9};
    const auto engrave = [&](const char* text, int pixels, double x, double y)
    {
        lettering.draw(canvas, text, pixels, x + 1, y + 1, groove, 0.9);
        lettering.draw(canvas, text, pixels, x, y, engraved);
    };
    engrave("MOVE", 9, 285, 473 - kPanelTop);
    engrave("ANGLE", 9, 523, 457 - kPanelTop);
    engrave("POWER", 9, 455, 524 - kPanelTop);

    // The left end carries the game's name.
    drawRecess(canvas, panelRect(14, 470, 214, 580, 10), Colour{26, 28, 34});
    lettering.draw(canvas, "VARDUNE", 34, 116, 519 - kPanelTop, groove, 0.9);
    lettering.draw(canvas, "VARDUNE", 34, 114, 517 - kPanelTop, Colour{210, 170, 90});
    engrave("TURN-BASED ARTILLERY", 9, 114, 556 - kPanelTop);
    // Rivets in the corners of the panel; the wind read-out takes the top right one's place.
    const double rivets[][2] = {{8, 12}, {8, 142}, {792, 142}};
    for (const auto& rivet : rivets)
    {
        const double rx = rivet[0], ry = rivet[1];
        canvas.paint(roundedRect(rx - 3, ry - 3, rx + 3, ry + 3, 3), Colour{90, 98, 112});
        canvas.paint(roundedRect(rx - 2, ry - 2, rx + 1, ry + 1, 1.5), Colour{170, 178, 190}, 0.7);
    }
    return canvas.rgba(nullptr);
}

// The chat button of the network screens: a plain chip under the button's own "Chat" label.
std::vector<uint8_t> drawChatChip()
{
    Canvas canvas(34, 14);
    const Shape chip = roundedRect(0, 0, 34, 14, 0);
    canvas.paint(
        chip,
        [](double, double y) {
            return mix(Colour{96, 104, 118}, Colour{44, 48, 57}, y / 14);
        },
        1.0, 1);
    canvas.paint(difference(chip, shifted(chip, 1, 1)), Colour{210, 216, 226}, 0.6);
    canvas.paint(difference(chip, shifted(chip, -1, -1)), Colour{0, 0, 0}, 0.6);
    return canvas.rgba(&chip);
}

class Writer
{
public:
    explicit Writer(std::string folder) : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder + "/pictures");
    }

    bool picture(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba,
                 int xOffset, int yOffset, std::string& error)
    {
        const std::string file = "pictures/" + name + ".png";
        if (!writeRgbaPng(m_folder + "/" + file, width, height, rgba.data(), error))
            return false;
        std::ostringstream line;
        line << "image " << name << " " << file << " bpp=32 x=" << xOffset << " y=" << yOffset
             << "\n";
        m_lines += line.str();
        return true;
    }

    bool finish(std::string& error)
    {
        const std::string path = m_folder + "/controls.bank";
        std::ofstream out(path, std::ios::trunc);
        out << m_lines;
        out.close();
        if (!out)
            error = "cannot write " + path;
        return bool(out);
    }

private:
    std::string m_folder;
    std::string m_lines = "# Drawn by controlart from its control layout; do not edit.\n";
};

bool drawAll(Lettering& lettering, Writer& writer, std::string& error)
{
    if (!writer.picture("vd_panel", kPanelWidth, kPanelHeight, drawPanel(lettering), 0, 0, error) ||
        !writer.picture("chatbutton", 34, 14, drawChatChip(), 0, 0, error))
        return false;
    for (const Control& c : kControls)
    {
        int xOffset = 0, yOffset = 0;
        if (c.placing == Placing::Hotspot)
        {
            xOffset = c.x + kHotspotX;
            yOffset = c.y + kHotspotY;
        }
        else if (c.placing == Placing::Offsets)
        {
            xOffset = c.x;
            yOffset = c.y;
        }
        for (int state = 0; state < 3; ++state)
        {
            const std::vector<uint8_t> rgba = drawControl(c, state, lettering);
            const int suffix = c.pressedBeforeHover && state > 0 ? 3 - state : state;
            const std::string name = c.name + std::to_string(suffix);
            if (!writer.picture(name, c.width, c.height, rgba, xOffset, yOffset, error))
                return false;
            // The shop's sprite of the random button is its normal picture.
            if (state == 0 && std::string(c.name) == "random" &&
                !writer.picture(c.name, c.width, c.height, rgba, xOffset, yOffset, error))
                return false;
        }
    }
    return writer.finish(error);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: controlart FACEFOLDER OUTFOLDER\n");
        return 2;
    }
    Lettering lettering;
    Writer writer(argv[2]);
    std::string error;
    if (!lettering.open(std::string(argv[1]) + "/DejaVuSans-Bold.ttf", error) ||
        !drawAll(lettering, writer, error))
    {
        std::fprintf(stderr, "controlart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
