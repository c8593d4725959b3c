// The device's rasteriser: vertices through world, view and projection to the viewport, then
// triangles, lines and points shaded, textured, clipped and blended into the target surface.
#include "platform/os/device.h"
#include "platform/os/shared/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace os {

namespace {

// Positions in 1/256 pixel, so the half-pixel offsets the driver uses are exact and the fill
// rule decides ties on whole numbers.
constexpr double kSubpixel = 256.0;
// Positions are held within a million pixels of the viewport, so the edge products of the
// subpixel positions stay inside 64 bits; nothing that far out is visible anyway.
constexpr double kFarthest = 1048576.0;

// NaN and infinities become 0 because std::clamp would let a NaN through, and the later conversion
// to whole subpixels needs a finite number.
double heldPosition(double value)
{
    return std::isfinite(value) ? std::clamp(value, -kFarthest, kFarthest) : 0.0;
}

// Triangles take their bounds from x, y and their coverage from fx, fy; lines and points use x, y
// alone. Colours stay in the range 0 to 255 as doubles, so blending between vertices loses nothing
// to rounding.
struct ScreenVertex
{
    double x, y;      // viewport pixels, centres on whole numbers
    int64_t fx, fy;   // the same in subpixels
    double colour[4]; // a, r, g, b
    double u, v;
};

// Vertices are row vectors here, so the product applies `a` first and `b` second; swapping the
// arguments changes the result.
DeviceMatrix multiply(const DeviceMatrix& a, const DeviceMatrix& b)
{
    DeviceMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(a.m[row][k]) * double(b.m[k][column]);
            result.m[row][column] = float(sum);
        }
    return result;
}

uint8_t channel(uint32_t pixel, int index) // 0 a, 1 r, 2 g, 3 b
{
    // For pixel 0x80FF4020, index 0 gives 0x80 and index 1 gives 0xFF.
    return uint8_t(pixel >> (24 - 8 * index));
}

uint32_t packArgb(const int c[4])
{
    // Each value must already lie in 0 to 255, or its bits would spill into the neighbouring
    // channel.
    return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
}

int clampByte(double value)
{
    // Rounds halves upwards, so 127.5 becomes 128, then limits the result to a byte.
    return int(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Lives for one drawPrimitive() call and keeps a reference to its DrawState, which must outlive
// it. Vertices go through toScreen() first; triangle(), line() and point() then find the covered
// pixels, and all of them end in shade(), which clips, textures, blends and writes.
class Rasteriser
{
public:
    explicit Rasteriser(const DrawState& state) : m_state(state)
    {
        m_transform = multiply(multiply(state.world, state.view), state.projection);
        // Pixel centres back to world positions, for the clip planes (which lie in world space).
        const DeviceMatrix toClip = multiply(state.view, state.projection);
        // Only the x and y part of view times projection is inverted; depth and w play no part.
        // With a = 0.5, d = 0.25 and b = c = 0, det is 0.125 and the inverse scales are 2 and 4.
        const double a = toClip.m[0][0], b = toClip.m[1][0], c = toClip.m[0][1], d = toClip.m[1][1];
        const double det = a * d - b * c;
        m_clipInvertible = det != 0;
        if (m_clipInvertible)
        {
            m_inverse[0] = d / det;
            m_inverse[1] = -b / det;
            m_inverse[2] = -c / det;
            m_inverse[3] = a / det;
        }
        m_clipOffset[0] = toClip.m[3][0];
        m_clipOffset[1] = toClip.m[3][1];
        DeviceSurface* target = state.target;
        // Drawing stops at the smaller of viewport and target, while toScreen() still scales by
        // the full viewport, so a small target crops the picture instead of shrinking it.
        m_width = std::min(state.viewportWidth, target->width);
        m_height = std::min(state.viewportHeight, target->height);
    }

    ScreenVertex toScreen(const DeviceVertex& vertex) const
    {
        const double in[4] = {vertex.x, vertex.y, vertex.z, 1.0};
        double out[4] = {};
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                out[column] += in[k] * double(m_transform.m[k][column]);
        // A w of 0 is replaced by 1 to avoid dividing by zero.
        const double w = out[3] != 0 ? out[3] : 1.0;
        ScreenVertex screen;
        // Maps -1..1 to 0..viewport size, with y turned over since rows count downwards. In a 640
        // x 480 viewport, (0, 1) lands on x = 320, y = 0.
        screen.x = heldPosition((out[0] / w + 1.0) * m_state.viewportWidth / 2.0);
        screen.y = heldPosition((1.0 - out[1] / w) * m_state.viewportHeight / 2.0);
        // Rounded to the nearest subpixel: 10.5 pixels become 2688.
        screen.fx = int64_t(std::llround(screen.x * kSubpixel));
        screen.fy = int64_t(std::llround(screen.y * kSubpixel));
        for (int i = 0; i < 4; ++i)
            screen.colour[i] = channel(vertex.diffuse, i);
        screen.u = vertex.u;
        screen.v = vertex.v;
        return screen;
    }

    void triangle(const ScreenVertex& a, ScreenVertex b, ScreenVertex c, const double* flat)
    {
        // Twice the signed area in subpixel units. Zero means the corners lie on one line; leaving
        // here also protects the divisions by `area` below.
        int64_t area = edge(a, b, c.fx, c.fy);
        if (area == 0)
            return;
        // Swapping two corners makes the area positive, so triangles of either winding are drawn.
        // `flat` was chosen by the caller and isn't affected by the swap.
        if (area < 0)
        {
            std::swap(b, c);
            area = -area;
        }
        // Pixel centres are whole numbers, so a span from 2.3 to 5.8 covers columns 3 to 5. The
        // limits also keep shade() inside the target.
        const int minX = std::max(0, int(std::ceil(std::min({a.x, b.x, c.x}))));
        const int maxX = std::min(m_width - 1, int(std::floor(std::max({a.x, b.x, c.x}))));
        const int minY = std::max(0, int(std::ceil(std::min({a.y, b.y, c.y}))));
        const int maxY = std::min(m_height - 1, int(std::floor(std::max({a.y, b.y, c.y}))));
        // The edge values are integers, so a bias of -1 turns "at least 0" into "above 0". Two
        // neighbouring triangles run their shared edge in opposite directions, so just one of them
        // owns a pixel lying exactly on it, and blending doesn't hit it twice. This must follow
        // the swap, which settles the directions.
        const int64_t biasA = topLeft(b, c) ? 0 : -1; // ties on other edges stay outside
        const int64_t biasB = topLeft(c, a) ? 0 : -1;
        const int64_t biasC = topLeft(a, b) ? 0 : -1;
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
            {
                const int64_t px = int64_t(x) * int64_t(kSubpixel);
                const int64_t py = int64_t(y) * int64_t(kSubpixel);
                // Each value belongs to the corner opposite its edge, and the three add up to
                // `area`, so la + lb + lc is 1 and each is that corner's share.
                const int64_t wa = edge(b, c, px, py), wb = edge(c, a, px, py),
                              wc = edge(a, b, px, py);
                if (wa + biasA < 0 || wb + biasB < 0 || wc + biasC < 0)
                    continue;
                const double la = double(wa) / double(area), lb = double(wb) / double(area),
                             lc = double(wc) / double(area);
                double colour[4];
                for (int i = 0; i < 4; ++i)
                    colour[i] =
                        flat ? flat[i] : la * a.colour[i] + lb * b.colour[i] + lc * c.colour[i];
                // Texture coordinates are mixed linearly on the screen; w isn't kept in
                // ScreenVertex, so there is no perspective correction.
                shade(x, y, colour, la * a.u + lb * b.u + lc * c.u, la * a.v + lb * b.v + lc * c.v);
            }
    }

    // A pixel is lit where the line leaves its diamond, the last one left out.
    void line(const ScreenVertex& a, const ScreenVertex& b, const double* flat)
    {
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Stepping along the longer axis lights one pixel per step and leaves no gaps. If even
        // that axis has length 0, both ends coincide and nothing is drawn.
        const bool alongX = std::fabs(dx) >= std::fabs(dy);
        const double start = alongX ? a.x : a.y, end = alongX ? b.x : b.y;
        const double length = end - start;
        if (length == 0)
            return;
        const int extent = alongX ? m_width : m_height;
        // The end pixel is dropped in either direction: from 2 to 5 this lights 2, 3, 4, and from
        // 5 to 2 it lights 5, 4, 3. In a strip the shared vertex is thus left to the line that
        // starts there.
        const int first =
            std::max(0, length > 0 ? int(std::floor(start - 0.5)) + 1 : int(std::ceil(end + 0.5)));
        const int last = std::min(extent - 1, length > 0 ? int(std::floor(end - 0.5))
                                                         : int(std::ceil(start + 0.5)) - 1);
        for (int major = first; major <= last; ++major)
        {
            // Measured at the pixel centre, so it can fall slightly outside 0..1: a line from 2.4
            // to 5 starts at pixel 2 with t about -0.15. shade() clamps any colour that
            // overshoots.
            const double t = (major - start) / length;
            const double minor = alongX ? a.y + t * dy : a.x + t * dx;
            const int x = alongX ? major : int(std::floor(minor + 0.5));
            const int y = alongX ? int(std::floor(minor + 0.5)) : major;
            // `first` and `last` limit only the major axis; the other coordinate can still leave
            // the drawable area at any step.
            if (x < 0 || y < 0 || x >= m_width || y >= m_height)
                continue;
            double colour[4];
            for (int i = 0; i < 4; ++i)
                colour[i] = flat ? flat[i] : a.colour[i] + t * (b.colour[i] - a.colour[i]);
            shade(x, y, colour, a.u + t * (b.u - a.u), a.v + t * (b.v - a.v));
        }
    }

    // The pixel whose centre lies in [x - 0.5, x + 0.5) on both axes.
    void point(const ScreenVertex& p)
    {
        // A point at 3.5 lights pixel 3, one at 3.51 lights pixel 4.
        const int x = int(std::ceil(p.x - 0.5)), y = int(std::ceil(p.y - 0.5));
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return;
        shade(x, y, p.colour, p.u, p.v);
    }

private:
    // Zero on the line through a and b, with opposite signs on its two sides. px and py are in
    // subpixels, like fx and fy.
    static int64_t edge(const ScreenVertex& a, const ScreenVertex& b, int64_t px, int64_t py)
    {
        return (px - a.fx) * (b.fy - a.fy) - (py - a.fy) * (b.fx - a.fx);
    }

    // With y growing downwards and the inside on the positive side: left edges run down, top
    // edges run leftwards.
    static bool topLeft(const ScreenVertex& a, const ScreenVertex& b)
    {
        const int64_t dx = b.fx - a.fx, dy = b.fy - a.fy;
        return dy > 0 || (dy == 0 && dx < 0);
    }

    bool insideClip(int x, int y) const
    {
        if (!m_state.clipEnabled)
            return true;
        // Without an inverse the pixel's world position can't be found, so enabled clipping
        // rejects every pixel.
        if (!m_clipInvertible)
            return false;
        // Undoes the viewport mapping of toScreen() and takes off the translation, which the 2 x 2
        // inverse doesn't cover.
        const double ndcX = 2.0 * x / m_state.viewportWidth - 1.0 - m_clipOffset[0];
        const double ndcY = 1.0 - 2.0 * y / m_state.viewportHeight - m_clipOffset[1];
        const double wx = ndcX * m_inverse[0] + ndcY * m_inverse[1];
        const double wy = ndcX * m_inverse[2] + ndcY * m_inverse[3];
        // A pixel must be on the non-negative side of every plane, and one exactly on a plane
        // stays. plane[2] is left out, which amounts to a world z of 0.
        for (const auto& plane : m_state.clipPlanes)
            if (plane[0] * wx + plane[1] * wy + plane[3] < 0)
                return false;
        return true;
    }

    void sample(double u, double v, int texel[4]) const
    {
        const DeviceSurface& texture = *m_state.texture;
        // Coordinates beyond the texture repeat its border texels instead of wrapping round, which
        // also keeps the index in range.
        const auto at = [&](int x, int y)
        {
            x = std::clamp(x, 0, texture.width - 1);
            y = std::clamp(y, 0, texture.height - 1);
            return texture.pixels[size_t(y) * size_t(texture.width) + size_t(x)];
        };
        const double tx = u * texture.width, ty = v * texture.height;
        if (m_state.filter == TextureFilter::Point)
        {
            const uint32_t pixel = at(int(std::floor(tx)), int(std::floor(ty)));
            for (int i = 0; i < 4; ++i)
                texel[i] = channel(pixel, i);
            return;
        }
        // Texel centres lie at halves, hence the shift. In a texture 2 wide, u = 0.5 gives tx = 1
        // and fx = 0.5, an even mix of texels 0 and 1.
        const double fx = tx - 0.5, fy = ty - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const double wx = fx - x0, wy = fy - y0;
        const uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1),
                       p11 = at(x0 + 1, y0 + 1);
        for (int i = 0; i < 4; ++i)
            texel[i] =
                clampByte((1 - wx) * (1 - wy) * channel(p00, i) + wx * (1 - wy) * channel(p10, i) +
                          (1 - wx) * wy * channel(p01, i) + wx * wy * channel(p11, i));
    }

    // Factors run from 0 to 255, standing for 0 to 1. The alpha factors use element 0 for all four
    // channels, the colour factors the channel's own value.
    static int factor(BlendFactor f, const int source[4], const int dest[4], int i)
    {
        switch (f)
        {
        case BlendFactor::Zero:
            return 0;
        case BlendFactor::One:
            return 255;
        case BlendFactor::SourceColour:
            return source[i];
        case BlendFactor::InverseSourceColour:
            return 255 - source[i];
        case BlendFactor::SourceAlpha:
            return source[0];
        case BlendFactor::InverseSourceAlpha:
            return 255 - source[0];
        case BlendFactor::DestinationColour:
            return dest[i];
        }
        return 0;
    }

    // Does no bounds check: callers must pass x and y inside m_width and m_height.
    void shade(int x, int y, const double colour[4], double u, double v)
    {
        if (!insideClip(x, y))
            return;
        int source[4];
        for (int i = 0; i < 4; ++i)
            source[i] = clampByte(colour[i]);
        if (m_state.texture)
        {
            int texel[4];
            sample(u, v, texel);
            // Multiplies as fractions of 255, rounding to nearest: a texel of 255 leaves the
            // colour unchanged, and 128 with 128 gives 64.
            for (int i = 0; i < 4; ++i)
                source[i] = (texel[i] * source[i] + 127) / 255;
        }
        uint32_t& pixel =
            m_state.target->pixels[size_t(y) * size_t(m_state.target->width) + size_t(x)];
        if (!m_state.blendEnabled)
        {
            pixel = packArgb(source);
            return;
        }
        int dest[4], out[4];
        for (int i = 0; i < 4; ++i)
            dest[i] = channel(pixel, i);
        // Source 200 with alpha 128 over 100, using SourceAlpha and InverseSourceAlpha, gives
        // (25600 + 12700 + 127) / 255 = 150. The limit matters for pairs such as One and One,
        // where 200 + 100 would overflow the byte.
        for (int i = 0; i < 4; ++i)
            out[i] =
                std::min(255, (source[i] * factor(m_state.sourceBlend, source, dest, i) +
                               dest[i] * factor(m_state.destinationBlend, source, dest, i) + 127) /
                                  255);
        pixel = packArgb(out);
    }

    const DrawState& m_state;
    DeviceMatrix m_transform;
    double m_inverse[4] = {};
    double m_clipOffset[2] = {};
    bool m_clipInvertible = false;
    int m_width = 0;
    int m_height = 0;
};

} // namespace

void SoftwareRasteriser::drawPrimitive(PrimitiveKind kind, const DeviceVertex* vertices, int count,
                                       const DrawState& state)
{
    // Bad arguments and locked surfaces draw nothing, and the caller gets no sign of it.
    if (!state.target || !vertices || count <= 0 || state.target->locked ||
        (state.texture && state.texture->locked))
        return;
    Rasteriser raster(state);
    std::vector<ScreenVertex> screen;
    screen.reserve(size_t(count));
    // Each vertex is transformed once up front, since strips and fans use the same one in several
    // primitives.
    for (int i = 0; i < count; ++i)
        screen.push_back(raster.toScreen(vertices[i]));
    const bool flat = state.shade == ShadeMode::Flat;
    // Flat shading takes the colour of each primitive's first vertex.
    const auto triangle = [&](int first, int second, int third)
    {
        raster.triangle(screen[size_t(first)], screen[size_t(second)], screen[size_t(third)],
                        flat ? screen[size_t(first)].colour : nullptr);
    };
    switch (kind)
    {
    case PrimitiveKind::TriangleList:
        // Vertices left over at the end are ignored: 7 of them make 2 triangles.
        for (int i = 0; i + 2 < count; i += 3)
            triangle(i, i + 1, i + 2);
        break;
    case PrimitiveKind::TriangleStrip:
        // Winding alternates along a strip, but no reordering is needed because
        // Rasteriser::triangle() accepts both.
        for (int i = 0; i + 2 < count; ++i)
            triangle(i, i + 1, i + 2);
        break;
    case PrimitiveKind::TriangleFan:
        // The hub, vertex 0, is passed last, so flat shading takes the colour of vertex i and not
        // the hub's. Five vertices give (1, 2, 0), (2, 3, 0) and (3, 4, 0).
        for (int i = 1; i + 1 < count; ++i)
            triangle(i, i + 1, 0);
        break;
    case PrimitiveKind::LineList:
        for (int i = 0; i + 1 < count; i += 2)
            raster.line(screen[size_t(i)], screen[size_t(i + 1)],
                        flat ? screen[size_t(i)].colour : nullptr);
        break;
    case PrimitiveKind::LineStrip:
        for (int i = 0; i + 1 < count; ++i)
            raster.line(screen[size_t(i)], screen[size_t(i + 1)],
                        flat ? screen[size_t(i)].colour : nullptr);
        break;
    case PrimitiveKind::PointList:
        // Points use their own vertex colour in either shade mode.
        for (const ScreenVertex& p : screen)
            raster.point(p);
        break;
    }
}

} // namespace os
