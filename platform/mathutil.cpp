#include "platform/mathutil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

int32_t cosTable[361];
int32_t sinTable[361];

void buildTrigTables()
{
    for (int i = 0; i <= 360; ++i)
    {
        const double radians = i * 3.14159 / 180.0;
        cosTable[i] = int32_t(std::cos(radians) * 1024.0);
        sinTable[i] = int32_t(std::sin(radians) * 1024.0);
    }
}

Matrix4 Matrix4::Identity()
{
    Matrix4 identity;
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0;
    return identity;
}

void Matrix4::Multiply(Matrix4& result, const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            result.m[i][j] = 0.0;
            for (int k = 0; k < 4; ++k)
                result.m[i][j] += a.m[i][k] * b.m[k][j];
        }
}

double Matrix4::TransformPoint(const Matrix4& matrix, const Vector3& in, Vector3& out)
{
    const auto& m = matrix.m;
    out.x = in.x * m[0][0] + in.y * m[1][0] + in.z * m[2][0] + m[3][0];
    out.y = in.x * m[0][1] + in.y * m[1][1] + in.z * m[2][1] + m[3][1];
    out.z = in.x * m[0][2] + in.y * m[1][2] + in.z * m[2][2] + m[3][2];
    return in.x * m[0][3] + in.y * m[1][3] + in.z * m[2][3] + m[3][3];
}

namespace {

// M := M x operand, through a copy because Multiply may not write into its inputs.
void multiplyOnRight(Matrix4& matrix, const Matrix4& operand)
{
    const Matrix4 before = matrix;
    Matrix4::Multiply(matrix, before, operand);
}

// The identity turned in the plane of axes p and q: c on both diagonal places, sign x s at
// (p, q) and -sign x s at (q, p).
Matrix4 planeRotation(double angle, int p, int q, double sign)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Matrix4 r = Matrix4::Identity();
    r.m[p][p] = c;
    r.m[q][q] = c;
    r.m[p][q] = sign * s;
    r.m[q][p] = -sign * s;
    return r;
}

} // namespace

void Matrix4::RotateY(double angle)
{
    multiplyOnRight(*this, planeRotation(angle, 0, 2, 1.0));
}

void Matrix4::RotateZ(double angle)
{
    multiplyOnRight(*this, planeRotation(angle, 0, 1, -1.0));
}

void Matrix4::Scale(double sx, double sy, double sz)
{
    Matrix4 s = Identity();
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    s.m[2][2] = sz;
    multiplyOnRight(*this, s);
}

void Matrix4::Translate(double tx, double ty, double tz)
{
    Matrix4 t = Identity();
    t.m[3][0] = tx;
    t.m[3][1] = ty;
    t.m[3][2] = tz;
    multiplyOnRight(*this, t);
}

double wrapAngle360(double degrees)
{
    // One remainder instead of adding 360 until non-negative: the same result, and no endless
    // loop for a huge or infinite negative angle.
    if (degrees < 0)
        degrees = std::fmod(degrees, 360.0) + 360.0;
    return std::fmod(degrees, 360.0);
}

namespace {

// The C library's generator on a state of our own: the sequence rand() gives after srand, without
// the lock rand() takes on every draw (effects draw thousands a frame).
struct EffectsGenerator
{
    char state[128]; // the size of rand()'s own state, so that the sequences match
    random_data data{};
    EffectsGenerator() { initstate_r(1, state, sizeof state, &data); }
};

EffectsGenerator& effectsGenerator()
{
    static EffectsGenerator generator;
    return generator;
}

} // namespace

void seedRandom(uint32_t seed)
{
    srandom_r(seed, &effectsGenerator().data);
}

int32_t randomInt(int32_t n)
{
    if (n == 0)
        return 0;
    int32_t value = 0;
    random_r(&effectsGenerator().data, &value);
    return int32_t(value % int64_t(n));
}

namespace {
uint64_t computerRandomState = 1;
}

void seedComputerRandom(uint32_t seed)
{
    computerRandomState = seed;
}

int32_t computerRandomInt(int32_t n)
{
    if (n == 0)
        return 0;
    // A 64-bit linear congruential step; its top 31 bits have the C library's range.
    computerRandomState = computerRandomState * 6364136223846793005ULL + 1442695040888963407ULL;
    return int32_t(int64_t(computerRandomState >> 33) % int64_t(n));
}

bool rectsOverlap(const Rect& r1, const Rect& r2)
{
    const int64_t w1 = int64_t(r1.right) - r1.left + 1;
    const int64_t h1 = int64_t(r1.bottom) - r1.top + 1;
    const int64_t w2 = int64_t(r2.right) - r2.left + 1;
    const int64_t h2 = int64_t(r2.bottom) - r2.top + 1;
    const int64_t dx = std::llabs((r1.left + w1 / 2) - (r2.left + w2 / 2));
    const int64_t dy = std::llabs((r1.top + h1 / 2) - (r2.top + h2 / 2));
    if (dx <= (w1 + w2) / 2 && dy <= (h1 + h2) / 2)
        return true;
    return dx < w1 / 2 && dy < h1 / 2;
}

Rect intersectRects(const Rect& a, const Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

int clipBlitRect(int32_t x, int32_t y, int32_t w, int32_t h, const Rect& clip, int32_t& outX,
                 int32_t& outY, int32_t& outSrcX, int32_t& outSrcY, int32_t& outW, int32_t& outH)
{
    // 64-bit edges: a block near the ends of the 32-bit range must not wrap around.
    const int64_t right = int64_t(x) + w - 1;
    const int64_t bottom = int64_t(y) + h - 1;
    if (x > clip.right || right < clip.left || y > clip.bottom || bottom < clip.top)
        return 0;
    int64_t srcX = 0;
    int64_t srcY = 0;
    int64_t width = w;
    int64_t height = h;
    if (x < clip.left)
    {
        srcX = int64_t(clip.left) - x;
        width -= srcX;
        x = clip.left;
    }
    if (y < clip.top)
    {
        srcY = int64_t(clip.top) - y;
        height -= srcY;
        y = clip.top;
    }
    if (right > clip.right)
        width -= right - clip.right;
    if (bottom > clip.bottom)
        height -= bottom - clip.bottom;
    outX = x;
    outY = y;
    outSrcX = int32_t(srcX);
    outSrcY = int32_t(srcY);
    outW = int32_t(width);
    outH = int32_t(height);
    return width > 0 && height > 0 ? 1 : 0;
}

bool pointInConvexPolygon(const Point& p, const Point* vertices, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Point& c = vertices[i];
        const Point& n = vertices[(i + 1) % count];
        const int64_t side = (int64_t(p.x) - c.x) * (int64_t(n.y) - c.y) -
                             (int64_t(n.x) - c.x) * (int64_t(p.y) - c.y);
        if (side > 0)
            return false;
    }
    return true;
}

namespace {

int64_t truncatedDistance(int64_t dx, int64_t dy)
{
    return int64_t(std::sqrt(double(dx * dx + dy * dy)));
}

} // namespace

double distanceToSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py)
{
    const int64_t abx = int64_t(bx) - ax;
    const int64_t aby = int64_t(by) - ay;
    const int64_t length = truncatedDistance(abx, aby);
    if ((int64_t(px) - bx) * abx + (int64_t(py) - by) * aby > 0)
        return double(truncatedDistance(int64_t(px) - bx, int64_t(py) - by));
    // A segment of zero length is its point A; the line formula below would divide by zero.
    if (length == 0 || (int64_t(px) - ax) * -abx + (int64_t(py) - ay) * -aby > 0)
        return double(truncatedDistance(int64_t(px) - ax, int64_t(py) - ay));
    const int64_t cross = (int64_t(py) - ay) * abx - (int64_t(px) - ax) * aby;
    return double(std::llabs(cross / length));
}

const char* getFileExtension(const char* path)
{
    static char extension[kExtensionBufferSize];
    extension[0] = '\0';
    if (!path || !path[0])
        return extension;
    for (size_t i = std::strlen(path); i-- > 0;)
    {
        const char c = path[i];
        if (c == '.')
        {
            std::strncat(extension, path + i, kExtensionBufferSize - 1);
            break;
        }
        if (c == '\\' || c == '/' || c == ':')
            break;
    }
    return extension;
}

namespace {

int mapLetters(char* text, char from, char to)
{
    if (!text)
        return 0;
    for (; *text; ++text)
        if (*text >= from && *text <= from + 25)
            *text = char(*text - from + to);
    return 1;
}

} // namespace

int toUpperInPlace(char* text)
{
    return mapLetters(text, 'a', 'A');
}

int toLowerInPlace(char* text)
{
    return mapLetters(text, 'A', 'a');
}
