#include "engine/lightning.h"

#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "engine/spanlist.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Far beyond any surface a bolt is drawn into; end points further apart only come from values
// out of range, and a path that long would cost seconds and gigabytes.
constexpr int32_t kMaxBoltLength = 1 << 16;

// The glow kernel of the lightning surfaces.
constexpr int32_t kGlowWeights[25] = {
    0, 1, 2, 1, 0, //
    1, 2, 4, 2, 1, //
    2, 4, 8, 4, 2, //
    1, 2, 4, 2, 1, //
    0, 1, 2, 1, 0, //
};

// minimum + randomInt(maximum - minimum), or the minimum alone (no draw) when the two agree.
int64_t drawLength(int32_t minimum, int32_t maximum)
{
    if (minimum == maximum)
        return minimum;
    return int64_t(minimum) + randomInt(clampToInt32(int64_t(maximum) - minimum));
}

// atan2 within 1e-5 radians (a minimax polynomial on the octant): the turn needs only a
// millionth part of the angle, so its error stays far below a millionth of a pixel.
double roughAtan2(double y, double x)
{
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool steep = ay > ax;
    const double z = steep ? ax / ay : ay / ax;
    const double z2 = z * z;
    double a =
        z * (0.9998660 + z2 * (-0.3302995 + z2 * (0.1801410 + z2 * (-0.0851330 + z2 * 0.0208351))));
    if (steep)
        a = 1.5707963267948966 - a;
    if (x < 0)
        a = 3.141592653589793 - a;
    return y < 0 ? -a : a;
}

Rect grownByOne(const Point& p)
{
    return {clampToInt32(int64_t(p.x) - 1), clampToInt32(int64_t(p.y) - 1),
            clampToInt32(int64_t(p.x) + 1), clampToInt32(int64_t(p.y) + 1)};
}

} // namespace

void LightningBolt::Reset()
{
    std::free(points);
    points = nullptr;
    capacity = count = 0;
    palette = PaletteBlock{};
    startOffset = 0;
    top = -5;
    centre = 0;
    bottom = 5;
    runMinimum = 5;
    runMaximum = 15;
    jumpMinimum = 3;
    jumpMaximum = 5;
    jumpYDelta = 7;
}

void LightningBolt::Destroy()
{
    Reset();
    startOffset = top = centre = bottom = 0;
    runMinimum = runMaximum = jumpMinimum = jumpMaximum = jumpYDelta = 0;
}

void buildBoltPath(LightningBolt& bolt, int32_t n)
{
    n = std::clamp(n, 1, kMaxBoltLength);
    if (n > bolt.capacity)
    {
        std::free(bolt.points);
        bolt.capacity = n + 1;
        bolt.points = static_cast<Point*>(std::calloc(size_t(bolt.capacity), sizeof(Point)));
        if (!bolt.points)
        {
            bolt.capacity = bolt.count = 0;
            return;
        }
    }
    std::memset(static_cast<void*>(bolt.points), 0, size_t(bolt.capacity) * sizeof(Point));
    bolt.points[0] = {0, bolt.startOffset};
    int32_t y = bolt.startOffset;
    int64_t sum = 0;
    int32_t i = 1;
    bool jump = true;
    bool firstSegment = true;
    // Every segment advances at least one pixel and no point goes past the capacity, whatever
    // lengths the weapon file gives.
    while (sum < int64_t(n) - bolt.jumpMinimum && i < bolt.capacity)
    {
        int64_t length;
        if (jump)
        {
            length =
                firstSegment ? bolt.jumpMaximum : drawLength(bolt.jumpMinimum, bolt.jumpMaximum);
            int32_t step = bolt.jumpYDelta == 0 ? 0 : randomInt(bolt.jumpYDelta);
            if (y >= bolt.centre)
                step = -step;
            // Bottom wins over a top that lies below it.
            y = int32_t(
                std::min<int64_t>(std::max<int64_t>(int64_t(y) + step, bolt.top), bolt.bottom));
        }
        else
        {
            length = drawLength(bolt.runMinimum, bolt.runMaximum);
        }
        firstSegment = false;
        sum += std::max<int64_t>(length, 2) - 1;
        bolt.points[i] = {clampToInt32(sum), y};
        ++i;
        jump = randomInt(2) == 0;
    }
    bolt.points[i - 1] = {n, bolt.startOffset};
    bolt.count = i;
}

void turnBoltPath(LightningBolt& bolt, int32_t x1, int32_t x2, int32_t y2)
{
    if (bolt.count <= 0)
        return;
    // The angles go to degrees with one value of pi and back with another: a point at angle
    // phi of the bolt's own frame ends at c phi + turn, where c (just under 1) is the ratio of
    // the two and turn is the bolt's direction. That is the point turned back by
    // (1 - c) phi, a few millionths of a radian, then by turn; the small angle's sine and
    // cosine are its first terms, which is exact far below a millionth of a pixel and saves
    // each point its own square root, sine, cosine and exact angle.
    const double theta = std::atan2(double(y2), double(x2) - x1) * 180.0 / 3.1415927;
    const double turn = theta * 3.14159 / 180.0;
    const double cosTurn = std::cos(turn);
    const double sinTurn = std::sin(turn);
    constexpr double kLoss = 1.0 - 3.14159 / 3.1415927;
    for (int32_t i = 0; i < bolt.count; ++i)
    {
        Point& p = bolt.points[i];
        double ox = p.x;
        double oy = double(p.y) - bolt.startOffset;
        if (oy != 0.0)
        {
            const double loss = kLoss * roughAtan2(oy, ox);
            const double cosLoss = 1.0 - loss * loss / 2.0;
            const double px = ox;
            ox = px * cosLoss + oy * loss;
            oy = oy * cosLoss - px * loss;
        }
        p = {clampToInt32(int64_t(x1) + truncateToInt32(ox * cosTurn - oy * sinTurn)),
             truncateToInt32(ox * sinTurn + oy * cosTurn)};
    }
    bolt.points[bolt.count - 1] = {x2, y2};
}

void LightningBolt::Generate(int32_t x1, int32_t x2, int32_t y2)
{
    const double dx = double(x1) - x2;
    const double dy = y2;
    buildBoltPath(*this, clampToInt32(int64_t(truncateToInt32(std::sqrt(dx * dx + dy * dy))) + 1));
    turnBoltPath(*this, x1, x2, y2);
}

Rect LightningBolt::Draw(const PixelFormat& format, uint8_t* pixels, int32_t pitch,
                         const Rect& clip) const
{
    if (count <= 0 || !points || !pixels)
        return {0, 0, 0, 0};
    if (format.bitsPerPixel == 8)
        drawThickPolyline8(pixels, pitch, clip, points, count, 255);
    else
    {
        auto segment = [&](Point a, Point b)
        {
            if (cutFarLine(clip, a.x, a.y, b.x, b.y))
                drawThickLine(format, pixels, pitch, clip, a.x, a.y, b.x, b.y, 255, 255, 255);
        };
        for (int32_t i = 1; i < count; ++i)
            segment(points[i - 1], points[i]);
        segment(points[count - 1], points[count - 1]);
    }
    Rect box = grownByOne(points[0]);
    for (int32_t i = 1; i < count; ++i)
        box = uniteRects(box, grownByOne(points[i]));
    return box;
}

namespace {

// Where a row holds anything but zeros: first to last, first > last for a row of zeros.
struct ByteRange
{
    int32_t first;
    int32_t last;
};

ByteRange nonZeroRange(const uint8_t* row, int32_t length)
{
    const int32_t first = firstByteNot(row, 0, length, 0);
    int32_t end = length;
    for (; end - 32 >= first; end -= 32)
        if ((loadWord(row + end - 32) | loadWord(row + end - 24) | loadWord(row + end - 16) |
             loadWord(row + end - 8)) != 0)
            break;
    for (; end - 8 >= first; end -= 8)
        if (const uint64_t word = loadWord(row + end - 8))
            return {first, end - 1 - std::countl_zero(word) / 8};
    while (end > first && row[end - 1] == 0)
        --end;
    return {first, end - 1};
}

// The glow kernel is the sum of two separable ones: [1 0 0 0 1] down by [0 1 2 1 0] across, and
// [0 1 2 1 0] down by [1 2 4 2 1] across. So a row takes two vertical sums (outer and inner) and
// one horizontal pass over them; every sum stays within 48 x 255, which 16-bit lanes hold.
void sumColumns(const uint8_t* const rows[5], uint16_t* __restrict outer,
                uint16_t* __restrict inner, int32_t from, int32_t to)
{
    const uint8_t* __restrict r0 = rows[0];
    const uint8_t* __restrict r1 = rows[1];
    const uint8_t* __restrict r2 = rows[2];
    const uint8_t* __restrict r3 = rows[3];
    const uint8_t* __restrict r4 = rows[4];
    for (int32_t x = from; x <= to; ++x)
    {
        outer[x] = uint16_t(r0[x] + r4[x]);
        inner[x] = uint16_t(r1[x] + 2 * r2[x] + r3[x]);
    }
}

void sumAcross(const uint16_t* __restrict outer, const uint16_t* __restrict inner,
               uint8_t* __restrict target, int32_t from, int32_t to)
{
    for (int32_t x = from; x <= to; ++x)
    {
        const uint16_t sum =
            uint16_t(outer[x - 1] + 2 * outer[x] + outer[x + 1] + inner[x - 2] + 2 * inner[x - 1] +
                     4 * inner[x] + 2 * inner[x + 1] + inner[x + 2]);
        target[x] = uint8_t(sum / 48);
    }
}

// One glow pass from rows of `sourceWidth` bytes into `width` x `height` target pixels. Only the
// columns near each row's non-zero bytes are summed; the rest of the target comes out zero, so
// in place it is left alone. In place, the two rows above are read from copies of what they
// held before the pass.
struct GlowPass
{
    static constexpr int32_t kPad = 4; // the horizontal pass reads up to 4 columns past a range
    std::vector<ByteRange> ranges;
    std::vector<uint16_t> outer, inner;
    std::vector<uint8_t> zeros;
    std::vector<uint8_t> saved[2];
    ByteRange savedRange[2] = {};

    GlowPass(int32_t sourceWidth, int32_t sourceHeight)
        : ranges(size_t(sourceHeight)), outer(size_t(sourceWidth) + 2 * kPad),
          inner(size_t(sourceWidth) + 2 * kPad), zeros(size_t(sourceWidth))
    {
    }

    void Run(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight,
             uint8_t* destination, int32_t destinationPitch, int32_t width, int32_t height,
             bool inPlace)
    {
        for (int32_t y = 0; y < sourceHeight; ++y)
            ranges[size_t(y)] = nonZeroRange(source + int64_t(y) * sourcePitch, sourceWidth);
        if (inPlace)
            for (int slot = 0; slot < 2; ++slot)
            {
                saved[slot].assign(size_t(sourceWidth), 0);
                savedRange[slot] = {0, -1};
            }
        uint16_t* outerAt = outer.data() + kPad;
        uint16_t* innerAt = inner.data() + kPad;
        for (int32_t y = 0; y < height; ++y)
        {
            const uint8_t* rows[5];
            ByteRange used{sourceWidth, -1};
            for (int32_t k = 0; k < 5; ++k)
            {
                const int32_t sy = y - 2 + k;
                if (sy < 0 || sy >= sourceHeight)
                {
                    rows[k] = zeros.data();
                    continue;
                }
                rows[k] =
                    inPlace && sy < y ? saved[sy & 1].data() : source + int64_t(sy) * sourcePitch;
                used.first = std::min(used.first, ranges[size_t(sy)].first);
                used.last = std::max(used.last, ranges[size_t(sy)].last);
            }
            if (used.first <= used.last)
            {
                sumColumns(rows, outerAt, innerAt, used.first, used.last);
                std::fill_n(outerAt + used.first - kPad, kPad, 0);
                std::fill_n(innerAt + used.first - kPad, kPad, 0);
                std::fill_n(outerAt + used.last + 1, kPad, 0);
                std::fill_n(innerAt + used.last + 1, kPad, 0);
            }
            if (inPlace)
                SaveRow(source + int64_t(y) * sourcePitch, y);
            const bool empty = used.first > used.last;
            const int32_t from = empty ? width : std::max(0, used.first - 2);
            const int32_t to = empty ? width - 1 : std::min(width - 1, used.last + 2);
            uint8_t* target = destination + int64_t(y) * destinationPitch;
            if (from <= to)
                sumAcross(outerAt, innerAt, target, from, to);
            if (!inPlace)
            {
                if (from > to)
                    std::memset(target, 0, size_t(width));
                else
                {
                    std::memset(target, 0, size_t(from));
                    std::memset(target + to + 1, 0, size_t(width - 1 - to));
                }
            }
        }
    }

    // Row y as it was, kept until the pass is two rows further on; outside its range the copy
    // stays zero.
    void SaveRow(const uint8_t* row, int32_t y)
    {
        uint8_t* copy = saved[y & 1].data();
        ByteRange& was = savedRange[y & 1];
        if (was.first <= was.last)
            std::memset(copy + was.first, 0, size_t(was.last - was.first + 1));
        was = ranges[size_t(y)];
        if (was.first <= was.last)
            std::memcpy(copy + was.first, row + was.first, size_t(was.last - was.first + 1));
    }
};

bool isGlowKernel(const int32_t weights[25])
{
    return std::equal(weights, weights + 25, kGlowWeights);
}

} // namespace

void blur5x5(const Image& source, Image& destination, const int32_t weights[25])
{
    if (!source.pixels || !destination.pixels || source.format.bitsPerPixel != 8 ||
        destination.format.bitsPerPixel != 8 || &source == &destination)
        return;
    const int32_t width = std::min(source.width, destination.width);
    const int32_t height = std::min(source.height, destination.height);
    if (width <= 0 || height <= 0)
        return;
    if (isGlowKernel(weights))
    {
        GlowPass(source.width, source.height)
            .Run(source.pixels, source.pitch, source.width, source.height, destination.pixels,
                 destination.pitch, width, height, false);
        return;
    }
    // Tap by tap over whole rows: each inner loop is one multiply-add per pixel, which the
    // compiler runs many pixels at a time.
    std::vector<int32_t> sums(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y)
    {
        std::fill(sums.begin(), sums.end(), 0);
        for (int32_t dy = -2; dy <= 2; ++dy)
        {
            const int64_t sy = int64_t(y) + dy;
            if (sy < 0 || sy >= source.height)
                continue;
            const uint8_t* row = source.pixels + sy * source.pitch;
            for (int32_t dx = -2; dx <= 2; ++dx)
            {
                const int32_t weight = weights[(dy + 2) * 5 + dx + 2];
                if (weight == 0)
                    continue;
                const int32_t first = std::max(0, -dx);
                const int32_t last = std::min(width - 1, source.width - 1 - dx);
                int32_t* out = sums.data();
                const uint8_t* in = row + dx;
                for (int32_t x = first; x <= last; ++x)
                    out[x] += weight * in[x];
            }
        }
        uint8_t* target = destination.pixels + int64_t(y) * destination.pitch;
        for (int32_t x = 0; x < width; ++x)
            target[x] = uint8_t(std::clamp(sums[size_t(x)] / 48, 0, 255));
    }
}

void blurImageRepeatedly(Image& image, int32_t passes)
{
    if (passes <= 0 || !image.pixels || image.format.bitsPerPixel != 8 || image.width <= 0 ||
        image.height <= 0)
        return;
    GlowPass pass(image.width, image.height);
    for (int32_t i = 0; i < passes; ++i)
        pass.Run(image.pixels, image.pitch, image.width, image.height, image.pixels, image.pitch,
                 image.width, image.height, true);
}

void setPaletteAndSelfMask(LightningBolt* bolt, Image& image)
{
    image.activePalette = bolt ? &bolt->palette : image.defaultPalette;
    image.SetMask(&image, 0, 0);
    std::free(image.spanList);
    image.spanList = nullptr;
    if (image.format.bitsPerPixel == 8 && image.pixels)
        image.spanList = encodeSpanList(image.pixels, image.pitch, image.height);
}
