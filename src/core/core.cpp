/*
 * Runs the game from start to end. startGame loads what the game needs while the loading screen
 * stands, then captures that screen for the wipe into the first scene. runGameFrame measures the
 * time since the last full frame, switches scenes, steps the wipe or the scene, and presents the
 * result. The frame time globals are shared with the transition code, which resets them after slow
 * work. terminateGame does its work once per start, and gameTerminated then keeps further frames
 * from running.
 */
#include "src/core/core.h"

#include "engine/effectsetup.h"
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/rasterkernels.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/os/clock.h"
#include "platform/os/keys.h"
#include "platform/paths.h"
#include "platform/pixelformat.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "src/core/displayhooks.h"
#include "src/core/gamelog.h"
#include "src/core/scenes.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/highscores.h"
#include "src/settings/players.h"

int quitRequested = 0;
uint32_t lastFrameMs = 0;
int frameTimeMs = 0;
int previousFrameTimeMs = kMinFrameMs;
double stepAccumulator = 0.0;
int firstSceneEntered = 0;
int frameRateOverlay = 0;
int fpsTimeSum = 0;
int fpsFrameSum = 0;
int fpsValue = 0;

namespace {

constexpr int kKeyT = 84;

// Both callers (the quit flag and the window's destruction) may come; only the first ends the
// game, and no frame runs after it.
bool gameTerminated = false;

void toggleOverlayOnCtrlT()
{
    // State 1 is a press not yet acted on. Writing 2 marks it as used, so the next frame does not
    // flip the overlay back.
    if (inputState.keyStates[os::kVkControl] == 0 || inputState.keyStates[kKeyT] != 1)
        return;
    inputState.keyStates[kKeyT] = 2;
    frameRateOverlay ^= 1;
}

void showFrameRateOverlay()
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    // smallFont is shared with other drawing code, so its style, target and clipping are set
    // afresh. The clip edges are inclusive: 799 and 599 are the last column and row.
    smallFont.ResetStyle();
    smallFont.SetTarget(lock.pixels, lock.pitch, currentPixelFormat, lock.width, lock.height);
    smallFont.clipEnabled = 1;
    smallFont.clipX1 = 0;
    smallFont.clipY1 = 0;
    smallFont.clipX2 = 799;
    smallFont.clipY2 = 599;
    smallFont.alignment = kAlignCentre;
    smallFont.colourCodesOn = 0;
    drawFrameRateOverlay();
    bbuf.Unlock();
}

} // namespace

void startGame()
{
    gameTerminated = false;
    // Read before the first log line, because logGame looks at gameConfig.logTxt. The file is read
    // again further down, after resetGameConfig.
    loadGameConfig();
    logGame("SG start game\n");
    shellState.runAppInBackground = 1;
    if (cpConfig.bdgLog == 1)
        logMessage("CP runAppInBackground=%d [%d]\n", shellState.runAppInBackground,
                   logTimestamp());
    shellState.appInactive = 0;
    currentPixelFormat = &screenPixelFormat;
    logGame("SG BPP=%d\n", currentPixelFormat->bitsPerPixel);
    createFrameImages();
    showLoadingScreen(currentPixelFormat);
    // Counted from the moment the loading screen is up, so the loading below uses up part of the
    // wait.
    loadingDeadline = elapsedMs() + kLoadingScreenMs;
    buildTrigTables();
    seedRandom(os::monotonicMs());
    installDisplayHooks();
    loadArtBanks();
    logGame("SG art files loaded\n");
    buildArtSpanLists();
    logGame("SG art files RLE encoded\n");
    bindFonts();
    logGame("SG fonts are setup\n");
    loadScreenPalette();
    logGame("SG 256 color palette found\n");
    loadWeapons();
    logGame("SG weapon config files loaded\n");
    loadHighScores();
    logGame("SG highscores loaded\n");
    resetGameSettings(catalogueSettingsWeapons());
    loadGameSettings(userFilePath("local.cfg"), catalogueSettingsWeapons());
    resetGameConfig();
    loadGameConfig();
    logGame("SG config & settings files loaded\n");
    resetPlayers();
    logGame("SG player lists setup\n");
    // The terrain's mask comes with the match; until then the masked pools hide nothing.
    setUpParticleEffects(nullptr, gameConfig.logTxt);
    loadCommonGfx();
    logGame("SG common gfx init\n");
    waitForLoadingDeadline();
    createTransitionBuffers();
    // The back buffer must still hold the loading screen here, since the wipe's old picture is
    // copied from it.
    captureFirstScreen();
    // The clock starts only now, so the time spent on loading does not count towards the first
    // frame.
    lastFrameMs = elapsedMs();
    stepAccumulator = 0.0;
    frameTimeMs = 0;
}

void runGameFrame()
{
    if (gameTerminated)
        return;
    const uint32_t now = elapsedMs();
    // Readings wrap; a difference that reads as negative means the clock went back.
    frameTimeMs = int32_t(now - lastFrameMs);
    if (frameTimeMs < 0)
    {
        lastFrameMs = now;
        return;
    }
    // lastFrameMs stays untouched, so short waits add up: calls 2 ms and 5 ms after the last frame
    // give one frame of 5 ms.
    if (frameTimeMs < kMinFrameMs)
        return;
    // After a frame of 16 ms, a stall of 1500 ms also counts as 16, so the wipe has no burst of
    // steps to catch up on.
    if (frameTimeMs > kMaxFrameMs)
        frameTimeMs = previousFrameTimeMs;
    lastFrameMs = elapsedMs();
    previousFrameTimeMs = frameTimeMs;

    if (changeScene())
    {
        // Initializing a scene may take long, so its time is dropped before the wipe or the scene
        // uses frameTimeMs.
        lastFrameMs = elapsedMs();
        frameTimeMs = 0;
        resetInput();
        firstSceneEntered = 1;
    }
    stepSceneTransition();
    if (!transitionRunning)
    {
        // The row is fetched once, so update and draw belong to the same scene even when update
        // writes requestedScene.
        updatingScene = requestedScene;
        const SceneEntry* scene = sceneEntry(updatingScene);
        if (scene && scene->update)
            scene->update();
        if (scene && scene->draw)
            scene->draw();
        else
            flushFrameToBackBuffer();
    }
    toggleOverlayOnCtrlT();
    // Drawn after the scene so that it lies on top, and before presentFrame so that it shows in
    // the same frame.
    if (frameRateOverlay)
        showFrameRateOverlay();
    presentFrame();

    if (quitRequested)
        terminateGame();
}

int msUntilNextFrame()
{
    // The difference is signed, as in runGameFrame: 1 ms after the last frame the wait is 3, and a
    // clock that went back gives 0.
    const int32_t sinceLast = int32_t(elapsedMs() - lastFrameMs);
    if (gameTerminated || sinceLast < 0 || sinceLast >= kMinFrameMs)
        return 0;
    return kMinFrameMs - sinceLast;
}

void drawFrameRateOverlay()
{
    fpsTimeSum += frameTimeMs;
    // Each frame adds 1000, so the quotient is frames per second: 32 frames of 16 ms give 32000 /
    // 512 = 62. Dividing only above 500 ms also rules out a zero divisor.
    fpsFrameSum += 1000;
    if (fpsTimeSum > 500)
    {
        fpsValue = fpsFrameSum / fpsTimeSum;
        fpsTimeSum = 0;
        fpsFrameSum = 0;
    }
    // The first draw serves to measure the text. The black box then covers it, one pixel wider on
    // each side, and the second draw puts the number on top.
    const Rect drawn = smallFont.DrawTextf(11, 2, "%d", fpsValue);
    if (drawn.left > drawn.right)
        return; // no glyphs: nothing to frame
    const Rect grown{drawn.left - 1, drawn.top - 1, drawn.right + 1, drawn.bottom + 1};
    fillRectClipped(*currentPixelFormat, smallFont.targetPixels, smallFont.targetPitch, ScreenRect,
                    grown.left, grown.top, grown.right, grown.bottom, 0, 0, 0);
    smallFont.DrawTextf(11, 2, "%d", fpsValue);
    addDirtyCorners(grown, ScreenRect, screenGrid);
}

void createFrameImages()
{
    const PixelFormat& format = *currentPixelFormat;
    frameImage.Create(&format, shellState.gameWidth, shellState.gameHeight);
    backgroundImage.Create(&format, shellState.gameWidth, shellState.gameHeight);
    frameBounds = imageBounds(frameImage);
    shapeScreenGrid();
    addDirtyScreen();
}

void installDisplayHooks()
{
    shellState.reformatHook = reformatGraphics;
    shellState.redrawHook = redrawGraphics;
}

bool flushFrameToBackBuffer()
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return false;
    flushDirtyRects(lock.pixels, lock.pitch);
    bbuf.Unlock();
    return true;
}

void presentFrame()
{
    if (shellState.displayMode == 2)
        bbuf.Present((shellState.stretchFlag ? kPresentStretch : 0) + kPresentReported, 0);
}

void terminateGame()
{
    if (gameTerminated)
        return;
    gameTerminated = true;
    logGame("terminate game\n");
    // The buffers go first and the scene ends before the weapons and common graphics are released,
    // so its terminate step can still use those.
    freeTransitionBuffers();
    terminateCurrentScene();
    unloadWeapons();
    logGame("terminate config lists\n");
    killCommonGfx();
    logGame("kill common gfx\n");
    stopAllSounds();
    logGame("stop sounds\n");
}
