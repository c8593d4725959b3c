// The scene table: every screen of the program is a scene with up to six entry points and a
// reformat step, switched at the start of a frame when a screen writes requestedScene.
#pragma once
#include "platform/pixelformat.h"

enum SceneId
{
    SCENE_TRAILER = 1,
    SCENE_TITLE = 2,
    SCENE_MENU = 3,
    SCENE_OPTIONS = 4,
    SCENE_SHOP = 5,
    SCENE_GAME = 6,
    SCENE_LOBBY = 7,
    SCENE_CREATE = 8,
    SCENE_CHAT = 9,
    SCENE_FIREWALL = 10,
};
constexpr int kFirstScene = SCENE_TRAILER;
constexpr int kLastScene = SCENE_FIREWALL;

enum GameMode
{
    MODE_ONE_PLAYER = 0,
    MODE_TWO_PLAYERS = 1,
    MODE_NETWORK = 2,
    MODE_TARGET_PRACTICE = 3,
};

// A row of the table; a missing entry point is null and the manager only logs for it.
struct SceneEntry
{
    const char* logWord = ""; // opens the scene's " initialize" and " terminate" lines
    void (*initialize)() = nullptr;
    void (*terminate)() = nullptr;
    void (*update)() = nullptr;
    void (*draw)() = nullptr;
    void (*renderBackground)() = nullptr;
    // Runs after a change of the display format, when the scene is the requested one, after the
    // core has rebuilt the common backdrop and palettes (for every scene but the trailer).
    void (*reformat)(const PixelFormat& format) = nullptr;
};

// Rows 1 to 10 by SceneId; each screen fills its own row.
extern SceneEntry sceneTable[kLastScene + 1];

extern int requestedScene; // written by the screens; the switch happens at the next frame
extern int currentScene;   // -1 until the first frame
extern int updatingScene;  // the scene whose update and draw run this frame
extern int gameMode;

// The row of a scene id; null for anything outside 1 to 10 (the start's -1 among them).
const SceneEntry* sceneEntry(int id);

// Whether the row has any entry point.
bool sceneIsBuilt(const SceneEntry& scene);

// The switch of the frame's start: the old scene terminates, then the new one initializes,
// with their log lines. False when the requested scene is already current. A request from a
// scene for a row that is not built logs it and starts the requesting scene over.
bool changeScene();
// The current scene's terminate line and entry point ("default terminate" when none is).
void terminateCurrentScene();
