// Whole-degree trigonometry from tables scaled by 1024, and the small numeric helpers the
// engine and the game share.
#pragma once
#include <cstdint>

// Entry i is cos (or sin) of i degrees times 1024, truncated; pi is taken as 3.14159, so the
// tables are not symmetric (sinTable[90] is 1023, cosTable[360] is 1023).
extern int32_t cosTable[361];
extern int32_t sinTable[361];

void buildTrigTables();

// Table index of a whole-degree angle: a mod 360 for a >= 0, 360 - (-a mod 360) below 0.
// Sums of angles stay exact in 64 bits.
inline int32_t wrapTableAngle(int64_t angle)
{
    if (angle >= 0)
        return int32_t(angle % 360);
    return 360 - int32_t((-angle) % 360);
}

inline float tableSin(int32_t angle)
{
    return float(sinTable[wrapTableAngle(angle)]) / 1024.0f;
}

inline float tableCos(int32_t angle)
{
    return float(cosTable[wrapTableAngle(angle)]) / 1024.0f;
}

inline int32_t scaledCos(int32_t angle, int32_t b)
{
    return int32_t(int64_t(b) * cosTable[wrapTableAngle(angle)] / 1024);
}

inline int32_t scaledSin(int32_t angle, int32_t b)
{
    return int32_t(int64_t(b) * sinTable[wrapTableAngle(angle)] / 1024);
}

// A 4x4 matrix of doubles for rotated and scaled drawing. Points are row vectors multiplied
// from the left, so the translation sits in the last row and each operation multiplies on the
// right: after RotateZ then Translate a point is first rotated, then moved.
struct Vector3
{
    double x = 0;
    double y = 0;
    double z = 0;
};

struct Matrix4
{
    double m[4][4] = {};

    static Matrix4 Identity();
    // result = a x b; result must be neither a nor b.
    static void Multiply(Matrix4& result, const Matrix4& a, const Matrix4& b);
    // Returns w; there is no division by it.
    static double TransformPoint(const Matrix4& matrix, const Vector3& in, Vector3& out);

    // Angles in radians.
    void RotateY(double angle);
    void RotateZ(double angle);
    void Scale(double sx, double sy, double sz);
    void Translate(double tx, double ty, double tz);
};

// Inclusive corner-form rectangle: a block 10 pixels wide from x 0 has right 9.
struct Rect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// No pixel inside: an overlap of disjoint rectangles, or kNoRect's kind.
inline bool isEmptyRect(const Rect& r)
{
    return r.right < r.left || r.bottom < r.top;
}

// What a function that returns the rectangle it drew gives when it drew nothing.
constexpr Rect kNoRect = {-1, -1, -1, -1};

struct Point
{
    int32_t x = 0;
    int32_t y = 0;
};

// A wide value brought into the 32-bit range.
inline int32_t clampToInt32(int64_t value)
{
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// Truncated toward zero and brought into the 32-bit range; not a number gives 0.
inline int32_t truncateToInt32(double value)
{
    if (value != value)
        return 0;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

// An angle in degrees brought into [0, 360).
double wrapAngle360(double degrees);

// 0 to |n| - 1 from the C library generator (0 for n 0). Never for anything both computers of
// a network game must agree on.
int32_t randomInt(int32_t n);
// Seeds the generator randomInt draws from (decoration only).
void seedRandom(uint32_t seed);
// The computer player's own stream, 0 to |n| - 1 (0 for n 0): effects draw a number of times
// that follows the frame rate, so a shared stream would make its shots follow it too.
int32_t computerRandomInt(int32_t n);
void seedComputerRandom(uint32_t seed);

// True when the rectangles overlap or touch: sharing an edge line counts, a one-pixel gap does
// not.
bool rectsOverlap(const Rect& r1, const Rect& r2);

// The overlap of two rectangles, unchecked: disjoint inputs give right < left or bottom < top.
Rect intersectRects(const Rect& a, const Rect& b);
// The bounding box of two rectangles.
inline Rect uniteRects(const Rect& a, const Rect& b)
{
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Clips a w x h block placed at (x, y) to `clip`. Returns 1 when something is left: the first
// visible pixel is (srcX, srcY) of the block and lands at (outX, outY), outW x outH of it
// remain. A block wholly outside returns 0 and touches no output.
int clipBlitRect(int32_t x, int32_t y, int32_t w, int32_t h, const Rect& clip, int32_t& outX,
                 int32_t& outY, int32_t& outSrcX, int32_t& outSrcY, int32_t& outW, int32_t& outH);

// Inside or on the border of a convex polygon whose inside lies to the right of each edge
// (clockwise on a screen with y downwards). No vertices: true.
bool pointInConvexPolygon(const Point& p, const Point* vertices, int count);

// Whole-number distance from P to the segment AB; a segment of zero length is the point A.
double distanceToSegment(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py);

constexpr int kExtensionBufferSize = 512;

// The extension of a file name, dot included ("" when there is none, or when the last dot lies
// in a folder name), in a buffer overwritten by the next call; cut to 511 characters.
const char* getFileExtension(const char* path);

// ASCII letters only; 0 for a null text, else 1.
int toUpperInPlace(char* text);
int toLowerInPlace(char* text);
