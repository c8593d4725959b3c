// The match scene: one game of ten volleys between two tanks, or target practice. Its phase,
// the globals its shots, turns, controls and read-outs share, and the scene's entry points.
#pragma once
#include "engine/button.h"
#include "engine/image.h"
#include "engine/msgbox.h"
#include "platform/input.h"
#include "platform/pixelformat.h"

#include <cstdint>

enum GamePhase
{
    PHASE_AIM = 0,
    PHASE_DRAG_ANGLE = 2,
    PHASE_DRAG_POWER = 3,
    PHASE_TANK_MOVING = 4,
    PHASE_DRAG_WEAPON = 5,
    PHASE_GAME_OVER = 6,
    PHASE_WAIT_REMOTE = 7,
    PHASE_REMOTE_TANK_MOVING = 8,
};

// currentTankIndex lives with the tank list, syncStepCounter with the sync logs.
extern int gamePhase;
extern int shotInProgress;
extern int turnDone;
extern int turnCount; // turns in the current volley
extern int volley;    // 0 to 10
extern int winner;    // 0, 1, or -1 for a tie or none
extern int allWeaponsMode;
extern int firstStateCapture;
extern int matchMouseRestore;
extern MousePos matchMouseStart;
extern Image* crosshairImage;
// The plasma layers' colours in the screen's pixel format.
extern uint32_t fireLayerColour;
extern uint32_t gasLayerColour;
extern uint32_t fogLayerColour;
extern int leavingGame;
extern double leaveFade; // seconds, 0 to 0.5
extern int shownScore[2];
// Sample ids of the four match sounds, -1 when not loaded.
extern int bigPopSound;
extern int popSound;
extern int wooshPopSound;
extern int cannonPopSound;
extern MsgBox endGameBox;
extern Button chatButton; // network games only; hidden in local ones

// The scene's entry points (row 6 of the scene table).
void gameInitialize();
void gameTerminate();
void gameUpdate();
void gameDraw();
void gameRenderBackground();
void gameReformat(const PixelFormat& format);
// Puts the twelve controls (fireShot among them) into the hot spots' operation table.
void bindMatchControls();
// Clears every running part of a shot: before each shot and at match start.
void resetShotParts();

// The frame's drawing after the flush, in order, everything into the locked back buffer. Tests
// swap entries for recorders (and put them back).
struct MatchDrawStep
{
    const char* name;
    void (*draw)(uint8_t* pixels, int32_t pitch);
};
constexpr int kMatchDrawSteps = 26;
extern MatchDrawStep matchDrawOrder[kMatchDrawSteps];
