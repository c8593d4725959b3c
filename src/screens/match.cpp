/*
 * Runs a match from set-up to tear-down: it builds the field, tanks, sounds and plasma layers,
 * advances play in fixed 4 ms steps and draws each frame through an ordered table. gameInitialize
 * has to run first; after that gameUpdate turns frame time into steps, and gameDraw locks the back
 * buffer and walks the table. gamePhase, shared with the turn and control code, decides which
 * input is taken and which work is done. A network match is refused during set-up, and a flag then
 * sends the first update to the title and keeps the table from drawing. gameTerminate releases
 * what the match holds and detaches the particle systems from the field.
 */
#include "src/screens/match.h"

#include "engine/blit.h"
#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/particles.h"
#include "engine/plasma.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/os/keys.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/battle/bullet.h"
#include "src/battle/common.h"
#include "src/battle/cruiser.h"
#include "src/battle/dirtfall.h"
#include "src/battle/dirtmover.h"
#include "src/battle/explosion.h"
#include "src/battle/fire.h"
#include "src/battle/fog.h"
#include "src/battle/lightning.h"
#include "src/battle/netrandom.h"
#include "src/battle/shotparts.h"
#include "src/battle/superball.h"
#include "src/battle/synclog.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/tracer.h"
#include "src/battle/zapper.h"
#include "src/core/core.h"
#include "src/core/gamelog.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/computerplayer.h"
#include "src/screens/matchcontrols.h"
#include "src/screens/menumusic.h"
#include "src/screens/turns.h"
#include "src/settings/gameconfig.h"
#include "src/settings/players.h"

#include <algorithm>
#include <iterator>

int gamePhase = PHASE_AIM;
int shotInProgress = 0;
int turnDone = 0;
int turnCount = 0;
int volley = 0;
int winner = -1;
int allWeaponsMode = 0;
int firstStateCapture = 1;
// Set during set-up so that the first update, once, puts the pointer back at matchMouseStart,
// undoing any movement since that position was read.
int matchMouseRestore = 0;
MousePos matchMouseStart;
Image* crosshairImage = nullptr;
uint32_t fireLayerColour = 0;
uint32_t gasLayerColour = 0;
uint32_t fogLayerColour = 0;
int leavingGame = 0;
double leaveFade = 0.0;
// The scores as last drawn on the panel; refreshScores compares them with the records and redraws
// on a difference.
int shownScore[2] = {};
// For these four sounds -1 means that no sample is held.
int bigPopSound = -1;
int popSound = -1;
int wooshPopSound = -1;
int cannonPopSound = -1;
MsgBox endGameBox;
Button chatButton;

namespace {

// 4 ms of play a step, so 250 steps make one second.
constexpr double kStep = 0.004;
constexpr double kLeaveFadeEnd = 0.5;
constexpr int32_t kStartMoves = 4;
constexpr int32_t kPracticeMoves = 99;
constexpr double kPlasmaStepsPerSecond = 100.0;
constexpr int32_t kPlasmaTile = 12;
// The first tank stands within 200 columns of the left edge, the second of the right.
constexpr int32_t kLeftStartColumn = 50;
constexpr int32_t kRightStartColumn = 750;
constexpr uint32_t kStartColumnSpread = 200;
// Passed to netRandom as the line of the call. Being constants, they stay the same when code in
// this file moves.
constexpr int kTankZeroLine = 521;
constexpr int kTankOneLine = 527;

// Set by the set-up of a kind of match that is not built: the first update leaves for the
// title, so that the title is set up before its own update and draw run.
bool matchRefused = false;

// The back buffer locked for this frame, for the plasma layers' tile callbacks.
uint8_t* lockedPixels = nullptr;
// Has meaning just while lockedPixels is set; gameDraw clears the pointer but leaves the pitch.
int32_t lockedPitch = 0;

// Paired by index with kMatchSoundFiles, so a sound added to one table needs its entry at the same
// place in the other.
int* const kMatchSounds[4] = {&bigPopSound, &popSound, &wooshPopSound, &cannonPopSound};
constexpr const char* kMatchSoundFiles[4] = {"sfx\\bigpop.wav", "sfx\\pop.wav", "sfx\\wooshpop.wav",
                                             "sfx\\cannonpop.wav"};

bool humanTurn()
{
    return turnSource() == TURN_LOCAL_CONTROLS;
}

// Packed colours depend on the pixel format, so they are worked out at set-up and again in
// gameReformat.
void computeLayerColours()
{
    fireLayerColour = packRGB(*currentPixelFormat, 255, 170, 0);
    gasLayerColour = packRGB(*currentPixelFormat, 0, 200, 255);
    fogLayerColour = packRGB(*currentPixelFormat, 200, 200, 255);
}

// Uses a layer's tile as the alpha mask of one flat colour. The buffer reaches it through
// lockedPixels because the layer callbacks carry no target; outside gameDraw that is null and
// nothing is drawn. The tile is marked dirty for the flush that opens a later frame.
void blendLayerTile(uint32_t colour, uint8_t* intensity, int32_t pitch, int32_t x, int32_t y,
                    int32_t width, int32_t height)
{
    if (!lockedPixels)
        return;
    blitAlphaFill5(lockedPixels, lockedPitch, x, y, x + 1, y + 1, intensity, pitch, width, height,
                   colour);
    addDirtyRect(PlayfieldRect, screenGrid, x, y, width, height);
}

void drawFireLayerTile(uint8_t* intensity, int32_t pitch, int32_t x, int32_t y, int32_t width,
                       int32_t height)
{
    blendLayerTile(fireLayerColour, intensity, pitch, x, y, width, height);
}

void drawGasLayerTile(uint8_t* intensity, int32_t pitch, int32_t x, int32_t y, int32_t width,
                      int32_t height)
{
    blendLayerTile(gasLayerColour, intensity, pitch, x, y, width, height);
}

void drawFogLayerTile(uint8_t* intensity, int32_t pitch, int32_t x, int32_t y, int32_t width,
                      int32_t height)
{
    blendLayerTile(fogLayerColour, intensity, pitch, x, y, width, height);
}

void setUpLayer(PlasmaLayer& layer, int32_t kernelMode, const PlasmaStepCallback (&steps)[4],
                PlasmaDrawCallback draw)
{
    // The layer takes its size from the terrain, so the field has to be generated before this
    // call.
    layer.Setup(terrain.m_width, terrain.m_height, kPlasmaStepsPerSecond, kernelMode);
    layer.mode = kPlasmaTileMode;
    layer.BuildTiles(kPlasmaTile, kPlasmaTile);
    for (PlasmaStepCallback step : steps)
    {
        layer.stepCallbacks.Append();
        layer.stepCallbacks.current->element = step;
    }
    layer.drawCallbacks.Append();
    layer.drawCallbacks.current->element = draw;
}

// The three layers are fed by the same four sources (fires, fogs, super balls and bullets), each
// with a stamp function of its own per layer. A new source needs one for each layer and a larger
// array in setUpLayer.
void setUpPlasmaLayers()
{
    setUpLayer(fireLayer, 2,
               {stampFiresIntoFireLayer, stampFogsIntoFireLayer, stampSuperBallsIntoFireLayer,
                stampBulletsIntoFireLayer},
               drawFireLayerTile);
    setUpLayer(gasLayer, 1,
               {stampFiresIntoGasLayer, stampFogsIntoGasLayer, stampSuperBallsIntoGasLayer,
                stampBulletsIntoGasLayer},
               drawGasLayerTile);
    setUpLayer(fogLayer, 1,
               {stampFiresIntoFogLayer, stampFogsIntoFogLayer, stampSuperBallsIntoFogLayer,
                stampBulletsIntoFogLayer},
               drawFogLayerTile);
}

void placeTank(int32_t index, int line, bool fromLeft, double barrelAngle)
{
    // The draw comes first and tank 0 is placed before tank 1, which keeps the order of the random
    // draws fixed.
    const int32_t draw = int32_t(netRandom(kStartColumnSpread, "game", line));
    Tank& tank = *addTank();
    tank.m_colour = playerRecords[index].colour;
    tank.m_index = index;
    tank.sliding = tank.slidefall = 0;
    tank.m_driving = 0;
    tank.m_driveStep = 0;
    tank.ResetMotion();
    // The draw counts inwards from either side: 100 puts the left tank at column 150 and the right
    // one at 650.
    tank.PlaceAtColumn(fromLeft ? kLeftStartColumn + draw : kRightStartColumn - draw);
    tank.m_barrelAngle = barrelAngle;
    tank.m_power = 20.0;
    // Practice starts with 99 moves, and runPhaseWork does not count them down there.
    tank.m_movesLeft = gameMode == MODE_TARGET_PRACTICE ? kPracticeMoves : kStartMoves;
}

void loadMatchSounds()
{
    for (size_t i = 0; i < std::size(kMatchSounds); ++i)
        *kMatchSounds[i] = cp_loadWave(kMatchSoundFiles[i]);
}

void freeMatchSounds()
{
    for (int* sound : kMatchSounds)
    {
        // A sample is freed only with sound on, a filled sample table and a valid index. Resetting
        // to -1 afterwards keeps a second call from freeing it twice.
        if (soundOn && !sampleTable.empty() && *sound >= 0)
            freeSample(*sound);
        *sound = -1;
    }
}

// Escape opens or closes the quit box; the network boxes are not built, so none hides it.
void handleEscape()
{
    if (inputState.keyStates[os::kVkEscape] != 1)
        return;
    // Marks the press as used; left at 1, it would toggle the box again on the next frame.
    inputState.keyStates[os::kVkEscape] = 2;
    toggleEndGameBox();
}

// Runs once a frame, before the fixed steps, so a drive that ends during the steps is noticed here
// on the next frame.
void runPhaseWork()
{
    switch (gamePhase)
    {
    case PHASE_AIM:
        currentCursor = humanTurn() ? cursorNormal : cursorBusy;
        break;
    case PHASE_DRAG_ANGLE:
    case PHASE_DRAG_POWER:
    case PHASE_DRAG_WEAPON:
        runDrag();
        break;
    case PHASE_TANK_MOVING:
    {
        currentCursor = cursorBusy;
        controlsLocked = 1;
        Tank* tank = currentTank();
        // The drive is over when m_driving drops to 0. It costs one move, 4 becoming 3, with a
        // floor of 0. The controls open again just for a human turn; a computer's stay locked.
        if (tank && !tank->m_driving)
        {
            gamePhase = PHASE_AIM;
            if (gameMode != MODE_TARGET_PRACTICE)
                tank->m_movesLeft = std::max(tank->m_movesLeft - 1, 0);
            if (humanTurn())
                controlsLocked = 0;
            drawMovesReadout();
        }
        break;
    }
    case PHASE_WAIT_REMOTE:
    case PHASE_REMOTE_TANK_MOVING:
        controlsLocked = 1;
        break;
    default:
        break;
    }
}

// The arrow swings about offset 0 under a pull of constant size whose sign is turned towards 0.
// With offset 5 and a pull of 100, each 4 ms step lowers the speed by 0.4, and the new speed then
// moves the offset. At exactly 0 the last direction stays.
void bouncePlayerArrow()
{
    if (!playerArrowVisible)
        return;
    const double pull = std::abs(playerArrowAcceleration);
    if (playerArrowOffset > 0.0)
        playerArrowAcceleration = -pull;
    else if (playerArrowOffset < 0.0)
        playerArrowAcceleration = pull;
    playerArrowSpeed += playerArrowAcceleration * stepSeconds;
    playerArrowOffset += playerArrowSpeed * stepSeconds;
}

void refreshScores()
{
    for (int player = 0; player < 2; ++player)
    {
        if (playerRecords[player].score == shownScore[player])
            continue;
        // The erase runs while shownScore still holds the old figure; the new one is stored and
        // drawn after that.
        erasePlayerScore(player);
        shownScore[player] = playerRecords[player].score;
        drawPlayerScore(player);
        drawPlayerName(player);
    }
}

// One fixed step of the match, in its binding order.
void runMatchStep()
{
    if (gameConfig.syncLogTxt)
        syncStepCounter += 1;
    // The step is paid for up front, which is what ends the loop in gameUpdate.
    stepAccumulator -= stepSeconds;
    for (auto* node = tanks.head; node; node = node->next)
        node->element.Update(stepSeconds);
    updateShotParts();
    getMousePos(mousePos);
    if (gamePhase != PHASE_GAME_OVER)
        updatePanelHotspots();
    cycleHighlightRamp();
    bouncePlayerArrow();
    endTurn();
    cycleNameUnderlineRamp();
    checkVolley();
    updateCelebration();
    updatePlayAgain();
    updateFloatingNumbers();
    refreshScores();
    for (ParticleSystem& system : particleSystems)
        system.Update();
    updateEmitters();
    for (PlasmaLayer* layer : {&fireLayer, &gasLayer, &fogLayer})
        layer->Update(stepSeconds);
    // The search comes before the wait, so a turn that updateComputerWait starts gets its first
    // search steps in the next match step. The search may use about 2 ms of real time in each 4 ms
    // step.
    thinkComputerPlayer();
    updateComputerWait();
    // Held keys repeat just while aiming with the quit box closed, so they cannot change the aim
    // behind it.
    if (gamePhase == PHASE_AIM && !endGameBox.visible)
        runKeyRepeat();
    endGameBox.Update(stepSeconds);
    // Counts seconds since leaving began and stops at 0.5, after about 125 steps; gameUpdate then
    // leaves the match.
    if (leavingGame)
        leaveFade = std::min(leaveFade + stepSeconds, kLeaveFadeEnd);
}

void drawDirtFallStrips(uint8_t*, int32_t)
{
    drawDirtFall();
}

// Bullets are drawn in three passes chosen by the first argument: 1 below the tanks, 0 above
// particles and cruisers, 2 above the plasma layers and super balls.
void drawBulletsBelowTanks(uint8_t* pixels, int32_t pitch)
{
    drawAllBullets(1, pixels, pitch);
}

void drawBulletsAboveParticles(uint8_t* pixels, int32_t pitch)
{
    drawAllBullets(0, pixels, pitch);
}

void drawBulletsOnTop(uint8_t* pixels, int32_t pitch)
{
    drawAllBullets(2, pixels, pitch);
}

void drawParticles(uint8_t* pixels, int32_t pitch)
{
    for (ParticleSystem& system : particleSystems)
        system.Draw(pixels, pitch);
}

// The buffer arguments go unused: the tiles reach the buffer through lockedPixels, by way of the
// draw callbacks given in setUpLayer.
void drawPlasmaLayers(uint8_t*, int32_t)
{
    for (PlasmaLayer* layer : {&fireLayer, &gasLayer, &fogLayer})
        layer->DrawActiveTiles();
}

void drawCurrentPlayerArrow(uint8_t* pixels, int32_t pitch)
{
    if (const Tank* tank = currentTank())
        drawPlayerArrow(pixels, pitch, tank->x, tank->y, tank->m_colour);
}

void drawHotspots(uint8_t*, int32_t)
{
    drawPanelHotspots();
}

// Also picks the cursor, overriding what the phase work chose. The mouse cursor's entry comes
// later in the table, so the choice shows in the same frame. Leaving wins over the box.
void drawMatchBoxes(uint8_t* pixels, int32_t pitch)
{
    endGameBox.Render(pixels, pitch, *currentPixelFormat);
    if (endGameBox.visible)
        currentCursor = endGameBox.IsMouseOver() ? cursorHover : cursorNormal;
    if (leavingGame)
        currentCursor = cursorBusy;
}

void drawChatButton(uint8_t* pixels, int32_t pitch)
{
    if (chatButton.state != BUTTON_HIDDEN)
        chatButton.Render(pixels, pitch, *currentPixelFormat);
}

} // namespace

// The order is the depth: a later entry covers an earlier one. An entry without a function is
// skipped by gameDraw.
MatchDrawStep matchDrawOrder[kMatchDrawSteps] = {
    {"name underline", drawNameUnderline},
    {"dirt fall", drawDirtFallStrips},
    {"bullets layer 1", drawBulletsBelowTanks},
    {"tanks", drawAllTanks},
    {"zappers", drawAllZappers},
    {"explosions", drawAllExplosions},
    {"dirt movers", drawAllDirtMovers},
    {"tracers", drawAllTracers},
    {"lightning", drawAllLightning},
    {"particles", drawParticles},
    {"cruisers", drawAllCruisers},
    {"bullets layer 0", drawBulletsAboveParticles},
    {"plasma layers", drawPlasmaLayers},
    {"super balls", drawAllSuperBalls},
    {"bullets layer 2", drawBulletsOnTop},
    {"player arrow", drawCurrentPlayerArrow},
    {"volley title", drawVolleyTitle},
    {"game over text", drawGameOverText},
    {"play again", drawPlayAgain},
    {"floating numbers", drawFloatingNumbers},
    {"hot spots", drawHotspots},
    {"wind", drawWind},
    {"boxes", drawMatchBoxes},
    {"chat button", drawChatButton},
    {"mouse cursor", drawMouseCursor},
    {"drag feedback", drawDragFeedback},
};

void bindMatchControls()
{
    panelControlOperations[CONTROL_MOVE_LEFT] = moveTankLeft;
    panelControlOperations[CONTROL_MOVE_RIGHT] = moveTankRight;
    panelControlOperations[CONTROL_FIRE] = fireShot;
    panelControlOperations[CONTROL_ANGLE_LEFT] = turnAngleLeft;
    panelControlOperations[CONTROL_ANGLE_DRAG] = startAngleDrag;
    panelControlOperations[CONTROL_ANGLE_RIGHT] = turnAngleRight;
    panelControlOperations[CONTROL_WEAPON_DRAG] = startWeaponDrag;
    panelControlOperations[CONTROL_WEAPON_UP] = previousWeapon;
    panelControlOperations[CONTROL_WEAPON_DOWN] = nextWeapon;
    panelControlOperations[CONTROL_POWER_DRAG] = startPowerDrag;
    panelControlOperations[CONTROL_POWER_LEFT] = lowerPower;
    panelControlOperations[CONTROL_POWER_RIGHT] = raisePower;
    bindPanelControls();
}

void gameInitialize()
{
    // Set on each start, so a refusal does not carry over into a later local match.
    matchRefused = gameMode == MODE_NETWORK;
    if (matchRefused)
    {
        // No screen starts a network game yet: refuse it rather than play half of one.
        logGame("network match refused: network play is not built\n");
        return;
    }
    matchMouseRestore = 1;
    firstStateCapture = 1;
    logGame("-------------\nGame Starts\n-------------\n");
    gamePhase = PHASE_AIM;

    leaveFade = 0.0;
    leavingGame = 0;
    layoutEndGameBox();
    chatButton.Reset();

    // The field comes first: the plasma layers take their size from it and the particle systems
    // point at its dirt mask. resetPlayers comes before the tanks, which copy their colours from
    // the records.
    terrain.Generate();
    if (gameMode == MODE_TARGET_PRACTICE)
        resetPlayers();
    noGravMaskParticles.m_mask = &terrain.m_dirtMask;
    gravMaskParticles.m_mask = &terrain.m_dirtMask;

    // Old tanks go first, so the list holds just the two placed here, with indexes 0 and 1.
    freeAllTanks();
    currentTankIndex = 0;
    // Angles grow clockwise on the screen with 270 straight up, so 300 and 240 lean 30 degrees
    // right and left: on level ground each barrel points towards the other side.
    placeTank(0, kTankZeroLine, true, 300.0);
    placeTank(1, kTankOneLine, false, 240.0);

    resetShotParts();
    crosshairImage = art8Bank.Find("crosshair");
    if (crosshairImage)
    {
        crosshairImage->hotspotX = crosshairImage->originalWidth / 2;
        crosshairImage->hotspotY = crosshairImage->originalHeight / 2;
    }
    setUpPlasmaLayers();

    shotInProgress = 0;
    controlsLocked = 0;
    computeLayerColours();

    // Depends on record 0 alone: without weapons there, the match offers all of them. It has to be
    // set before buildWeaponPopup, which takes it.
    allWeaponsMode = playerRecords[0].weaponCount < 1;
    turnDone = 1;
    playerArrowVisible = 1;
    buildWeaponPopup(playerRecords[0], allWeaponsMode);
    buildNameUnderlineRamp();
    turnCount = 0;
    volley = 0;
    resetCelebration();
    layoutPlayAgain();

    loadMatchSounds();
    // Clears the thinking flag, so a search cut off by the end of an earlier match does not go on
    // in this one.
    resetComputerPlayer();
    computerWaitClock = 0.0;
    computerTurnStarted = 0;
    clearFloatingNumbers();
    floatingNumberClock = 0.0;
    floatingNumberPhase = 0.0;
    bindMatchControls();
    buildKeyRepeatTable();
    stopMenuMusic();
    startMatchMusic();

    // Both pairs are zeroed before the background is rendered, so it shows 0 and refreshScores has
    // nothing to redraw.
    playerRecords[0].score = playerRecords[1].score = 0;
    shownScore[0] = shownScore[1] = 0;
    initWind();

    getMousePos(matchMouseStart);
    gameRenderBackground();
    getMousePos(mousePos);
    addDirtyRect(ScreenRect, screenGrid, 0, 0, 800, 600);

    if (gameConfig.syncLogTxt)
        captureGameState();
    // The frame clock restarts here, so the time spent on set-up is not played out as match steps.
    lastFrameMs = elapsedMs();
    frameTimeMs = 0;
}

void gameUpdate()
{
    if (matchRefused)
    {
        requestedScene = SCENE_TITLE;
        return;
    }
    if (matchMouseRestore)
    {
        setMousePos(matchMouseStart.x, matchMouseStart.y);
        getMousePos(mousePos);
        matchMouseRestore = 0;
    }
    handleEscape();
    const int32_t wheel = inputState.wheelMouseDelta;
    // Cleared even when the wheel cannot be used, so turns made during a shot are dropped instead
    // of being applied later.
    inputState.wheelMouseDelta = 0;
    if (wheel != 0 && gamePhase == PHASE_AIM && controlsLocked == 0)
        applyMouseWheel(wheel);
    runPhaseWork();
    stepSeconds = kStep;
    stepAccumulator += frameTimeMs / 1000.0;
    // Time that does not fill a step carries over: from an empty accumulator, an 18 ms frame runs
    // four steps and leaves 2 ms for the next frame.
    while (stepAccumulator > kStep)
        runMatchStep();
    if (leavingGame && leaveFade >= kLeaveFadeEnd)
        leaveMatch();
}

void gameDraw()
{
    LockInfo lock;
    // Without the lock the frame is skipped whole, and the dirty rectangles stay queued for the
    // next one that succeeds.
    if (!bbuf.Lock(lock))
        return;
    lockedPixels = lock.pixels;
    lockedPitch = lock.pitch;
    flushDirtyRects(lock.pixels, lock.pitch);
    for (const MatchDrawStep& step : matchDrawOrder)
        if (step.draw && !matchRefused)
            step.draw(lock.pixels, lock.pitch);
    // Cleared before the unlock, so a tile callback that runs outside a frame finds no buffer and
    // draws nothing.
    lockedPixels = nullptr;
    bbuf.Unlock();
}

// Builds the still picture from the bottom up: the panel, then the field, then the names and
// read-outs that stand on the panel. Drawing the panel later would cover them.
void gameRenderBackground()
{
    drawControlPanel();
    if (matchRefused)
        return;
    if (terrain.m_image.pixels && frameImage.pixels)
        terrain.m_image.BlitMaskedPlayfield(frameImage.pixels, frameImage.pitch);
    for (int player = 0; player < 2; ++player)
    {
        drawPlayerName(player);
        drawPlayerScore(player);
    }
    drawAngleReadout();
    drawPowerReadout();
    drawPowerBar(0);
    drawWeaponReadout();
    drawMovesReadout();
    chatButton.Redraw();
}

void gameReformat(const PixelFormat& format)
{
    // Images are converted before the background is rendered from them. The weapon popup is
    // rebuilt just while it is open, for the player whose turn it is.
    reformatCommonGfx(format);
    if (terrain.m_image.pixels)
        terrain.m_image.ConvertTo(format, nullptr);
    gameRenderBackground();
    if (gamePhase == PHASE_DRAG_WEAPON)
        buildWeaponPopup(playerRecords[currentTankIndex & 1], allWeaponsMode);
    computeLayerColours();
    convertRamp(format, nameUnderlineRamp, nameUnderlineFormat);
}

void gameTerminate()
{
    cursorVisible = 1;
    stopMatchMusic();
    resetShotParts();
    freeAllTanks();
    currentTankIndex = 0;
    freeBulletResources();
    freeDirtFallSounds();
    clearFloatingNumbers();
    // Playback stops before the samples are freed, so none is released while it still sounds.
    stopAllSounds();
    freeMatchSounds();
    endGameBox.Destroy();
    for (PlasmaLayer* layer : {&fireLayer, &gasLayer, &fogLayer})
        layer->Destroy();
    // The particle systems outlast the match; without this they would keep pointing at its dirt
    // mask.
    noGravMaskParticles.m_mask = nullptr;
    gravMaskParticles.m_mask = nullptr;
    if (gameConfig.syncLogTxt)
        flushSyncLogs();
}
