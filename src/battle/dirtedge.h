// Walking along the edge of the dirt mask, for parts that roll, crawl or bounce on the ground,
// and turning dirt into rubber or glue dirt. Every mask test reads the nearest field pixel, so
// walkers may stand outside the field.
#pragma once
#include <cstdint>

class Terrain;

// Headings: the direction of the last step.
constexpr int32_t kHeadingUp = 0;
constexpr int32_t kHeadingRight = 1;
constexpr int32_t kHeadingDown = 2;
constexpr int32_t kHeadingLeft = 3;

// `steps` single-pixel steps into dirt, turning right first (clockwise) or left first; a walker
// with no dirt around it steps down.
void walkDirtEdgeClockwise(const Terrain& terrain, int32_t& x, int32_t& y, int32_t& heading,
                           int32_t steps);
void walkDirtEdgeAnticlockwise(const Terrain& terrain, int32_t& x, int32_t& y, int32_t& heading,
                               int32_t steps);

// The heading to start the walker of that name with at (trunc(x), trunc(y)).
int32_t initialHeadingClockwise(double x, double y);
int32_t initialHeadingAnticlockwise(double x, double y);

// Moves x one pixel back against vx when the caller sits in a dirt corner whose diagonal
// neighbour behind it is air, so that the walk starts from the surface.
void nudgeOffDirtCorner(double& x, double& y, double vx, double vy);

// The square of side 2 x size - 1 centred on (x, y) becomes rubber or glue dirt (air stays air)
// and is tinted; the first pixel outside the field ends the marking.
void markRubberSquare(int32_t size, int32_t x, int32_t y);
void markGlueSquare(int32_t size, int32_t x, int32_t y);
