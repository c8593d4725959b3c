/*
 * Redraws the screen after display changes and runs the wipe from the loading screen into the
 * first scene. Both pictures of the wipe are copied from the back buffer: the old one at the end
 * of start-up, the new one on the first frame that has a scene. stepSceneTransition then advances
 * the sequencer in fixed steps and draws it until the wipe ends, when the scene takes over. The
 * display hooks go through the same drawing path, so a format change in mid-wipe rebuilds both
 * pictures and continues.
 */
#include "src/core/displayhooks.h"

#include "engine/blit.h"
#include "engine/frame.h"
#include "engine/transition.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/gamelog.h"
#include "src/core/scenes.h"
#include "src/core/startup.h"
#include "src/screens/common.h"

Image transitionMask;
Image oldScreenImage;
Image newScreenImage;
int capturePending = 0;
int transitionRunning = 0;

namespace {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

void lockedCopyToBackBuffer(const Image& image)
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    blitCopy(lock.pixels, lock.pitch, *currentPixelFormat, 0, 0, image.pixels, image.pitch, 0, 0,
             image.width, image.height);
    bbuf.Unlock();
}

// The screen image made again in the current format with the transition mask, holding what the
// back buffer shows.
void captureBackBuffer(Image& screen)
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    // Made anew on each capture, so the picture matches the current format and the row copy needs
    // no conversion. The mask is attached again after Create.
    screen.Create(currentPixelFormat, kScreenWidth, kScreenHeight);
    screen.SetMask(&transitionMask, 0, 0);
    blitCopy(screen.pixels, screen.pitch, *currentPixelFormat, 0, 0, lock.pixels, lock.pitch, 0, 0,
             kScreenWidth, kScreenHeight);
    bbuf.Unlock();
}

void reportWholeScreen()
{
    logGame("redraw graphics\n");
    screenGrid.AddRect(0, 0, kScreenWidth, kScreenHeight);
}

} // namespace

void reformatGraphics(const PixelFormat* format)
{
    if (!format)
        return;
    logGame("reformat graphics\n");
    // The caller may pass screenPixelFormat itself, in which case there is nothing to copy.
    if (format != &screenPixelFormat)
        screenPixelFormat = *format;
    currentPixelFormat = &screenPixelFormat;
    // The banks come first, because the loading screen, the backdrop and the scene's own step
    // below build on converted pictures.
    reformatArt(screenPixelFormat);
    if (firstSceneEntered == 0)
    {
        showLoadingScreen(currentPixelFormat);
        redrawAfterRestore(screenPixelFormat);
        return;
    }
    // Every screen but the weapon-pack screen stands on the common backdrop and palettes.
    if (requestedScene != SCENE_TRAILER)
        reformatCommonGfx(screenPixelFormat);
    const SceneEntry* scene = sceneEntry(requestedScene);
    if (scene && scene->reformat)
        scene->reformat(screenPixelFormat);
    // While a wipe runs, the scene must not draw straight to the screen; its picture goes into the
    // wipe's new image instead.
    if (transitionRunning)
        redrawAfterRestore(screenPixelFormat);
    else
        drawScreen();
}

void redrawGraphics()
{
    logGame("redraw graphics\n");
    screenGrid.AddRect(0, 0, kScreenWidth, kScreenHeight);
}

void drawScreen()
{
    logGame("draw screen\n");
    if (!firstSceneEntered)
        return;
    // The background goes into the frame image, the whole frame into the back buffer, and the
    // scene's draw comes last. The copy has released its lock by then, so the draw can take its
    // own.
    renderBackgroundGraphics();
    lockedCopyToBackBuffer(frameImage);
    const SceneEntry* scene = sceneEntry(requestedScene);
    if (scene && scene->draw)
        scene->draw();
}

void renderBackgroundGraphics()
{
    logGame("render background graphics\n");
    if (!firstSceneEntered)
        return;
    const SceneEntry* scene = sceneEntry(requestedScene);
    if (scene && scene->renderBackground)
        scene->renderBackground();
}

void createTransitionBuffers()
{
    capturePending = 0;
    transitionRunning = 0;
    PixelFormat maskFormat;
    maskFormat.Set(8, 0, 0, 0, 0);
    transitionMask.Create(&maskFormat, kScreenWidth, kScreenHeight);
    // Filled row by row, because the pitch may be larger than the width.
    for (int32_t y = 0; y < kScreenHeight; ++y)
        std::fill_n(transitionMask.pixels + size_t(y) * size_t(transitionMask.pitch),
                    size_t(kScreenWidth), uint8_t(255));
    for (Image* screen : {&oldScreenImage, &newScreenImage})
    {
        screen->Create(currentPixelFormat, kScreenWidth, kScreenHeight);
        screen->SetMask(&transitionMask, 0, 0);
    }
    TransitionSequencer& wipe = transitionSequencer;
    wipe.Reset();
    // The slides are given by address, and later captures refill these same two objects, so the
    // slide list need not be built again.
    wipe.AddSlide(&oldScreenImage, 0, 0.0);
    wipe.AddSlide(&newScreenImage, 4, -1.0);
    wipe.fadeLines = 0;
    wipe.fadeEndOpacity = 0;
    wipe.gap = 0;
    wipe.bandLines = 0;
    wipe.bandFadeLines = 0;
    wipe.bandOpacity = 255;
    wipe.bandRed = 35;
    wipe.bandGreen = 35;
    wipe.bandBlue = 35;
    wipe.wipeTime = 1.0;
}

void captureFirstScreen()
{
    captureBackBuffer(oldScreenImage);
    capturePending = 1;
}

void stepSceneTransition()
{
    // Runs once, on the frame that entered the first scene. drawScreen puts that scene into the
    // back buffer for the capture, and then slide 0 brings the loading screen back as the wipe's
    // start.
    if (capturePending && !transitionRunning)
    {
        drawScreen();
        screenGrid.Reset();
        captureBackBuffer(newScreenImage);
        transitionSequencer.ShowSlide(0);
        transitionSequencer.Redraw();
        reportWholeScreen();
        transitionSequencer.StartWipe(1);
        // Drawing and capturing took time that must not count as wipe time, so the first stepping
        // below adds 0.
        lastFrameMs = elapsedMs();
        frameTimeMs = 0;
        transitionRunning = 1;
    }
    capturePending = 0;
    if (!transitionRunning)
        return;
    stepSeconds = 0.004;
    // Whole steps are taken and the rest is carried over: a 10 ms frame gives two steps of 4 ms
    // and leaves 2 ms for the next.
    stepAccumulator += frameTimeMs / 1000.0;
    // The last slide never moves on: one Update past the wipe's end would start it again, so
    // stepping stops at the step where the wipe ends.
    while (stepAccumulator > stepSeconds && transitionSequencer.wiping)
    {
        stepAccumulator -= stepSeconds;
        transitionSequencer.Update();
    }
    presentSceneTransition();
    if (transitionSequencer.wiping)
        return;
    // The frame image gets the scene's background again and the whole screen is reported, so the
    // next flush replaces the wipe's last picture. The scene updates in this same frame, with a
    // frame time of 0.
    transitionRunning = 0;
    renderBackgroundGraphics();
    reportWholeScreen();
    lastFrameMs = elapsedMs();
    frameTimeMs = 0;
}

void presentSceneTransition()
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    flushDirtyRects(lock.pixels, lock.pitch);
    transitionSequencer.Draw(lock.pixels, lock.pitch);
    bbuf.Unlock();
}

void redrawAfterRestore(const PixelFormat& format)
{
    // The loading screen cannot be drawn again by a scene, so its picture is converted. The new
    // picture is simply drawn and captured afresh.
    if (oldScreenImage.pixels)
        oldScreenImage.ConvertTo(format, nullptr);
    drawScreen();
    captureBackBuffer(newScreenImage);
    transitionSequencer.Redraw();
    presentSceneTransition();
}

void freeTransitionBuffers()
{
    capturePending = 1;
    transitionRunning = 0;
    // The slides are dropped before the images they were given, and the mask goes after the two
    // images that use it.
    transitionSequencer.Clear();
    for (Image* image : {&oldScreenImage, &newScreenImage, &transitionMask})
        image->Free();
}
