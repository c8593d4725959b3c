/*
 * Runs the title scene: two rainbow lines part, a logo and a ring of five balls drop in and
 * bounce, then text lines and changing pages fly in. titleInitialize resets the state, titleUpdate
 * turns frame time into fixed 4 ms steps through titleStep, and titleDraw paints the result. The
 * stages start one another through shared flags: the upper line reaching its end sets titleActive,
 * which sets logo and balls moving, and the logo's third landing adds the texts and sets
 * titlePlayerTextsShown, which starts the page clock. The landed logo is painted into frameImage,
 * so titleRenderBackground has to put it back after clearing that image. Keys and buttons leave
 * the scene by setting requestedScene or quitRequested.
 */
#include "src/screens/title.h"

#include "engine/button.h"
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/os/clock.h"
#include "platform/os/keys.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/menumusic.h"
#include "src/settings/highscores.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

constexpr double kStep = 0.004;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Radians, about -20 degrees. The two spins below are radians per second, about -70 and 20
// degrees: the first turns the ring in its own plane, the second turns the tilted ring about the
// vertical axis.
constexpr double kBallTilt = -0.3490656;
constexpr double kBallSpin1 = -1.2217294;
constexpr double kBallSpin2 = 0.3490656;
constexpr double kPageSeconds = 12.0;
// Fits exactly between the rainbow lines at rest: the upper one is two rows high and covers 315
// and 316, and the lower one starts at 539.
constexpr Rect kPageArea{0, 317, 799, 538};
constexpr int32_t kRainbowTop = 315;
constexpr int32_t kRainbowStart = 428;
constexpr int32_t kRainbowBottom = 539;

const char* const kNoticeText = "(C) HILLSIDE WORKS. ALL RIGHTS RESERVED.";
const char* const kMusicText = "MUSIC WRITTEN ON OUR OWN TRACKER";
const char* const kCreditText = "A HILLSIDE WORKS GAME";
const char* const kPresentationLines[kTitleRowCount] = {
    "HILLSIDE WORKS PRESENTS",
    "VARDUNE",
    "",
    "TWO TANKS, ONE HILLSIDE AND A SHOP FULL",
    "OF WAYS TO TURN THE GROUND INTO HOLES",
    "",
    "NEW WEAPON PACKS ARE POSTED ON",
    "THE HILLSIDE WORKS PAGES",
};
const char* const kThanksLines[kTitleRowCount] = {
    "WITH THANKS TO",
    "",
    "EVERY PLAYTESTER ON THE HILL",
    "THE FOLK WHO SENT IN WEAPON PACKS",
    "THE LATE NIGHT NETWORK TESTERS",
    "THE SOUND BENCH",
    "EVERYONE WHO REPORTED A BUG",
    "AND YOU, FOR PLAYING",
};

Image* titleLogo = nullptr;
// The parts of the screen where the logo must be drawn this frame. drawBalls appends to it, and
// drawLogo uses it and then empties it.
LinkedList<Rect> titleLogoRects;
double ballAngle1 = 0.0, ballAngle2 = 0.0;
Matrix4 ballScale, ballCamera;
double ringSpeed = 0.0, ringGravity = 0.0, ringFloor = 0.0;
double ballNearZ = 150.0, ballDepthStep = 25.0, ballSplitZ = 305.0;
Image rainbowLine1, rainbowLine2;
double rainbow1X = 0.0, rainbow1Speed = 0.0, rainbow2X = 0.0, rainbow2Speed = 0.0;
SpriteMover titleNoticeLine, titleMusicLine, titleVersionLine, titleCreditLine, titlePlayer2Text;
PaletteBlock noticePalette, musicPalette, versionPalette, creditPalette, titlePagePalette;
double creditPaletteClock = 0.0;
// Names, scores and colours are copied from the player records on entry, because the texts are
// only made later, when the logo lands.
char titlePlayer1Name[kPlayerNameSize], titlePlayer2Name[kPlayerNameSize];
int titlePlayer1Score = 0, titlePlayer2Score = 0;
int titlePlayer1Colour = 0, titlePlayer2Colour = 0;
double titlePageClock = 0.0;
int titlePlayerTextsShown = 0;
int titleFirstUpdate = 0;
Button titleStartButton, titleQuitButton;
int titleStartSound = -1, titleLogoSound = -1, titleBallSound = -1;
int titleSoundsLoaded = 0;

// Drawing, background rebuilding and the final reset all walk this table, so a new mover has to be
// added here as well as set up in titleInitialize.
SpriteMover* const allMovers[] = {&titleNoticeLine, &titleMusicLine,   &titleVersionLine,
                                  &titleCreditLine, &titlePlayer1Text, &titlePlayer2Text,
                                  &titlePageText};

// The pictures are part of the game's own banks; a broken install still shows the rest.
Image* findTitlePicture(ImageBank& bank, const char* name, int& logged)
{
    // The caller keeps one flag per picture, so a missing one is logged once even though the
    // search is repeated on each entry and each format change.
    Image* image = bank.Find(name);
    if (!image && !logged)
    {
        logMessage("title: the picture \"%s\" is missing\n", name);
        logged = 1;
    }
    return image;
}

int missingLogoLogged = 0, missingRainbowLogged[2] = {}, missingBallLogged = 0;

PaletteBlock& playerPalette(int colour)
{
    // A colour outside 0 to 9 falls back to palette 0, so a bad record cannot index past the ten
    // colours used here: 12 gives palette 0.
    return colourCodePalettes[colour >= 0 && colour <= 9 ? colour : 0];
}

void fillTitlePalettes()
{
    // Only the colour entries are written here; convertTitlePalettes must follow to put them into
    // the screen's format. A format change needs the conversion alone.
    for (PaletteBlock* grey : {&noticePalette, &musicPalette, &versionPalette})
        fillColorRamp(255, 0, grey->paletteEntries, 0, 0, 0, 150, 150, 150);
    // Two mirrored halves, so entry 127 meets 128 and entry 255 meets 0 at equal colours. The
    // cycling in creditPaletteStep therefore shows no hard edge.
    fillColorRamp(127, 0, creditPalette.paletteEntries, 0, 255, 255, 0, 75, 75);
    fillColorRamp(255, 128, creditPalette.paletteEntries, 0, 75, 75, 0, 255, 255);
    fillColorRamp(255, 0, titlePagePalette.paletteEntries, 40, 40, 40, 200, 200, 200);
}

void convertTitlePalettes(const PixelFormat& format)
{
    for (PaletteBlock* block :
         {&noticePalette, &musicPalette, &versionPalette, &creditPalette, &titlePagePalette})
        convertPalette(format, *block);
}

void buildRainbowLine(Image& line, const char* name, int& logged)
{
    line.Destroy();
    line.Create(currentPixelFormat, 1600, 2);
    // Without its picture the line stays zero-filled and is still drawn, as a plain strip.
    std::memset(line.pixels, 0, size_t(line.pitch) * 2);
    const Image* source = findTitlePicture(artBank, name, logged);
    if (!source)
        return;
    // The picture is laid down twice, 800 pixels apart, so the line can slide by up to 800 and
    // still cover the screen's width.
    const Rect lineRect = imageBounds(line);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t x : {0, 800})
            source->BlitClipped(line.pixels, line.pitch, x, row, lineRect, currentPixelFormat);
}

void buildRainbowLines()
{
    buildRainbowLine(rainbowLine1, "titlerainbow1", missingRainbowLogged[0]);
    buildRainbowLine(rainbowLine2, "titlerainbow2", missingRainbowLogged[1]);
}

void setUpMover(SpriteMover& mover, const Rect& clip, int32_t originMode, double inSpeed,
                double inAcceleration, double outAcceleration, double releaseInterval)
{
    // The reset comes first, since it would otherwise undo the settings that follow.
    mover.Reset();
    mover.target = &frameImage;
    mover.background = nullptr;
    mover.clip = clip;
    mover.dirtyGrid = &screenGrid;
    mover.originMode = originMode;
    mover.inSpeed = inSpeed;
    mover.inAcceleration = inAcceleration;
    mover.outSpeed = 0.0;
    mover.outAcceleration = outAcceleration;
    mover.releaseInterval = releaseInterval;
}

void buildBallRing()
{
    emptyList(titleBalls);
    ballAngle1 = ballAngle2 = 0.0;
    ballScale = Matrix4::Identity();
    ballScale.Scale(250, 125, 250);
    ballCamera = Matrix4::Identity();
    ballCamera.Translate(0, 0, 400);
    for (int n = 0; n < 5; ++n)
    {
        // Five points on a unit circle in the x-z plane, 72 degrees apart. ballStep starts from
        // these model points each time, so rounding errors do not build up in the shape.
        const double a = kTwoPi * n / 5.0;
        titleBalls.Append();
        TitleBall& ball = titleBalls.current->element;
        ball = TitleBall{};
        ball.model = {std::cos(a), 0.0, std::sin(a)};
    }
    const auto found = art8Bank.nameIndex.find("smallboing0001");
    // With -1 ballImageIndex gives no picture, so the balls are not drawn, but the ring still
    // moves and sounds.
    ballImageBase = found == art8Bank.nameIndex.end() ? -1 : found->second;
    if (ballImageBase < 0 && !missingBallLogged)
    {
        logMessage("title: the picture \"smallboing0001\" is missing\n");
        missingBallLogged = 1;
    }
    // The view depths of the ring's nearest and farthest model points.
    Vector3 nearPoint, farPoint, scaled;
    // Scaling z by 250 and moving it 400 away puts the nearest point at 400 - 250 = 150 and the
    // farthest at 400 + 250 = 650.
    Matrix4::TransformPoint(ballScale, {0, 0, -1}, scaled);
    Matrix4::TransformPoint(ballCamera, scaled, nearPoint);
    Matrix4::TransformPoint(ballScale, {0, 0, 1}, scaled);
    Matrix4::TransformPoint(ballCamera, scaled, farPoint);
    ballNearZ = nearPoint.z;
    // Divided by one less than the number of steps, so that the farthest point falls on the last
    // depth step and not one past it.
    ballDepthStep = (farPoint.z - nearPoint.z) / (kBallDepthSteps - 1);
    // 650 - 0.69 * 500 = 305: balls at this depth or beyond pass behind the logo, nearer ones in
    // front.
    ballSplitZ = farPoint.z - 0.69 * (farPoint.z - nearPoint.z);
    // A screen offset in pixels, added after projection: the whole ring starts above its resting
    // height of -120 and falls to it.
    ringY = -440;
    ringSpeed = 400;
    ringGravity = 900;
    ringFloor = -120;
    ringBounces = 0;
}

void drawLandedLogo()
{
    if (!titleLogo)
        return;
    // Painted into the background image, not the screen, and marked dirty so that the area is
    // refreshed. Needed at the landing and again whenever the background is cleared.
    const int32_t x = int32_t(titleLogoX), y = int32_t(titleLogoY);
    titleLogo->BlitClipped(frameImage.pixels, frameImage.pitch, x, y, ScreenRect,
                           currentPixelFormat);
    addDirtyImage(*titleLogo, ScreenRect, screenGrid, x, y);
}

void addTitleLines()
{
    // Called once per visit, from the third landing. Calling it again without clearing the movers
    // would add the same lines a second time.
    titleNoticeLine.AddText(smallFont, kNoticeText, kAlignLeft, 1, &noticePalette, 2, 589);
    titleMusicLine.AddText(smallFont, kMusicText, kAlignRight, 0, &musicPalette, 797, 589);
    titleVersionLine.AddText(smallFont, "v1.6", kAlignRight, 0, &versionPalette, 797, 297);
    titleVersionLine.AddText(smallFont, "Plenar", kAlignRight, 0, &versionPalette, 797, 305);
    titleCreditLine.AddText(smallFont, kCreditText, kAlignLeft, 0, &creditPalette, 521, 280);
    // The buffer is reused for the second score, which relies on AddText being done with the text
    // when it returns.
    char score[16];
    std::snprintf(score, sizeof score, "%d", titlePlayer1Score);
    titlePlayer1Text.AddText(largeFont, score, kAlignLeft, 0, nullptr, 5, 33);
    titlePlayer1Text.AddText(largeFont, titlePlayer1Name, kAlignLeft, 0,
                             &playerPalette(titlePlayer1Colour), 5, 0);
    std::snprintf(score, sizeof score, "%d", titlePlayer2Score);
    titlePlayer2Text.AddText(largeFont, score, kAlignRight, 1, nullptr, 794, 33);
    titlePlayer2Text.AddText(largeFont, titlePlayer2Name, kAlignRight, 1,
                             &playerPalette(titlePlayer2Colour), 794, 0);
}

void logoStep()
{
    // Speed first, then position. The drop from -315 to 73 ends at roughly 880 pixels per second,
    // so the rebounds start at about 400 and then 180.
    titleLogoSpeed += titleLogoGravity * stepSeconds;
    titleLogoY += titleLogoSpeed * stepSeconds;
    if (titleLogoY <= titleLogoFloor)
        return;
    titleLogoSpeed = -0.45 * titleLogoSpeed;
    titleLogoY = titleLogoFloor;
    playSound(titleLogoSound);
    // The first two landings only bounce; the third ends the movement. With speed and gravity at
    // zero the logo stays level with the floor, so the test above returns from then on and this
    // part does not run again.
    if (++titleLogoBounces != 3)
        return;
    titleLogoLanded = 1;
    titleLogoSpeed = 0.0;
    titleLogoGravity = 0.0;
    drawLandedLogo();
    addTitleLines();
    titlePlayerTextsShown = 1;
}

double wrapRadians(double angle)
{
    // One correction is enough, because a step turns the ring by less than 0.005 radians.
    if (angle < 0.0)
        angle += kTwoPi;
    if (angle > kTwoPi)
        angle -= kTwoPi;
    return angle;
}

void ballStep()
{
    const double dt = stepSeconds;
    ringSpeed += ringGravity * dt;
    ringY += ringSpeed * dt;
    if (ringY > ringFloor)
    {
        // Half the speed is kept on each bounce, and the third landing stops the ring. Resting
        // exactly on the floor does not count as below it, so the sound is not repeated.
        ringSpeed = -0.5 * ringSpeed;
        ringY = ringFloor;
        playSound(titleBallSound);
        if (++ringBounces == 3)
        {
            ringSpeed = 0.0;
            ringGravity = 0.0;
        }
    }
    ballAngle1 = wrapRadians(ballAngle1 + kBallSpin1 * dt);
    ballAngle2 = wrapRadians(ballAngle2 + kBallSpin2 * dt);
    // The order matters: spin in the ring's own plane, tilt, then turn the tilted ring. Scaling
    // comes after the rotations, so the flattening stays aligned with the screen and does not turn
    // with the ring.
    Matrix4 r1 = Matrix4::Identity(), r2 = Matrix4::Identity(), r3 = Matrix4::Identity();
    r1.RotateY(ballAngle1);
    r2.RotateZ(kBallTilt);
    r3.RotateY(ballAngle2);
    for (auto* node = titleBalls.head; node; node = node->next)
    {
        TitleBall& ball = node->element;
        Matrix4::TransformPoint(r1, ball.model, ball.steps[0]);
        Matrix4::TransformPoint(r2, ball.steps[0], ball.steps[1]);
        Matrix4::TransformPoint(r3, ball.steps[1], ball.steps[2]);
        Matrix4::TransformPoint(ballScale, ball.steps[2], ball.steps[3]);
        Matrix4::TransformPoint(ballCamera, ball.steps[3], ball.view);
        const Vector3& p = ball.view;
        // Perspective with a focal length of 400 around the point (400, 300), y pointing up. The
        // depth stays around 150 or more, so the division cannot meet zero. A point on the axis
        // lands at (400, 300), and at (400, 180) once the resting offset of -120 is added.
        ball.screenX = int32_t(std::trunc(400 * p.x / p.z + 0.5)) + 400;
        ball.screenY = 300 - int32_t(std::trunc(400 * p.y / p.z - 0.5));
        ball.screenY = int32_t(std::trunc(ball.screenY + ringY));
        // Thirty pictures a second; the remainder is kept on wrapping so the rate stays even.
        ball.frame += 30 * dt;
        while (ball.frame >= kBallFrames)
            ball.frame -= kBallFrames;
        ball.imageIndex = ballImageIndex(p.z, ball.frame);
    }
}

void rainbowStep()
{
    const double dt = stepSeconds;
    // The upper line climbs from 428 to 315 at 200 pixels a second, which takes a little over half
    // a second. Until then the logo and balls wait.
    rainbow1Y += rainbow1Speed * dt;
    if (rainbow1Y < kRainbowTop)
    {
        // The speed is never cleared, so the line is pushed back here on each later step; setting
        // the flag again changes nothing.
        rainbow1Y = kRainbowTop;
        titleActive = 1;
    }
    if (rainbow1Y > kRainbowStart)
        rainbow1Y = kRainbowStart;
    const auto wrap = [](double x)
    {
        // Keeps x above -801 and at most -1, which truncates to -800 to -1, so the 1600 pixel line
        // covers columns 0 to 799. Moving right from 0, the first step gives 1.4, which becomes
        // -798.6.
        if (x < -799)
            x += 800;
        if (x > -1)
            x -= 800;
        return x;
    };
    rainbow1X = wrap(rainbow1X + 350 * dt);
    rainbow2Y += rainbow2Speed * dt;
    if (rainbow2Y < kRainbowStart)
        rainbow2Y = kRainbowStart;
    if (rainbow2Y > kRainbowBottom)
        rainbow2Y = kRainbowBottom;
    rainbow2X = wrap(rainbow2X - 350 * dt);
}

void creditPaletteStep()
{
    // 200 entries a second is 0.8 per step, so the palette turns on about four steps in five.
    creditPaletteClock += 200 * stepSeconds;
    while (creditPaletteClock > 1)
    {
        turnPaletteEntries(creditPalette);
        creditPaletteClock -= 1;
    }
    // The drawn colours come from the converted palette, so it is converted again after turning.
    convertPalette(*currentPixelFormat, creditPalette);
}

void addPageLine(const char* text, int row, int32_t x, PaletteBlock* palette, int32_t reverse)
{
    // row indexes titleRows, so it must stay below kTitleRowCount.
    titlePageText.AddText(mediumFont, text, kAlignCentre, reverse, palette, x, titleRows[row]);
}

void addScoreTable(const char* heading, const HighScoreEntry (&entries)[kHighScoreRows])
{
    // The mode is set before the lines are added: the heading comes in from above, the entries
    // from below.
    titlePageText.originMode = kOriginAbove;
    addPageLine(heading, 0, 400, &titlePagePalette, 0);
    addPageLine("2 PLAYER BATTLES", 1, 400, &titlePagePalette, 0);
    addPageLine("---------------------------------", 2, 400, &titlePagePalette, 0);
    titlePageText.originMode = kOriginBelow;
    char score[16];
    for (int i = 0; i < kHighScoreRows; ++i)
    {
        const HighScoreEntry& entry = entries[i];
        // An unused entry leaves its row blank; later entries do not move up.
        if (!entry.firstName[0])
            continue;
        // Rows 0 to 2 hold the heading, so kHighScoreRows plus 3 may not exceed kTitleRowCount.
        const int row = 3 + i;
        PaletteBlock* first = &playerPalette(entry.firstColour);
        PaletteBlock* second = &playerPalette(entry.secondColour);
        addPageLine(entry.firstName, row, 135, first, 0);
        std::snprintf(score, sizeof score, "%d", entry.firstScore);
        addPageLine(score, row, 315, first, 0);
        addPageLine("VS", row, 400, &titlePagePalette, 0);
        addPageLine(entry.secondName, row, 570, second, 0);
        std::snprintf(score, sizeof score, "%d", entry.secondScore);
        addPageLine(score, row, 750, second, 0);
    }
}

void pageStep()
{
    if (titlePagePending)
    {
        // The old page must have flown out completely, because buildTitlePage clears the mover and
        // would cut the flight short. The clock stands still meanwhile.
        if (!titlePageText.AllGone())
            return;
        titlePagePending = 0;
        titlePageIndex = (titlePageIndex + 1) % kTitlePageCount;
        buildTitlePage(titlePageIndex);
    }
    if (!titlePlayerTextsShown || titlePagePending)
        return;
    // Counts from the moment the page is built, so the 12 seconds include its flight in but not
    // the old page's flight out.
    titlePageClock += stepSeconds;
    if (titlePageClock < kPageSeconds)
        return;
    titlePagePending = 1;
    // Sends the lines back out; buildTitlePage sets this to 0 again for the next page.
    titlePageText.back = 1;
    titlePageText.releaseTimer = 0;
    while (titlePageClock >= kPageSeconds)
        titlePageClock -= kPageSeconds;
}

void titleStep()
{
    if (titleActive)
    {
        // Runs before rainbowStep, so when that sets titleActive the logo and balls begin on the
        // following step.
        logoStep();
        ballStep();
    }
    rainbowStep();
    titleNoticeLine.Update();
    titleMusicLine.Update();
    titleVersionLine.Update();
    titleCreditLine.Update();
    creditPaletteStep();
    titlePlayer1Text.Update();
    titlePlayer2Text.Update();
    titlePageText.Update();
    // After the page text's own update, so that AllGone is tested on this step's positions.
    pageStep();
    getMousePos(mousePos);
    for (Button* button : {&titleStartButton, &titleQuitButton})
        if (button->state != BUTTON_HIDDEN)
            button->Update();
}

void createTitleButton(Button& button, const char* label, ButtonClickCallback callback, int32_t x1,
                       int32_t x2)
{
    button.Create(&frameImage, &backgroundImage, &treb20Font, label, '1', 0, 0, callback, x1, 550,
                  x2, 580);
    button.base = {130, 130, 130, 255};
    button.outline = outlineOf(&treb20Font);
    button.ComputeShades();
}

void drawBalls(uint8_t* pixels, int32_t pitch, bool far)
{
    for (auto* node = titleBalls.head; node; node = node->next)
    {
        const TitleBall& ball = node->element;
        // Called twice per frame, once for each side of ballSplitZ, so a ball is drawn in one pass
        // only. A negative index means there is no picture to draw.
        if ((ball.view.z >= ballSplitZ) != far || ball.imageIndex < 0)
            continue;
        Image* image = art8Bank.imageArray[size_t(ball.imageIndex)];
        if (!image)
            continue;
        // Centres the picture on the projected point, whatever its size.
        image->hotspotX = image->width / 2;
        image->hotspotY = image->height / 2;
        image->activePalette = image->defaultPalette;
        image->BlitAlphaClipped(pixels, pitch, ball.screenX, ball.screenY, ScreenRect,
                                currentPixelFormat);
        addDirtyImage(*image, ScreenRect, screenGrid, ball.screenX, ball.screenY);
        // Only far balls can cover the logo wrongly, so only they leave a rectangle for drawLogo.
        if (!far)
            continue;
        const int32_t left = placedCoordinate(ball.screenX, image->xOffset, image->hotspotX);
        const int32_t top = placedCoordinate(ball.screenY, image->yOffset, image->hotspotY);
        // Edges are inclusive and cut to the screen: a 32 pixel wide ball at left -10 gives
        // columns 0 to 21.
        const Rect drawn{std::max(left, 0), std::max(top, 0),
                         std::min(left + image->width - 1, ScreenRect.right),
                         std::min(top + image->height - 1, ScreenRect.bottom)};
        if (isEmptyRect(drawn))
            continue;
        titleLogoRects.Append();
        titleLogoRects.current->element = drawn;
    }
}

void drawLogo(uint8_t* pixels, int32_t pitch)
{
    if (!titleLogo)
    {
        // The far balls add rectangles each frame, so the list must be emptied even without a logo
        // or it would keep growing.
        emptyList(titleLogoRects);
        return;
    }
    const int32_t x = int32_t(titleLogoX), y = int32_t(titleLogoY);
    // In flight the whole visible logo is drawn, which makes the balls' rectangles redundant. Once
    // landed, the speed is exactly 0 and the logo is part of the background, so only the places
    // the far balls have just covered are drawn again.
    if (titleLogoSpeed != 0.0)
    {
        emptyList(titleLogoRects);
        const Rect logoRect{std::max(x, 0), std::max(y, 0),
                            std::min(x + titleLogo->width - 1, ScreenRect.right),
                            std::min(y + titleLogo->height - 1, ScreenRect.bottom)};
        if (!isEmptyRect(logoRect))
        {
            titleLogoRects.Append();
            titleLogoRects.current->element = logoRect;
        }
    }
    for (auto* node = titleLogoRects.head; node; node = node->next)
    {
        titleLogo->BlitAlphaClipped(pixels, pitch, x, y, node->element, currentPixelFormat);
        addDirtyImage(*titleLogo, node->element, screenGrid, x, y);
    }
    emptyList(titleLogoRects);
}

void drawRainbowLine(const Image& line, double x, double y, uint8_t* pixels, int32_t pitch)
{
    if (!line.pixels)
        return;
    line.BlitClipped(pixels, pitch, int32_t(x), int32_t(y), ScreenRect, currentPixelFormat);
    addDirtyImage(line, ScreenRect, screenGrid, int32_t(x), int32_t(y));
}

bool sameFormat(const PixelFormat& a, const PixelFormat& b)
{
    return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

} // namespace

double titleLogoX = 0.0, titleLogoY = 0.0, titleLogoSpeed = 0.0, titleLogoGravity = 0.0,
       titleLogoFloor = 0.0;
int titleLogoBounces = 0;
int titleLogoLanded = 0;
int titleActive = 0;
LinkedList<TitleBall> titleBalls;
double ringY = 0.0;
int ringBounces = 0;
int ballImageBase = -1;
double rainbow1Y = 0.0, rainbow2Y = 0.0;
SpriteMover titlePageText;
SpriteMover titlePlayer1Text;
// The thanks page. The first page turn adds one before building, so it starts at page 0 if
// kTitlePageCount is 4.
int titlePageIndex = 3;
int titlePagePending = 0;
const int32_t titleRows[kTitleRowCount] = {322, 347, 372, 397, 422, 447, 472, 497};

int32_t ballImageIndex(double z, double frame)
{
    // Written as a negated comparison so that a NaN is refused too, as in the range test below.
    if (ballImageBase < 0 || !(ballDepthStep > 0.0))
        return -1;
    // Truncation goes towards zero, so a depth a hair under ballNearZ through rounding still
    // counts as step 0.
    const double depth = std::trunc((z - ballNearZ) / ballDepthStep);
    const double spin = std::trunc(frame);
    if (!(depth >= 0 && depth < kBallDepthSteps) || !(spin >= 0 && spin < kBallFrames))
        return -1;
    // Pictures lie in groups of kBallFrames per depth step, nearest group first. The sum is made
    // in 64 bits and checked against the bank, so an incomplete bank gives -1 instead of a read
    // past its end.
    const int64_t index = int64_t(ballImageBase) + kBallFrames * int64_t(depth) + int64_t(spin);
    if (index >= int64_t(art8Bank.imageArray.size()))
        return -1;
    return int32_t(index);
}

void buildTitlePage(int index)
{
    titlePageText.Clear();
    titlePageText.back = 0;
    titlePageText.originX = titlePageText.originY = 0;
    switch (index)
    {
    case 0:
        for (int row = 0; row < kTitleRowCount; ++row)
        {
            // Even rows come from the left and odd ones from the right; the mode is changed
            // between lines of the same mover.
            const bool even = row % 2 == 0;
            titlePageText.originMode = even ? kOriginLeft : kOriginRight;
            addPageLine(kPresentationLines[row], row, 400, &titlePagePalette, even ? 1 : 0);
        }
        break;
    case 1:
        addScoreTable("TOP 5", highScores.bestGames);
        break;
    case 2:
        addScoreTable("MOST RECENT", highScores.lastGames);
        break;
    default:
        titlePageText.originMode = kOriginBelow;
        for (int row = 0; row < kTitleRowCount; ++row)
            addPageLine(kThanksLines[row], row, 400, &titlePagePalette, 0);
        break;
    }
}

void titleInitialize()
{
    // Time spent before entry must not count as a long first frame: one second would be worked off
    // as 250 steps.
    lastFrameMs = elapsedMs();
    frameTimeMs = 0;
    titleFirstUpdate = 1;
    titleLogo = findTitlePicture(artBank, "vd_logo", missingLogoLogged);
    titleLogoX = 400 - (titleLogo ? titleLogo->width / 2 : 0);
    titleLogoY = -315;
    titleLogoSpeed = 400;
    titleLogoGravity = 800;
    titleLogoFloor = 73;
    titleLogoBounces = 0;
    titleLogoLanded = 0;
    emptyList(titleLogoRects);
    buildBallRing();
    rainbow1Y = rainbow2Y = kRainbowStart;
    rainbow1Speed = -200;
    rainbow2Speed = 200;
    rainbow1X = rainbow2X = 0;
    titleActive = 0;
    buildRainbowLines();

    const Rect screen = ScreenRect;
    setUpMover(titleNoticeLine, screen, kOriginLeft, 200, 2000, 2000, 0.04);
    setUpMover(titleMusicLine, screen, kOriginRight, 200, 2000, 2000, 0.04);
    setUpMover(titleVersionLine, screen, kOriginRight, 200, 2000, 2000, 0.04);
    setUpMover(titleCreditLine, screen, kOriginRight, 200, 2000, 2000, 0.04);
    setUpMover(titlePlayer1Text, screen, kOriginAbove, 300, -300, 300, 0.1);
    setUpMover(titlePlayer2Text, screen, kOriginAbove, 300, -300, 300, 0.1);
    setUpMover(titlePageText, kPageArea, kOriginAbove, 200, 2000, 2000, 0.04);
    // Filled before they are converted just below; the other order would convert stale colours.
    fillTitlePalettes();
    creditPaletteClock = 0.0;
    convertTitlePalettes(*currentPixelFormat);
    std::memcpy(titlePlayer1Name, playerRecords[0].name, kPlayerNameSize);
    std::memcpy(titlePlayer2Name, playerRecords[1].name, kPlayerNameSize);
    // A name that fills its whole field has no terminator of its own.
    titlePlayer1Name[kPlayerNameSize - 1] = titlePlayer2Name[kPlayerNameSize - 1] = 0;
    titlePlayer1Score = playerRecords[0].score;
    titlePlayer2Score = playerRecords[1].score;
    titlePlayer1Colour = playerRecords[0].colour;
    titlePlayer2Colour = playerRecords[1].colour;

    // A full clock makes the first page come as soon as the logo has landed, not 12 seconds later.
    titlePageClock = kPageSeconds;
    titlePlayerTextsShown = 0;
    titlePagePending = 0;
    titlePageIndex = 3;

    createTitleButton(titleStartButton, "Start", startPressed, 515, 675);
    createTitleButton(titleQuitButton, "Quit", quitPressed, 690, 780);

    // The sounds outlive titleTerminate, so returning to the title does not load them again.
    if (!titleSoundsLoaded)
    {
        titleStartSound = cp_loadWave("sfx\\titlestart.wav");
        titleLogoSound = cp_loadWave("sfx\\logobounce.wav");
        titleBallSound = cp_loadWave("sfx\\ballbounce.wav");
        titleSoundsLoaded = 1;
    }
    // Needs the movers and buttons set up, as it redraws them, and titleLogoLanded already
    // cleared, or the logo would appear at once in the background.
    titleRenderBackground();
    startMenuMusic();
    addScreenDirtyRect(ScreenRect, 0, 0, 800, 600);
}

void titleUpdate()
{
    if (titleFirstUpdate)
    {
        playSound(titleStartSound);
        titleFirstUpdate = 0;
    }
    getMousePos(mousePos);
    if (inputState.keyStates[os::kVkEscape] == 1)
    {
        // Marks the key press as used, so holding the key does not act again on the next frame.
        inputState.keyStates[os::kVkEscape] = 2;
        quitPressed(0);
    }
    for (int key : {os::kVkReturn, os::kVkSpace})
        if (inputState.keyStates[key] == 1)
        {
            inputState.keyStates[key] = 2;
            startPressed(0);
        }
    stepSeconds = kStep;
    // Movement does not depend on the frame rate: from an empty accumulator a 10 ms frame runs two
    // steps and carries 2 ms over to the next frame.
    stepAccumulator += frameTimeMs / 1000.0;
    while (stepAccumulator > kStep)
    {
        stepAccumulator -= kStep;
        titleStep();
    }
    currentCursor = titleStartButton.state >= BUTTON_HOVER || titleQuitButton.state >= BUTTON_HOVER
                        ? cursorHover
                        : cursorNormal;
}

void titleDraw()
{
    LockInfo lock;
    // If the surface cannot be locked, this frame is skipped; the movement goes on in titleUpdate.
    if (!bbuf.Lock(lock))
        return;
    uint8_t* pixels = lock.pixels;
    const int32_t pitch = lock.pitch;
    flushDirtyRects(pixels, pitch);
    // Painted from back to front: far balls, logo, credit line, near balls, rainbow lines, other
    // texts, buttons and cursor. drawLogo must directly follow the far pass, whose rectangles it
    // uses up.
    drawBalls(pixels, pitch, true);
    drawLogo(pixels, pitch);
    titleCreditLine.Draw(pixels, pitch);
    drawBalls(pixels, pitch, false);
    drawRainbowLine(rainbowLine1, rainbow1X, rainbow1Y, pixels, pitch);
    drawRainbowLine(rainbowLine2, rainbow2X, rainbow2Y, pixels, pitch);
    // The credit line was drawn earlier so that near balls pass over it; drawing it here again
    // would put it on top.
    for (SpriteMover* mover : allMovers)
        if (mover != &titleCreditLine)
            mover->Draw(pixels, pitch);
    titleStartButton.Render(pixels, pitch, *currentPixelFormat);
    titleQuitButton.Render(pixels, pitch, *currentPixelFormat);
    drawMouseCursor(pixels, pitch);
    bbuf.Unlock();
}

void titleRenderBackground()
{
    // Movers and buttons hold frameImage: it is cleared in place, and made again only when the
    // screen's format changed.
    if (!frameImage.pixels || frameImage.width != 800 || frameImage.height != 600 ||
        !sameFormat(frameImage.format, *currentPixelFormat))
    {
        frameImage.Destroy();
        frameImage.Create(currentPixelFormat, 800, 600);
    }
    std::memset(frameImage.pixels, 0, size_t(frameImage.pitch) * size_t(frameImage.height));
    // Clearing removed the logo and the texts that had arrived, so they are painted back, the logo
    // first so the text lies over it.
    if (titleLogoLanded)
        drawLandedLogo();
    for (SpriteMover* mover : allMovers)
        mover->DrawArrived();
    titleStartButton.Redraw();
    titleQuitButton.Redraw();
}

void titleReformat(const PixelFormat& format)
{
    // The lines and the background are made in currentPixelFormat, not in the argument, so the
    // caller must have set it to the new format already.
    buildRainbowLines();
    convertTitlePalettes(format);
    titleRenderBackground();
}

void startPressed(int32_t)
{
    playSound(clickSound);
    // Holds the whole frame loop for 200 ms before the scene change is requested.
    os::sleepMs(200);
    requestedScene = SCENE_MENU;
}

void quitPressed(int32_t)
{
    playSound(clickSound);
    os::sleepMs(200);
    quitRequested = 1;
}

void titleTerminate()
{
    emptyList(titleBalls);
    emptyList(titleLogoRects);
    rainbowLine1.Destroy();
    rainbowLine2.Destroy();
    for (SpriteMover* mover : allMovers)
        mover->Reset();
    // The scores shown belong to one visit: after leaving, both records start again from 0.
    playerRecords[0].score = 0;
    playerRecords[1].score = 0;
}
