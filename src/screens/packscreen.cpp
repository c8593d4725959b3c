/*
 * Paints a static page into frameImage on entry, then runs two image buttons over it in 4 ms
 * steps. Packs are installed before the page is painted, so the weapon list can include them. The
 * update turns frame time into steps that read the pointer and may fire a button's callback, while
 * drawing flushes the marked areas into the locked buffer and lays the cursor on top. The
 * callbacks leave by setting requestedScene or quitRequested, so the running frame still finishes
 * with the button list intact.
 */
#include "src/screens/packscreen.h"

#include "engine/effectsetup.h"
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "platform/bbuf.h"
#include "platform/log.h"
#include "platform/os/clock.h"
#include "platform/os/window.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/battle/weaponfiles.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/screens/packinstaller.h"

#include <cstdio>
#include <cstring>

LinkedList<PanelHotspot> packScreenButtons;
MousePos packScreenMouse;
int packScreenHover = 0;

namespace {

constexpr int kStartMouseX = 627;
constexpr int kStartMouseY = 450;
constexpr double kButtonStepSeconds = 0.004;
constexpr int kClickPauseMs = 200;

// Set on entry and cleared by the first update, which puts the pointer at its start position once
// more.
bool firstUpdate = false;
PaletteBlock flatGreyPalette;

const char* const kPageLines[18] = {
    "",
    "",
    "Vardune Plenar",
    "v1.6",
    "Released 3 March 2025",
    "",
    "",
    "Thank you for buying Vardune Plenar!",
    "",
    "Plenar adds new weapons to every battle:",
    "rollers, bouncers, diggers and walls of light.",
    "Expansion packs bring weapons of their own.",
    "Put a pack's install folder in the game folder",
    "and the game installs it when it starts.",
    "Good hunting!  HILLSIDE WORKS",
    "",
    "",
    "",
};

struct ButtonRow
{
    const char* images[3];
    int32_t x, y;
    void (*callback)();
};
const ButtonRow kButtons[] = {
    {{"depot0", "depot1", "depot2"}, 75, 500, openStorePage},
    {{"start0", "start1", "start2"}, 547, 500, continueToTitle},
};

// Hit tests and the drawn cursor both use packScreenMouse, so they agree on one position between
// two reads.
void readPointer()
{
    getMousePos(mousePos);
    packScreenMouse = mousePos;
}

void buildButtons()
{
    // Emptying the list first keeps a second visit to the screen from adding another pair of
    // buttons.
    packScreenButtons.Destroy();
    for (const ButtonRow& row : kButtons)
    {
        packScreenButtons.Append();
        PanelHotspot& button = packScreenButtons.current->element;
        button.complete = 1;
        for (int i = 0; i < 3; ++i)
        {
            button.images[i] = artBank.Find(row.images[i]);
            if (!button.images[i])
            {
                button.complete = 0;
                continue;
            }
            // The position goes into the pictures themselves. The three states of a button get the
            // same offsets, so a change of state does not shift it.
            button.images[i]->xOffset = row.x;
            button.images[i]->yOffset = row.y;
        }
        button.clickCallback = row.callback;
        button.state = BUTTON_NORMAL;
    }
}

// A missing picture leaves its button out rather than drawing through a null image.
void drawButtons()
{
    for (auto* node = packScreenButtons.head; node; node = node->next)
    {
        PanelHotspot& button = node->element;
        if (!button.complete)
            continue;
        button.Draw(frameImage.pixels, frameImage.pitch, 1);
        addDirtyImage(*button.images[0], ScreenRect, screenGrid, button.x, button.y);
    }
}

// Clears the glyph palette, so a caller that wants one has to set it after this call.
void pointFontAtFrame(Font& font)
{
    font.SetTarget(frameImage.pixels, frameImage.pitch, &frameImage.format, frameImage.width,
                   frameImage.height);
    font.clipEnabled = 1;
    font.glyphPalette = nullptr;
}

void clearFrameImage()
{
    const PixelFormat& format = *currentPixelFormat;
    if (!frameImage.pixels || frameImage.width != 800 || frameImage.height != 600 ||
        frameImage.format.bitsPerPixel != format.bitsPerPixel)
        frameImage.Create(&format, 800, 600);
    // Checked again because Create may have left no pixels. The size is pitch times height, which
    // also covers padding at the end of the rows.
    if (frameImage.pixels)
        memset(frameImage.pixels, 0, size_t(frameImage.pitch) * size_t(frameImage.height));
}

void drawCentred(Font& font, const char* text, int32_t y)
{
    // The fonts are shared, so the alignment goes back to left for the next user.
    font.alignment = kAlignCentre;
    font.DrawText(text, 400, y);
    font.alignment = kAlignLeft;
}

} // namespace

std::vector<std::string> weaponPackLines()
{
    std::vector<std::string> lines;
    int64_t total = 0; // in 64 bits: two packs of 2147483647 do not wrap
    for (auto* node = weaponPacks.head; node; node = node->next)
    {
        const WeaponPack& pack = node->element;
        // The longest suffix, " (2147483647)", takes 13 characters and the terminator one more, so
        // 16 extra bytes hold it.
        char line[kPackNameSize + 16];
        if (pack.weaponCount > 0)
        {
            snprintf(line, sizeof line, "%s (%d)", pack.name, pack.weaponCount);
            total += pack.weaponCount;
        }
        else
            snprintf(line, sizeof line, "%s", pack.name);
        lines.emplace_back(line);
    }
    lines.emplace_back("");
    lines.push_back(std::to_string(total) + " weapons found");
    return lines;
}

void trailerInitialize()
{
    lastFrameMs = timer.GetElapsedMs();
    frameTimeMs = 0;
    firstUpdate = true;
    setMousePos(kStartMouseX, kStartMouseY);
    readPointer();
    // The weapon data is read again only when the installer reports a change, and before the
    // background is painted, because the panel lists weaponPacks.
    if (installWeaponPacks())
    {
        loadWeapons();
        loadWeapdataEmitterFiles(false);
    }
    buildButtons();
    trailerRenderBackground();
    addDirtyRect(ScreenRect, screenGrid, 0, 0, 800, 600);
}

// The state left by the previous step is the memory of the press, so the release is tested before
// the state is overwritten. Sliding off a button while holding makes it normal again, and letting
// go outside then runs nothing.
void stepPackScreenButtons()
{
    const int held = inputState.leftDown;
    packScreenHover = 0;
    for (auto* node = packScreenButtons.head; node; node = node->next)
    {
        PanelHotspot& button = node->element;
        if (!button.complete)
            continue;
        if (button.state == BUTTON_PRESSED && !held && button.clickCallback &&
            button.HitTest(packScreenMouse.x, packScreenMouse.y))
            button.clickCallback();
        const bool over = button.HitTest(packScreenMouse.x, packScreenMouse.y) != 0;
        if (over)
            packScreenHover = 1;
        if (held)
            button.state = over ? BUTTON_PRESSED : BUTTON_NORMAL;
        else
            button.state = over ? BUTTON_HOVER : BUTTON_NORMAL;
    }
}

void trailerUpdate()
{
    if (firstUpdate)
    {
        firstUpdate = false;
        setMousePos(kStartMouseX, kStartMouseY);
        getMousePos(mousePos);
    }
    if (inputState.keyStates[27] == 1)
    {
        // Moving the key from 1 to 2 marks the press as taken, so holding Escape does not continue
        // again on the next frame.
        inputState.keyStates[27] = 2;
        continueToTitle();
    }
    const int key = popKeyPress();
    if (key == 13 || key == 32 || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        continueToTitle();
    stepSeconds = kButtonStepSeconds;
    stepAccumulator += frameTimeMs / 1000.0;
    // Time left over is carried to the next frame: from an empty accumulator, a 10 ms frame runs
    // two steps and keeps 2 ms.
    while (stepAccumulator > kButtonStepSeconds)
    {
        stepAccumulator -= kButtonStepSeconds;
        readPointer();
        stepPackScreenButtons();
    }
}

void trailerDraw()
{
    if (shellState.displayMode != 2)
        return;
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    // The flush comes before the cursor, which is drawn straight into the locked pixels and would
    // otherwise be painted over. Marking the cursor's area lets a later flush restore the page
    // beneath it.
    flushDirtyRects(lock.pixels, lock.pitch);
    drawButtons();
    if (Image* pointer = artBank.Find(packScreenHover ? "mouseclick" : "mouse"))
    {
        pointer->BlitAlphaClipped(lock.pixels, lock.pitch, packScreenMouse.x, packScreenMouse.y,
                                  ScreenRect, currentPixelFormat);
        addDirtyImage(*pointer, ScreenRect, screenGrid, packScreenMouse.x, packScreenMouse.y);
    }
    bbuf.Unlock();
}

void trailerRenderBackground()
{
    clearFrameImage();
    if (!frameImage.pixels)
        return;
    pointFontAtFrame(treb20Font);
    for (int i = 0; i < 18; ++i)
        drawCentred(treb20Font, kPageLines[i], 30 * i);
    // The message stands at y 20, in the space of the two empty lines at 0 and 30. A message of
    // one character counts as none.
    if (packInstallMessage.size() > 1)
        drawCentred(treb20Font, packInstallMessage.c_str(), 20);
    treb20Font.clipEnabled = 0;

    // Three of the four bytes of an entry are set. The conversion has to follow, and is repeated
    // on each repaint because the pixel format may have changed.
    for (int i = 0; i < 256; ++i)
        for (int channel = 0; channel < 3; ++channel)
            flatGreyPalette.paletteEntries[i * 4 + channel] = 100;
    convertPalette(*currentPixelFormat, flatGreyPalette);
    pointFontAtFrame(smallFont);
    smallFont.glyphPalette = &flatGreyPalette;
    const int32_t lineHeight = smallFont.TextHeight("W") + 2;
    smallFont.DrawText("Weapon Packs Detected", 10, 10);
    smallFont.DrawText("------------------", 10, 10 + lineHeight);
    // The list starts on the third row, under the title and rule: with a line height of 14 that is
    // y 38.
    int32_t y = 10 + 2 * lineHeight;
    for (const std::string& line : weaponPackLines())
    {
        smallFont.DrawText(line.c_str(), 10, y);
        y += lineHeight;
    }
    smallFont.alignment = kAlignCentre;
    smallFont.DrawText(kWeaponStoreAddress, 211, 555);
    smallFont.alignment = kAlignLeft;
    smallFont.glyphPalette = nullptr;
    drawButtons();
}

void trailerReformat(const PixelFormat&)
{
    // The argument is not used: painting reads currentPixelFormat, which must already hold the new
    // format. A changed depth makes clearFrameImage create the image anew.
    trailerRenderBackground();
}

void openStorePage()
{
    playSound(clickSound);
    os::sleepMs(kClickPauseMs);
    // Only an opener that started may take the player away: otherwise the game stays.
    if (!os::openWebPage(kWeaponStoreAddress))
    {
        logMessage("The weapon store page could not be opened (no xdg-open?): %s\n",
                   kWeaponStoreAddress);
        return;
    }
    os::minimizeWindow();
    quitRequested = 1;
}

void continueToTitle()
{
    playSound(clickSound);
    os::sleepMs(kClickPauseMs);
    // This is a request, not a switch, so a second call in the same update leaves the same result.
    requestedScene = SCENE_TITLE;
}
