/*
 * Brings the game up, runs it frame by frame and answers display changes. startGame must come
 * first: it loads the settings, creates the frame images and art and starts the frame clock. Each
 * call of runGameFrame then measures the time passed, returns early if too little has gone by, and
 * otherwise copies the changed areas to the back buffer and presents them. The shell reaches the
 * reformat and redraw functions through the hooks set at start.
 */
#include "src/core.h"

#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/bbuf.h"
#include "platform/cpconfig.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/settings/gameconfig.h"
#include "src/settings/highscores.h"
#include "src/startup.h"

int quitRequested = 0;
uint32_t lastFrameMs = 0;
int frameTimeMs = 0;
int previousFrameTimeMs = kMinFrameMs;
double stepAccumulator = 0.0;
int firstSceneEntered = 0;

void startGame()
{
    loadGameConfig();
    if (gameConfig.logTxt == 1)
        logMessage("SG start game\n");
    shellState.runAppInBackground = 1;
    if (cpConfig.bdgLog == 1)
        logMessage("CP runAppInBackground=%d [%d]\n", shellState.runAppInBackground,
                   logTimestamp());
    shellState.appInactive = 0;
    // createFrameImages dereferences this pointer, so it has to be set first.
    currentPixelFormat = &screenPixelFormat;
    createFrameImages();
    showLoadingScreen(currentPixelFormat);
    // The deadline is fixed before the art loads, so loading time counts towards it and the later
    // wait covers only what is left.
    loadingDeadline = elapsedMs() + kLoadingScreenMs;
    buildTrigTables();
    installDisplayHooks();
    loadArtBanks();
    bindFonts();
    loadScreenPalette();
    loadHighScores();
    if (gameConfig.logTxt == 1)
        logMessage("SG highscores loaded\n");
    waitForLoadingDeadline();
    // Restarted after the wait, so that loading does not count as part of the first frame.
    lastFrameMs = elapsedMs();
    stepAccumulator = 0.0;
    frameTimeMs = 0;
}

void runGameFrame()
{
    const uint32_t now = elapsedMs();
    // Readings wrap; a difference that reads as negative means the clock went back.
    frameTimeMs = int32_t(now - lastFrameMs);
    if (frameTimeMs < 0)
    {
        lastFrameMs = now;
        return;
    }
    // lastFrameMs stays as it is, so short intervals add up over several calls until a frame is
    // due.
    if (frameTimeMs < kMinFrameMs)
        return;
    // After a long stall the previous frame's length is used, so the pause does not enter the
    // frame time.
    if (frameTimeMs > kMaxFrameMs)
        frameTimeMs = previousFrameTimeMs;
    lastFrameMs = elapsedMs();
    previousFrameTimeMs = frameTimeMs;

    flushFrameToBackBuffer();
    presentFrame();

    if (quitRequested)
        terminateGame();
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

void reformatGraphics(const PixelFormat* format)
{
    if (!format)
        return;
    // The format is copied into screenPixelFormat, so the caller's object need not outlive the
    // call; the address test skips copying it onto itself.
    if (format != &screenPixelFormat)
        screenPixelFormat = *format;
    currentPixelFormat = &screenPixelFormat;
    reformatArt(screenPixelFormat);
}

void redrawGraphics()
{
    addDirtyScreen();
}

bool flushFrameToBackBuffer()
{
    LockInfo lock;
    // Without a lock no dirty area is flushed; runGameFrame does not look at the result and
    // presents anyway.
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
    // Scenes, weapons and shared graphics each add their release here as they arrive.
    stopAllSounds();
}
