// The match's control panel: the twelve controls behind the hot spots, keys and wheel, the
// three mouse drags, and the read-outs (names and scores, angle, power and its bar, weapon,
// moves left, the volley title and the current player's name underline).
#pragma once
#include "platform/input.h"
#include "platform/pixelformat.h"

#include <cstdint>

struct Font;

extern MousePos dragAnchor;
extern int angleDragHeld;
extern int powerDragHeld;
extern int weaponDragHeld;
extern int32_t weaponDragOffset; // 0 or negative
extern int32_t lastDraggedSlot;
// Black to white and back over the 256 entries; turned 220 entries a second.
extern PaletteBlock nameUnderlineRamp;
extern PixelFormat nameUnderlineFormat; // what nameUnderlineRamp was last converted for
extern int nameUnderlineOn;
extern double nameUnderlineClock;

// The controls, bound to the panel's hot spots and keys by the match.
void moveTankLeft();
void moveTankRight();
void turnAngleLeft();
void startAngleDrag();
void turnAngleRight();
void startWeaponDrag();
void previousWeapon();
void nextWeapon();
void startPowerDrag();
void lowerPower();
void raisePower();

// The number of weapons the current player chooses among.
int32_t currentChoiceCount();

// The wheel over the panel: a positive count is up. Acts on the first area under the mouse.
void applyMouseWheel(int32_t wheelCount);
// The drag of the current phase, once a frame.
void runDrag();
// Ends the running drag as a release does, without a click; Escape calls it.
void endDrag();

// Read-outs; each erases its old text where it has an erase step.
void drawAngleReadout();
void drawPowerReadout();
void drawPowerBar(int withDragLine);
void drawWeaponReadout();
void drawMovesReadout();
void drawPlayerName(int player);
void drawPlayerScore(int player);
void erasePlayerScore(int player);
// Every read-out of a new turn: angle, power, the bar without its drag line, weapon, moves.
void redrawTurnReadouts();

void buildNameUnderlineRamp();
void cycleNameUnderlineRamp();
// Into the locked back buffer, rectangles reported.
void drawNameUnderline(uint8_t* pixels, int32_t pitch);
void drawVolleyTitle(uint8_t* pixels, int32_t pitch);
void drawDragFeedback(uint8_t* pixels, int32_t pitch);
// Text centred on x at y into the locked buffer as it stands (no colour codes), through
// `palette` (null: the glyphs' own colours), clipped to the screen and reported.
void drawOverlayText(Font& font, uint8_t* pixels, int32_t pitch, const char* text, int32_t centreX,
                     int32_t y, PaletteBlock* palette);
// Draws `text` centred on x at y through the name-underline ramp (the tie text).
void drawRampText(uint8_t* pixels, int32_t pitch, const char* text, int32_t centreX, int32_t y);
