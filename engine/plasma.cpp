#include "engine/plasma.h"

#include "engine/raster.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

PlasmaLayer fireLayer;
PlasmaLayer gasLayer;
PlasmaLayer fogLayer;

namespace {

// One kernel over a block; the left neighbour is carried in a register, since it is the value
// just written.
template <int Mode>
int64_t blurRows(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int64_t sum = 0;
    for (int32_t y = y1; y <= y2; ++y)
    {
        uint8_t* row = pixels + int64_t(y) * pitch;
        const uint8_t* up = row - pitch;
        const uint8_t* down = row + pitch;
        uint32_t left = row[x1 - 1];
        uint32_t centre = row[x1];
        uint32_t rowSum = 0;
        for (int32_t x = x1; x <= x2; ++x)
        {
            const uint32_t right = row[x + 1];
            uint32_t value;
            if constexpr (Mode == 1)
                value = (up[x] + down[x] + left + centre + right) / 5;
            else if constexpr (Mode == 2)
                value = (down[x] + left + centre + right) >> 2;
            else if constexpr (Mode == 3)
                value = (up[x] + left + centre + right) >> 2;
            else if constexpr (Mode == 4)
                value = (up[x] + down[x] + centre + right) >> 2;
            else
                value = (up[x] + down[x] + left + centre) >> 2;
            row[x] = uint8_t(value);
            left = value;
            centre = right;
            rowSum += value;
        }
        sum += rowSum;
    }
    return sum;
}

void appendRect(LinkedList<Rect>& list, const Rect& rect, int exitCode)
{
    list.current = list.tail;
    list.Append(exitCode);
    list.current->element = rect;
}

void removeNode(LinkedList<Rect>& list, ListNode<Rect>* node)
{
    list.current = node;
    list.DiscardCurrent();
    list.current = list.tail;
}

// Until no two rectangles of the list overlap: each overlapping pair becomes its bounding box.
void mergeOverlapping(LinkedList<Rect>& list)
{
    auto overlapping = [&](ListNode<Rect>*& a, ListNode<Rect>*& b)
    {
        for (a = list.head; a; a = a->next)
            for (b = a->next; b; b = b->next)
                if (rectsOverlap(a->element, b->element))
                    return true;
        return false;
    };
    ListNode<Rect>* a = nullptr;
    ListNode<Rect>* b = nullptr;
    while (overlapping(a, b))
    {
        a->element = uniteRects(a->element, b->element);
        removeNode(list, b);
    }
}

bool rowHasIntensity(const Image& field, int32_t y, int32_t x1, int32_t x2)
{
    const uint8_t* row = field.pixels + int64_t(y) * field.pitch;
    for (int32_t x = x1; x <= x2; ++x)
        if (row[x])
            return true;
    return false;
}

bool columnHasIntensity(const Image& field, int32_t x, int32_t y1, int32_t y2)
{
    for (int32_t y = y1; y <= y2; ++y)
        if (field.pixels[int64_t(y) * field.pitch + x])
            return true;
    return false;
}

// The first and last rows, then the first and last columns within those rows, that hold a
// non-zero byte inside `r`. False when it holds none.
bool contentOf(const Image& field, const Rect& r, Rect& content)
{
    int32_t first = r.top;
    while (first <= r.bottom && !rowHasIntensity(field, first, r.left, r.right))
        ++first;
    if (first > r.bottom)
        return false;
    int32_t last = r.bottom;
    while (!rowHasIntensity(field, last, r.left, r.right))
        --last;
    int32_t firstColumn = r.left;
    while (!columnHasIntensity(field, firstColumn, first, last))
        ++firstColumn;
    int32_t lastColumn = r.right;
    while (!columnHasIntensity(field, lastColumn, first, last))
        --lastColumn;
    content = {firstColumn, first, lastColumn, last};
    return true;
}

// The rectangle cut down to its non-zero bytes and grown by 2 on every side within the field:
// rows first, then columns within the new rows. False when it holds nothing.
bool shrinkToContent(const Image& field, Rect& r)
{
    Rect content;
    if (!contentOf(field, r, content))
        return false;
    r.top = std::max(content.top - 2, 0);
    r.bottom = std::min(content.bottom + 2, field.height - 1);
    int32_t firstColumn = r.left;
    while (!columnHasIntensity(field, firstColumn, r.top, r.bottom))
        ++firstColumn;
    int32_t lastColumn = r.right;
    while (!columnHasIntensity(field, lastColumn, r.top, r.bottom))
        --lastColumn;
    r.left = std::max(firstColumn - 2, 0);
    r.right = std::min(lastColumn + 2, field.width - 1);
    return true;
}

// The first column from `c` on whose activity byte is set, or `columns` when none is: most
// tiles are idle most of the time, so they are passed over 8 at a time.
int32_t nextActiveTile(const uint8_t* row, int32_t c, int32_t columns)
{
    for (; c + 8 <= columns; c += 8)
    {
        uint64_t word;
        std::memcpy(&word, row + c, 8);
        if (word)
            break;
    }
    while (c < columns && !row[c])
        ++c;
    return c;
}

// Whether any tile is active: a quiet field, the usual case, then costs one sweep of the image
// a word at a time. The bytes past the last column start zero and are never written.
bool anyTileActive(const Image& activity)
{
    const size_t size = size_t(activity.pitch) * size_t(activity.height);
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, activity.pixels + i, 8);
        any |= word;
    }
    for (; i < size; ++i)
        any |= activity.pixels[i];
    return any != 0;
}

} // namespace

int64_t blurPlasmaRect(int32_t kernelMode, uint8_t* pixels, int32_t pitch, const Rect& area)
{
    const int32_t x1 = area.left, y1 = area.top, x2 = area.right, y2 = area.bottom;
    switch (kernelMode)
    {
    case 1:
        return blurRows<1>(pixels, pitch, x1, y1, x2, y2);
    case 2:
        return blurRows<2>(pixels, pitch, x1, y1, x2, y2);
    case 3:
        return blurRows<3>(pixels, pitch, x1, y1, x2, y2);
    case 4:
        return blurRows<4>(pixels, pitch, x1, y1, x2, y2);
    case 5:
        return blurRows<5>(pixels, pitch, x1, y1, x2, y2);
    default:
        return 0;
    }
}

void PlasmaLayer::Construct()
{
    intensity.Init();
    mode = 0;
    tileColumns = tileRows = tileWidth = tileHeight = 0;
    tileActivity.Init();
    tileCount = tileTableBytes = 0;
    tiles.clear();
    emptyList(dirtyRects);
    emptyList(processedRects);
    emptyList(stepCallbacks);
    emptyList(afterStepCallbacks);
    emptyList(drawCallbacks);
    stepInterval = accumulator = 0.0;
    blurPasses = 0;
    kernelMode = 0;
}

void PlasmaLayer::Destroy()
{
    intensity.Destroy();
    tileActivity.Destroy();
    Construct();
}

void PlasmaLayer::Setup(int32_t width, int32_t height, double stepsPerSecond, int32_t newKernelMode)
{
    Destroy();
    intensity.Create(nullptr, clampToInt32(int64_t(width) + 2), clampToInt32(int64_t(height) + 2));
    blurPasses = 1;
    kernelMode = newKernelMode;
    // A rate of 0 runs no steps, as the infinite interval it stands for does.
    stepInterval = stepsPerSecond != 0.0 ? (1000.0 / stepsPerSecond) / 1000.0
                                         : std::numeric_limits<double>::infinity();
    accumulator = 0.0;
}

void PlasmaLayer::BuildTiles(int32_t newTileWidth, int32_t newTileHeight)
{
    tiles.clear();
    tileActivity.Destroy();
    tileColumns = tileRows = tileCount = tileTableBytes = 0;
    tileWidth = newTileWidth;
    tileHeight = newTileHeight;
    if (newTileWidth < 1 || newTileHeight < 1)
    {
        logMessage("PlasmaLayer: no tiles of %dx%d pixels\n", newTileWidth, newTileHeight);
        return;
    }
    if (!intensity.pixels)
        return;
    tileColumns = (intensity.width + tileWidth - 1) / tileWidth;
    tileRows = (intensity.height + tileHeight - 1) / tileHeight;
    tileActivity.Create(nullptr, tileColumns, tileRows);
    if (!tileActivity.pixels)
    {
        tileColumns = tileRows = 0;
        return;
    }
    tileCount = tileColumns * tileRows;
    tileTableBytes = tileCount * 16;
    tiles.resize(size_t(tileCount));
    const Rect inner{1, 1, intensity.width - 2, intensity.height - 2};
    for (int32_t r = 0; r < tileRows; ++r)
        for (int32_t c = 0; c < tileColumns; ++c)
        {
            const Rect whole{c * tileWidth, r * tileHeight,
                             clampToInt32(int64_t(c) * tileWidth + tileWidth - 1),
                             clampToInt32(int64_t(r) * tileHeight + tileHeight - 1)};
            tiles[size_t(r) * tileColumns + c] = intersectRects(whole, inner);
        }
}

namespace {

// The stamped area grown by one pixel, in intensity coordinates, when any of it touches the field.
void recordStamp(PlasmaLayer& layer, const Image& image, int32_t x, int32_t y)
{
    const int64_t left = int64_t(x) + image.xOffset - image.hotspotX;
    const int64_t top = int64_t(y) + image.yOffset - image.hotspotY;
    const int64_t right = left + image.width + 1;
    const int64_t bottom = top + image.height + 1;
    if (left < layer.intensity.width && right >= 0 && top < layer.intensity.height && bottom >= 0)
        appendRect(
            layer.dirtyRects,
            {clampToInt32(left), clampToInt32(top), clampToInt32(right), clampToInt32(bottom)},
            kListAppendFailedExit);
}

Rect innerArea(const Image& field)
{
    return {1, 1, field.width - 2, field.height - 2};
}

} // namespace

void PlasmaLayer::StampCopy(const Image& image, int32_t x, int32_t y)
{
    if (!intensity.pixels)
        return;
    image.BlitClipped(intensity.pixels, intensity.pitch, clampToInt32(int64_t(x) + 1),
                      clampToInt32(int64_t(y) + 1), innerArea(intensity), &intensity.format);
    recordStamp(*this, image, x, y);
}

void PlasmaLayer::StampTransparent(const Image& image, int32_t x, int32_t y)
{
    if (!intensity.pixels)
        return;
    image.BlitMaskedClipped(intensity.pixels, intensity.pitch, clampToInt32(int64_t(x) + 1),
                            clampToInt32(int64_t(y) + 1), innerArea(intensity), &intensity.format);
    recordStamp(*this, image, x, y);
}

void PlasmaLayer::StampSilhouette(const Image& image, int32_t x, int32_t y, uint8_t value)
{
    if (!intensity.pixels)
        return;
    image.FillMaskClipped(intensity.pixels, intensity.pitch, clampToInt32(int64_t(x) + 1),
                          clampToInt32(int64_t(y) + 1), innerArea(intensity), value,
                          &intensity.format);
    recordStamp(*this, image, x, y);
}

void PlasmaLayer::Update(double dt)
{
    accumulator += dt;
    // A rate that is no positive number, or a time without end, would never leave the loop.
    if (!std::isfinite(accumulator))
        accumulator = 0.0;
    if (!(stepInterval > 0.0))
        return;
    bool stepped = false;
    while (accumulator > stepInterval)
    {
        accumulator -= stepInterval;
        for (const ListNode<PlasmaStepCallback>* node = stepCallbacks.head; node; node = node->next)
            if (node->element)
                node->element();
        if (mode == kPlasmaRectangleMode)
            BlurDirtyRects();
        else if (mode == kPlasmaTileMode)
            BlurActiveTiles();
        stepped = true;
    }
    if (stepped)
        for (const ListNode<PlasmaStepCallback>* node = afterStepCallbacks.head; node;
             node = node->next)
            if (node->element)
                node->element();
}

void PlasmaLayer::BlurActiveTiles()
{
    uint8_t* activity = tileActivity.pixels;
    if (!activity || !intensity.pixels || tiles.empty())
    {
        emptyList(dirtyRects);
        return;
    }
    const int32_t activityPitch = tileActivity.pitch;
    auto active = [&](int32_t c, int32_t r) -> uint8_t&
    { return activity[int64_t(r) * activityPitch + c]; };

    for (const ListNode<Rect>* node = dirtyRects.head; node; node = node->next)
    {
        const Rect& d = node->element;
        const int32_t tx1 = d.left / tileWidth, tx2 = d.right / tileWidth;
        const int32_t ty1 = d.top / tileHeight, ty2 = d.bottom / tileHeight;
        if (tx1 < tileColumns && tx2 >= 0 && ty1 < tileRows && ty2 >= 0)
            fillRect8(activity, activityPitch, std::max(tx1, 0), std::max(ty1, 0),
                      std::min(tx2, tileColumns - 1), std::min(ty2, tileRows - 1), 1);
    }
    emptyList(dirtyRects);
    if (!anyTileActive(tileActivity))
        return;

    // Glow reaching a tile's edge switches its idle neighbour on. The last row and column are
    // left to the stamps: the bounds stop one tile short of them. A tile switched on to the right
    // is found by the scan that resumes after the current one.
    for (int32_t r = 0; r < tileRows; ++r)
        for (int32_t c = 0;; ++c)
        {
            c = nextActiveTile(&active(0, r), c, tileColumns);
            if (c == tileColumns)
                break;
            const Rect& t = tiles[size_t(r) * tileColumns + c];
            if (r > 0 && !active(c, r - 1) && rowHasIntensity(intensity, t.top, t.left, t.right))
                active(c, r - 1) = 1;
            if (r < tileRows - 2 && !active(c, r + 1) &&
                rowHasIntensity(intensity, t.bottom, t.left, t.right))
                active(c, r + 1) = 1;
            if (c > 0 && !active(c - 1, r) &&
                columnHasIntensity(intensity, t.left, t.top, t.bottom))
                active(c - 1, r) = 1;
            if (c < tileColumns - 2 && !active(c + 1, r) &&
                columnHasIntensity(intensity, t.right, t.top, t.bottom))
                active(c + 1, r) = 1;
        }

    for (int32_t pass = 0; pass < blurPasses; ++pass)
        for (int32_t r = 0; r < tileRows; ++r)
            for (int32_t c = 0;; ++c)
            {
                c = nextActiveTile(&active(0, r), c, tileColumns);
                if (c == tileColumns)
                    break;
                uint8_t& on = active(c, r);
                const Rect& t = tiles[size_t(r) * tileColumns + c];
                if (isEmptyRect(t) ||
                    blurPlasmaRect(kernelMode, intensity.pixels, intensity.pitch, t) == 0)
                    on = 0;
            }
}

void PlasmaLayer::BlurDirtyRects()
{
    if (!intensity.pixels)
    {
        emptyList(dirtyRects);
        return;
    }
    const Rect inner = innerArea(intensity);
    mergeOverlapping(dirtyRects);

    // Kept inside the border, with a line of 0 along each side that reached it, so that
    // nothing gathers at the field's edge.
    for (ListNode<Rect>* node = dirtyRects.head; node;)
    {
        ListNode<Rect>* next = node->next;
        const Rect d = node->element;
        const Rect c = intersectRects(d, inner);
        if (isEmptyRect(c))
        {
            removeNode(dirtyRects, node);
            node = next;
            continue;
        }
        uint8_t* p = intensity.pixels;
        const int32_t pitch = intensity.pitch;
        if (d.left <= inner.left)
            drawLine8(p, pitch, c.left, c.top, c.left, c.bottom, 0);
        if (d.right >= inner.right)
            drawLine8(p, pitch, c.right, c.top, c.right, c.bottom, 0);
        if (d.top <= inner.top)
            drawLine8(p, pitch, c.left, c.top, c.right, c.top, 0);
        if (d.bottom >= inner.bottom)
            drawLine8(p, pitch, c.left, c.bottom, c.right, c.bottom, 0);
        node->element = c;
        node = next;
    }

    for (int32_t pass = 0; pass < blurPasses; ++pass)
        for (const ListNode<Rect>* node = dirtyRects.head; node; node = node->next)
        {
            const Rect& d = node->element;
            blurPlasmaRect(kernelMode, intensity.pixels, intensity.pitch,
                           {d.left, d.top, d.right - 1, d.bottom - 1});
        }

    emptyList(processedRects);
    for (const ListNode<Rect>* node = dirtyRects.head; node; node = node->next)
        appendRect(processedRects, node->element, kListAppendFailedExit);

    // Each rectangle follows its glow, and splits where an empty row or column crosses it with
    // glow on both sides: cut just past the glow, its last line (which the blur leaves alone)
    // would keep that glow for ever. A piece split off is shrunk in the same pass but split
    // only in the next step: its margin can reach back over the line it was cut at, and
    // cutting it there again would never end.
    ListNode<Rect>* firstSplit = nullptr;
    bool splitOff = false;
    for (ListNode<Rect>* node = dirtyRects.head; node;)
    {
        ListNode<Rect>* next = node->next;
        if (node == firstSplit)
            splitOff = true;
        Rect& r = node->element;
        if (!shrinkToContent(intensity, r))
        {
            removeNode(dirtyRects, node);
            node = next;
            continue;
        }
        auto splitAt = [&](const Rect& piece)
        {
            appendRect(dirtyRects, piece, kPlasmaSplitFailedExit);
            if (!firstSplit)
                firstSplit = dirtyRects.tail;
            if (!next)
                next = dirtyRects.tail;
        };
        Rect content;
        if (!splitOff && contentOf(intensity, r, content))
        {
            const int32_t quarter = (r.bottom - r.top + 1) / 4;
            const int32_t last = std::min(r.bottom - quarter, content.bottom - 1);
            for (int32_t y = std::max(r.top + quarter, content.top + 1); y <= last; ++y)
                if (!rowHasIntensity(intensity, y, r.left, r.right))
                {
                    splitAt({r.left, y, r.right, r.bottom});
                    r.bottom = y - 1;
                    break;
                }
        }
        if (!splitOff && contentOf(intensity, r, content))
        {
            const int32_t quarter = (r.right - r.left + 1) / 4;
            const int32_t last = std::min(r.right - quarter, content.right - 1);
            for (int32_t x = std::max(r.left + quarter, content.left + 1); x <= last; ++x)
                if (!columnHasIntensity(intensity, x, r.top, r.bottom))
                {
                    splitAt({x, r.top, r.right, r.bottom});
                    r.right = x - 1;
                    break;
                }
        }
        node = next;
    }
    mergeOverlapping(dirtyRects);
}

void PlasmaLayer::DrawActiveTiles()
{
    if (!tileActivity.pixels)
        return;
    for (int32_t r = 0; r < tileRows; ++r)
        for (int32_t c = 0; c < tileColumns; ++c)
        {
            if (!tileActivity.pixels[int64_t(r) * tileActivity.pitch + c])
                continue;
            const Rect& t = tiles[size_t(r) * tileColumns + c];
            for (const ListNode<PlasmaDrawCallback>* node = drawCallbacks.head; node;
                 node = node->next)
                if (node->element)
                    node->element(intensity.pixels, intensity.pitch, t.left - 1, t.top - 1,
                                  t.right - t.left + 1, t.bottom - t.top + 1);
        }
}

void PlasmaLayer::DrawDirtyRects()
{
    for (const ListNode<Rect>* rect = processedRects.head; rect; rect = rect->next)
    {
        const Rect& r = rect->element;
        for (const ListNode<PlasmaDrawCallback>* node = drawCallbacks.head; node; node = node->next)
            if (node->element)
                node->element(intensity.pixels, intensity.pitch, r.left, r.top,
                              r.right - r.left + 1, r.bottom - r.top + 1);
    }
}
