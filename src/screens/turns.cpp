/*
 * Carries a match from shot to shot and on to its end. fireShot launches the current weapon and
 * raises shotInProgress; endTurn does nothing until that shot has died down, then spends the
 * weapon, passes the turn and raises turnCount, which checkVolley turns into volleys and finally
 * PHASE_GAME_OVER. That phase switches on the celebration, the tie text and the play again prompt,
 * whose update functions advance clocks that the draw functions read. The quit box can open over
 * all of this, and while it is visible the controls stay locked and the prompt takes no answer.
 */
#include "src/screens/turns.h"

#include "engine/button.h"
#include "engine/emitters.h"
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/particles.h"
#include "engine/raster.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/mathutil.h"
#include "platform/os/clock.h"
#include "platform/os/keys.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/battle/common.h"
#include "src/battle/synclog.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/gamelog.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/computerplayer.h"
#include "src/screens/match.h"
#include "src/screens/matchcontrols.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/highscores.h"
#include "src/settings/players.h"

#include <cmath>

// Indexed by volley, which counts from 0; the last entry is reached when volley becomes 10, as the
// game ends.
const char* const volleyTitles[11] = {
    "1st Volley", "2nd Volley", "3rd Volley", "4th Volley",   "5th Volley", "6th Volley",
    "7th Volley", "8th Volley", "9th Volley", "Final Volley", "Game Over",
};
int celebrationHue = 0;
// Seconds since the game ended. updatePlayAgain holds it at kPromptDelay once the prompt is open,
// and both draw functions compare against it.
double playAgainClock = 0.0;

namespace {

constexpr int kClickPauseMs = 200;
constexpr int kVolleysPerGame = 10;

// The celebration: a burst every 0.1 to 0.2 s in a cone above the winner, the hue of the
// "Winner!" wave one degree every 1/300 s.
constexpr double kSlowestBurst = 0.2;
constexpr double kFastestBurst = 0.1;
// The cone in radians, 225 to 315 degrees. Screen y grows downwards, so these angles have a
// negative sine and point above the tank.
constexpr double kConeStart = 3.926990875;
constexpr double kConeEnd = 5.497787225;
constexpr double kHueStep = 1.0 / 300.0;
constexpr double kBurstLifetime = 0.03;
constexpr const char* kConfettiNames[4] = {"confetti1", "confetti2", "confetti3", "confetti4"};

constexpr double kPromptDelay = 3.0;
constexpr int32_t kYesCentreX = 325;
constexpr int32_t kNoCentreX = 460;
constexpr int32_t kAnswerY = 233;
constexpr int32_t kPromptY = 193;
constexpr int32_t kTieY = 210;
// Where each letter of "Winner!" stands from the tank's x less 40.5.
constexpr const char kWinnerText[] = "Winner!";
constexpr int32_t kWinnerOffsets[7] = {0, 21, 28, 41, 54, 67, 78};

double celebrationClock = 0.0;
double celebrationInterval = 0.0;
double hueClock = 0.0;
Rect yesBox{};
Rect noBox{};

bool contains(const Rect& box, const MousePos& at)
{
    return pointInRect(box, at.x, at.y);
}

// The box around an answer, used for both the click and the highlight. Half the width goes to each
// side of the centre, so a text 40 wide at 325 spans 305 to 345.
Rect answerBox(const char* text, int32_t centreX)
{
    const int32_t width = largeFont.TextWidth(text);
    return {centreX - width / 2, kAnswerY, centreX + width / 2,
            kAnswerY + largeFont.TextHeight(text)};
}

// Controls open again only for a person whose shot is over.
void unlockForIdleHuman()
{
    if (turnSource() == TURN_LOCAL_CONTROLS && !isAnythingActive())
    {
        controlsLocked = 0;
        currentCursor = cursorNormal;
    }
    else
    {
        controlsLocked = 1;
        currentCursor = cursorBusy;
    }
}

// A player without a tank still gets a line, with zeros for position and moves; the score comes
// from the player record and needs no tank.
void writeStateLine(int32_t player)
{
    const Tank* tank = tankByIndex(player);
    writeSyncLog("\t<Player number=\"%d\"x=\"%f\"y=\"%f\"move=\"%d\"score= \"%d\"\\>\n", player,
                 tank ? tank->x : 0.0, tank ? tank->y : 0.0, tank ? tank->m_movesLeft : 0,
                 playerRecords[player].score);
}

bool anyBoxShown()
{
    return endGameBox.visible != 0;
}

// The box draws into the field's picture and closes without a wipe: the field is put back.
void restoreFieldUnderEndGameBox()
{
    // Mind the argument order: this call takes x, width, y, height, while addDirtyRect takes x, y,
    // width, height.
    restorePlayfieldRect(endGameBox.x, endGameBox.width, endGameBox.y, endGameBox.height);
    addDirtyRect(ScreenRect, screenGrid, endGameBox.x, endGameBox.y, endGameBox.width,
                 endGameBox.height);
}

} // namespace

// The angle indexes sinTable, so it must stay within 0 to 359, which holds when hue does. Hue 350
// and letter 2 give 390, cut to 31, then 71.
int32_t winnerLetterAngle(int32_t hue, int32_t letter)
{
    int32_t angle = hue;
    for (int32_t i = 0; i < letter; ++i)
    {
        angle += 40;
        // The wave's quirk: past a full turn it loses 359 degrees, not 360.
        if (angle > 359)
            angle -= 359;
    }
    return angle;
}

TurnSource turnSource()
{
    // The mask folds the tank index onto the two player records.
    return playerRecords[currentTankIndex & 1].computer ? TURN_COMPUTER : TURN_LOCAL_CONTROLS;
}

const WeaponInfo* selectedWeapon()
{
    const Tank* tank = currentTank();
    if (!tank)
        return nullptr;
    return popupWeapon(tank->m_weapon, playerRecords[currentTankIndex & 1], allWeaponsMode);
}

// Without a tank nothing happens. Without a weapon nothing is launched and shotInProgress is not
// raised, so endTurn will not pass the turn.
void fireShot()
{
    Tank* tank = currentTank();
    if (!tank)
        return;
    const WeaponInfo* weapon = selectedWeapon();
    // The log counts angles the opposite way from m_barrelAngle: a barrel at 300 is logged as 60.
    if (gameConfig.syncLogTxt)
        writeSyncLog("<FIRE angle=\"%f\" power=\"%f\" weapon=\"%s\" volley=\"%d\"\\>\n",
                     360.0 - tank->m_barrelAngle, tank->m_power, weapon ? weapon->name : "",
                     volley);
    syncStepCounter = 0;
    resetShotParts();
    if (weapon)
    {
        double angle = tank->m_barrelAngle;
        // With this option at 1 the barrel angle is relative to the body, so the tank's tilt is
        // added to get the direction on screen.
        if (gameOptionRows[kTurretOrientationRow].value == 1)
            angle += wrapAngle360(tank->m_bodyAngle);
        // Shots leave at whole degrees: 275.9 becomes 275. The test for a near vertical shot below
        // uses this truncated angle.
        angle = std::trunc(angle);
        double x = tank->BarrelTipX();
        const double y = tank->BarrelTipY();
        // Straight up from a level tank the tip sits on the column the body is centred on.
        if (tank->m_bodyAngle == 0.0 && angle > 250.0 && angle < 300.0)
            x -= 0.1;
        launchTrigger(weapon->trigger, x, y, angle, tank->m_power, 0.0, 0.0, currentTankIndex);
        shotInProgress = 1;
        // A local game needs no word from another computer to end the turn.
        turnDone = 1;
        controlsLocked = 1;
        currentCursor = cursorBusy;
    }
    playerArrowVisible = 0;
}

// Can be called at any time: it returns until a fired shot is over and turnDone is set, and
// clearing shotInProgress at the end keeps one shot from ending two turns.
void endTurn()
{
    if (shotInProgress != 1 || isAnythingActive())
        return;
    if (turnDone != 1)
        return;
    logGame("p1:%d p2:%d t:%d\n", playerRecords[0].score, playerRecords[1].score, int(elapsedMs()));
    if (gameConfig.syncLogTxt)
    {
        writeSyncLog("<ENDOFTURN p1Score=\"%d\" p2Score=\"%d\"\\>\n", playerRecords[0].score,
                     playerRecords[1].score);
        captureGameState();
    }
    // The slot is removed before advanceTurn, while currentTankIndex still refers to the tank that
    // fired. The weapon popup further down is built after it, for the next player.
    if (const Tank* tank = currentTank())
        removeWeaponSlot(playerRecords[currentTankIndex & 1], tank->m_weapon);
    advanceTurn();
    prepareComputerTurn();
    changeWind();
    redrawTurnReadouts();
    buildWeaponPopup(playerRecords[currentTankIndex & 1], allWeaponsMode);
    playerArrowVisible = 1;
    // With the quit box open the lock stays; closing the box opens the controls through
    // unlockForIdleHuman.
    if (!endGameBox.visible && turnSource() == TURN_LOCAL_CONTROLS)
        controlsLocked = 0;
    turnCount += 1;
    shotInProgress = 0;
    for (auto* node = tanks.head; node; node = node->next)
        node->element.m_pendingDamage = 0.0;
}

// Two finished turns make a volley, so turnCount going from 0 to 2 raises volley by one. Target
// practice never advances the volley here, whatever its turn count.
void checkVolley()
{
    if (gameMode != MODE_TARGET_PRACTICE && turnCount > 1)
    {
        volley += 1;
        turnCount = 0;
    }
    // The phase test lets the end of the game run once, so the result is not recorded again on
    // later calls.
    if (volley < kVolleysPerGame || gamePhase == PHASE_GAME_OVER)
        return;
    gamePhase = PHASE_GAME_OVER;
    const int32_t first = playerRecords[0].score;
    const int32_t second = playerRecords[1].score;
    // -1 stands for a tie, and the celebration and the game over text both rely on that.
    winner = first == second ? -1 : (first > second ? 0 : 1);
    playerArrowVisible = 0;
    controlsLocked = 1;
    nameUnderlineOn = 0;
    // Only games between two people are recorded; one computer player is enough to leave the
    // result out.
    if (!playerRecords[0].computer && !playerRecords[1].computer)
        recordGameResult();
}

void captureGameState()
{
    // The first capture opens the logs and writes the heading, which has to come before any state.
    // The flag is cleared at the end, so later captures only append.
    if (firstStateCapture)
    {
        openSyncLogs();
        writeSyncLog("Vardune State Capture XML\n");
    }
    writeSyncLog("<GAMESTATE>\n");
    syncStepCounter = 0;
    writeStateLine(0);
    writeStateLine(1);
    writeSyncLog("\t<TERRAIN>\n");
    for (size_t x = 0; x < terrain.m_columns.size(); ++x)
    {
        const TerrainColumn& column = terrain.m_columns[x];
        writeSyncLog("\t\t<XCOLUMN %d>\n\t\t\t<YPos Active=\"%d\" y=\"%d\" type=\"%s\" top=\"%d\" "
                     "bottom=\"%d\" drawTop=\"%d\" drawBottom=\"%d\"\\>\n\t\t<\\XCOLUMN>\n",
                     int(x), column.Active, column.y, "Earth", column.top, column.bottom,
                     column.drawTop, column.drawBottom);
    }
    writeSyncLog("\t<\\TERRAIN>\n");
    writeSyncLog("<\\GAMESTATE>\n");
    firstStateCapture = 0;
}

void resetCelebration()
{
    winner = -1;
    celebrationClock = 0.0;
    celebrationInterval = kSlowestBurst;
    celebrationHue = 0;
    hueClock = 0.0;
}

void updateCelebration()
{
    if (gamePhase != PHASE_GAME_OVER)
        return;
    // The cursor is shown before the winner is looked up, because a tie needs it for the prompt
    // too.
    cursorVisible = 1;
    const Tank* tank = winner >= 0 ? tankByIndex(winner) : nullptr;
    if (!tank)
        return;
    celebrationClock += stepSeconds;
    // A long frame can owe several bursts. Each pass pays off the old interval before drawing the
    // next one: a random 500 gives 0.2 - 0.05 = 0.15 s.
    while (celebrationClock >= celebrationInterval)
    {
        celebrationClock -= celebrationInterval;
        celebrationInterval =
            kSlowestBurst + randomInt(1000) * (kFastestBurst - kSlowestBurst) / 1000.0;
        const double direction = kConeStart + randomInt(1000) * (kConeEnd - kConeStart) / 1000.0;
        const double distance = randomInt(1000) * 0.03 + 50.0;
        const int32_t kind = randomInt(4);
        createEmitter(gravParticles, tank->x + std::cos(direction) * distance,
                      tank->y + std::sin(direction) * distance, kBurstLifetime,
                      kConfettiNames[kind]);
        // The first entry is silence, so about one burst in five makes no sound.
        const int sounds[5] = {-1, bigPopSound, popSound, wooshPopSound, cannonPopSound};
        const int32_t pick = randomInt(5);
        if (pick > 0)
            playSound(sounds[pick]);
    }
    hueClock += stepSeconds;
    // At 300 degrees a second the wave goes round in 1.2 s, independent of the frame rate.
    while (hueClock > kHueStep)
    {
        celebrationHue = celebrationHue >= 359 ? 0 : celebrationHue + 1;
        hueClock -= kHueStep;
    }
}

void layoutPlayAgain()
{
    playAgainClock = 0.0;
    yesBox = answerBox("YES", kYesCentreX);
    noBox = answerBox("NO", kNoCentreX);
}

void updatePlayAgain()
{
    if (gamePhase != PHASE_GAME_OVER)
        return;
    playAgainClock += stepSeconds;
    // The clock has already advanced here, so the delay also runs down while the quit box is open.
    if (anyBoxShown() || leavingGame || playAgainClock < kPromptDelay)
        return;
    getMousePos(mousePos);
    playAgainClock = kPromptDelay;
    // Both keys and the click are taken before any is judged. If Y and N arrive together, yes
    // wins; a click outside both boxes does nothing.
    const int yes = takeKeyPress('Y');
    const int no = takeKeyPress('N');
    const int click = takeLeftClick();
    if (!yes && !no && !click)
    {
        const bool over = contains(yesBox, mousePos) || contains(noBox, mousePos);
        currentCursor = over ? cursorHover : cursorNormal;
        return;
    }
    if (yes || (click && contains(yesBox, mousePos)))
    {
        playSound(clickSound);
        os::sleepMs(kClickPauseMs);
        // A new game starts with the shop.
        requestedScene = SCENE_SHOP;
    }
    else if (no || (click && contains(noBox, mousePos)))
    {
        playSound(clickSound);
        os::sleepMs(kClickPauseMs);
        // No scene is requested here. leavingGame also makes this function return early from now
        // on, so the answer cannot be changed during the fade.
        leavingGame = 1;
        leaveFade = 0.5;
    }
}

void layoutEndGameBox()
{
    endGameBox.Open(&frameImage, &backgroundImage, &screenGrid, &treb20Font, &treb11Font,
                    &treb11Font, 280, 205, 520, 307);
    endGameBox.SetTitle("^1End Game", 12, 10);
    endGameBox.SetText("^1Are you sure you want to quit?");
    endGameBox.SetButtonCount(2);
    endGameBox.buttons[0].SetLabel("^1Yes");
    endGameBox.buttons[1].SetLabel("^1No");
    endGameBox.buttonCallbacks[0] = confirmQuitMatch;
    endGameBox.buttonCallbacks[1] = cancelQuitMatch;
    endGameBox.border = WidgetColour{255, 255, 255, 255};
    endGameBox.fill = WidgetColour{25, 25, 25, 255};
    endGameBox.clickSound = clickSound;
    // Hidden, and never drawn: a box that counts as shown wipes its place with the bare
    // backdrop at the first draw, leaving a hole in the field.
    endGameBox.Close();
}

void toggleEndGameBox()
{
    playSound(clickSound);
    if (endGameBox.visible)
    {
        endGameBox.Close();
        endGameBox.redraw = 1;
        restoreFieldUnderEndGameBox();
        // Closing the box during a computer's turn or a shot in flight must not hand over the
        // controls, so they open only if a person may act.
        unlockForIdleHuman();
        return;
    }
    controlsLocked = 1;
    currentCursor = cursorNormal;
    endGameBox.visible = 1;
    endGameBox.redraw = 1;
    // A drag of the angle, power or weapon is ended, so it does not carry on beneath the box.
    if (gamePhase == PHASE_DRAG_ANGLE || gamePhase == PHASE_DRAG_POWER ||
        gamePhase == PHASE_DRAG_WEAPON)
        endDrag();
}

void confirmQuitMatch()
{
    os::sleepMs(kClickPauseMs);
    leaveMatch();
}

void cancelQuitMatch()
{
    restoreFieldUnderEndGameBox();
    unlockForIdleHuman();
}

// Only requests the title scene. The lock is released so that it does not outlast the match.
void leaveMatch()
{
    requestedScene = SCENE_TITLE;
    controlsLocked = 0;
}

void drawGameOverText(uint8_t* pixels, int32_t pitch)
{
    if (gamePhase != PHASE_GAME_OVER)
        return;
    if (winner < 0)
    {
        // The tie text sits between the two lines of the prompt, so it disappears as soon as the
        // prompt is due.
        if (playAgainClock < kPromptDelay)
            drawRampText(pixels, pitch, "IT'S A TIE!", 400, kTieY);
        return;
    }
    const Tank* tank = tankByIndex(winner);
    if (!tank)
        return;
    const uint32_t white = packRGB(*currentPixelFormat, 255, 255, 255);
    for (int32_t i = 0; i < 7; ++i)
    {
        const int32_t angle = winnerLetterAngle(celebrationHue, i);
        const Image* glyph = treb20Font.glyphs[uint8_t(kWinnerText[i])];
        const int32_t x = int32_t(tank->x - 40.5 + kWinnerOffsets[i]);
        const int32_t y = int32_t(tank->y - 60.0 + 10.0 * sinTable[angle] / 1024.0);
        if (glyph)
        {
            glyph->AlphaFillClipped(pixels, pitch, x, y, white);
            // The rectangle is worked out from the glyph's offset and hotspot, since the picture
            // does not start exactly at x, y.
            addDirtyRect(
                PlayfieldRect, screenGrid, placedCoordinate(x, glyph->xOffset, glyph->hotspotX),
                placedCoordinate(y, glyph->yOffset, glyph->hotspotY), glyph->width, glyph->height);
        }
    }
}

void drawPlayAgain(uint8_t* pixels, int32_t pitch)
{
    // The prompt's clock stops at the delay, so reaching it shows the prompt.
    if (gamePhase != PHASE_GAME_OVER || playAgainClock < kPromptDelay)
        return;
    drawOverlayText(largeFont, pixels, pitch, "PLAY AGAIN?", 400, kPromptY, nullptr);
    // An answer lights up only while updatePlayAgain would accept it, not under the quit box or
    // once the player is leaving.
    const bool answering = !anyBoxShown() && !leavingGame;
    drawOverlayText(largeFont, pixels, pitch, "YES", kYesCentreX, kAnswerY,
                    answering && contains(yesBox, mousePos) ? &highlightPalette : nullptr);
    drawOverlayText(largeFont, pixels, pitch, "/", 400, kAnswerY, nullptr);
    drawOverlayText(largeFont, pixels, pitch, "NO", kNoCentreX, kAnswerY,
                    answering && contains(noBox, mousePos) ? &highlightPalette : nullptr);
}
