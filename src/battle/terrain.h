// The battlefield: a colour image of the landscape and, pixel for pixel, the dirt mask that every
// part and both tanks collide with. A new field is generated for every match from the synchronised
// generator, so both computers of a network game build the same mask and column table.
#pragma once
#include "engine/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Mask bytes: 0 is air, anything else dirt. The generator and explosions lay 128; bit 0x40 marks
// rubber dirt and bit 0x20 glue dirt.
constexpr uint8_t kGeneratedDirt = 128;
constexpr uint8_t kRubberBit = 0x40;
constexpr uint8_t kGlueBit = 0x20;

constexpr int32_t kFieldWidth = 800;
constexpr int32_t kFieldHeight = 450;

// One per pixel column; the names are those of the column's sync-log form.
struct TerrainColumn
{
    int32_t Active;
    int32_t y; // the surface row after generation; the upper edge of a fall once one was marked
    int32_t top;
    int32_t bottom;
    int32_t redraw;
    int32_t drawTop;
    int32_t drawBottom;
};

// One stratum of the painting: tiled rock art tinted by its ramp, darkened with depth.
struct RockLayer
{
    char artName[50];
    uint8_t rampColour[3];
    uint8_t shadeColour[3];
    double shadeStart;
    double shadeEnd;
    double thickness;           // how far below this layer the next one lies
    std::vector<int32_t> depth; // the first row of the layer in each column
};

class Terrain
{
public:
    Image m_image;
    Image m_dirtMask; // the mask of m_image at (0, 0)
    int32_t m_width;
    int32_t m_height;
    int32_t m_clip[4]; // x1, y1, x2, y2 of the valid pixels
    std::vector<TerrainColumn> m_columns;
    int32_t m_minHeight;
    double m_roughness;
    std::vector<RockLayer> m_rockLayers; // only during generation

    Terrain() { Clear(); }
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // A new field from the terrain-type setting and the synchronised generator.
    void Generate();
    void DestroyImages();
    // Forgets everything without freeing: width and height -1.
    void Clear();

    bool HasField() const
    {
        return m_width > 0 && m_height > 0 && !m_columns.empty() && m_dirtMask.pixels;
    }
    // The mask byte at the nearest pixel of the field to (x, y). Inline: flying parts and the
    // computer player's trial shots test it every step.
    uint8_t ClampedMask(int32_t x, int32_t y) const
    {
        return FieldMask(std::clamp(x, 0, m_width - 1), std::clamp(y, 0, m_height - 1));
    }
    // The mask byte of a pixel the caller knows lies in the field.
    uint8_t FieldMask(int32_t x, int32_t y) const
    {
        return m_dirtMask.pixels[size_t(y) * size_t(m_dirtMask.pitch) + size_t(x)];
    }
};

extern Terrain terrain;

// Paints the strata into `target`: each pixel takes the last layer with art that reached its row,
// tiled so that art pixel (x mod width, y mod height) lands on (x, y) and tinted by a ramp from
// black to the layer's ramp colour; then each layer's rows down to the next layer's depth are
// darkened by their row. `art[i]` is layer i's 8-bit picture; a layer without one is skipped.
void paintRockLayers(Image& target, const std::vector<RockLayer>& layers,
                     const std::vector<const Image*>& art);
// The darkening of row y of a field `height` rows deep for a layer: 0 at the top.
int32_t rockShadeAlpha(const RockLayer& layer, int32_t y, int32_t height);
// The depths of `next` from `layer` and its thickness: a disc rolled under the layer.
void computeLayerDepth(const RockLayer& layer, RockLayer& next, int32_t width, int32_t height);
