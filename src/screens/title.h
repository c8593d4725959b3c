// The title screen: the rainbow curtain, the bouncing logo and ball ring, the credits and the
// players' names flying in, and the four rotating pages under the logo.
#pragma once
#include "engine/spritemover.h"
#include "platform/linkedlist.h"
#include "platform/mathutil.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kTitlePageCount = 4;
constexpr int kTitleRowCount = 8;
constexpr int kBallDepthSteps = 21;
constexpr int kBallFrames = 10;
constexpr int kBallImageCount = kBallDepthSteps * kBallFrames;

struct TitleBall
{
    Vector3 model;
    Vector3 steps[4]; // after each rotation and the scaling
    Vector3 view;     // in front of the camera
    int32_t screenX = 0, screenY = 0;
    double frame = 0.0;
    int32_t imageIndex = -1;
};

extern double titleLogoX, titleLogoY, titleLogoSpeed, titleLogoGravity, titleLogoFloor;
extern int titleLogoBounces;
extern int titleLogoLanded;
extern int titleActive;
extern LinkedList<TitleBall> titleBalls;
extern double ringY;
extern int ringBounces;
extern int ballImageBase;
extern double rainbow1Y, rainbow2Y;
extern SpriteMover titlePageText;
extern SpriteMover titlePlayer1Text;
extern int titlePageIndex;
extern int titlePagePending;
extern const int32_t titleRows[kTitleRowCount];

void titleInitialize();
void titleTerminate();
void titleUpdate();
void titleDraw();
void titleRenderBackground();
void titleReformat(const PixelFormat& format);
void startPressed(int32_t hotIndex);
void quitPressed(int32_t hotIndex);

// Empties the page mover and queues the letters of page `index` (0 presentation, 1 best five,
// 2 last five, 3 thanks).
void buildTitlePage(int index);
// The art8Bank index of a ball at view depth z on animation frame `frame`; -1 when no ball
// picture is there or the depth lies outside the 21 steps.
int32_t ballImageIndex(double z, double frame);
