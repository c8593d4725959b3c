// Shots, turns and volleys of a match played through the game's frames on the null layer: what
// a slot fires, where a shot starts, what a shot clears, how turns pass and volleys count, the
// end of the game with its winner, its high scores and the play-again choice.
#include "src/screens/turns.h"

#include "engine/emitters.h"
#include "engine/particles.h"
#include "platform/bbuf.h"
#include "platform/os/keys.h"
#include "src/battle/partkinds.h"
#include "src/battle/shotparts.h"
#include "src/battle/tank.h"
#include "src/battle/triggerrun.h"
#include "src/settings/gamesettings.h"
#include "src/settings/highscores.h"
#include "tests/src/screens/match_fixture.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Index of the option in gameOptionRows. With its value at 0 a shot leaves at the barrel's angle
// alone; with 1 the body's angle is added.
constexpr int32_t kTurretOrientationRow = 3;

class TurnsTest : public MatchFixture
{
protected:
    void TearDown() override
    {
        // The option rows are global and outlive the match, so the value goes back to 0 here,
        // which also covers a test that stopped at a failed assertion.
        gameOptionRows[kTurretOrientationRow].value = 0;
        MatchFixture::TearDown();
    }
    // The last line of the sync log that starts with `tag`, empty when there is none.
    static std::string lastLine(const std::string& tag)
    {
        const std::string log = syncLog();
        const size_t at = log.rfind(tag);
        if (at == std::string::npos)
            return {};
        // If the line has no end yet, find gives npos and substr stops at the end of the log, so
        // an unfinished last line is returned as far as it goes.
        return log.substr(at, log.find('\n', at) - at);
    }
    static std::string attribute(const std::string& line, const std::string& key)
    {
        // The first place where the key is followed by an equals sign and a quote counts, so a key
        // must not be the tail of an earlier attribute's name. An absent attribute gives
        // "missing", which keeps it apart from one that is present but empty.
        const size_t at = line.find(key + "=\"");
        if (at == std::string::npos)
            return "missing";
        const size_t start = at + key.size() + 2;
        return line.substr(start, line.find('"', start) - start);
    }
    static std::string fixed(double value)
    {
        char text[64];
        // Values are compared as text with six decimals, so 300.0 is expected as "300.000000".
        std::snprintf(text, sizeof text, "%f", value);
        return text;
    }
    // Pixels of the back buffer in rows y1..y2 - 1 around the middle that differ from the frame
    // image: what the frame drew over the still picture.
    static int overlayPixels(int32_t y1, int32_t y2)
    {
        int changed = 0;
        for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = 250; x < 550; ++x)
                changed +=
                    std::memcmp(bbuf.dib.bits.data() + size_t(y) * bbuf.dib.pitch + size_t(x) * 4,
                                frameImage.pixels + size_t(y) * frameImage.pitch + size_t(x) * 4,
                                4) != 0;
        return changed;
    }
    // Waits out the tanks' settling at the start, so that a shot starts from where they stand.
    void settle()
    {
        // A failed assertion in a helper returns only from the helper; the test that called it
        // goes on, already marked as failed.
        ASSERT_TRUE(driver.runUntil([] { return !isAnythingActive(); }));
    }
};

TEST_F(TurnsTest, ASlotOutsideTheChoicesFiresNothingAndTheTurnStaysOpen)
{
    struct Case
    {
        bool allWeapons; // the players hold none: every enabled weapon is a choice
        int32_t slot;
        const char* fired; // the weapon named in the FIRE line, "" for none
    };
    // With three weapons to choose from, the slots run from 0 to 2, so -1 and 3 are the nearest
    // values outside on either side. The same limits are tried for held weapons and for the mode
    // in which all enabled ones can be chosen.
    const Case cases[] = {
        {false, -1, ""}, {false, 3, ""}, {false, 2, "Puff"},
        {true, -1, ""},  {true, 3, ""},  {true, 0, "Lob"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.allWeapons) + " slot " + std::to_string(c.slot));
        gameConfig.syncLogTxt = 1;
        if (c.allWeapons)
            enterHotSeat(3);
        else
            enterHotSeat(3, {kLob, kSnap, kPuff});
        ASSERT_EQ(allWeaponsMode, c.allWeapons ? 1 : 0);
        currentTank()->m_weapon = c.slot;
        fireShot();
        // A refused shot still writes its FIRE line, with an empty weapon. Without the line the
        // attribute would read "missing" and the comparison would fail.
        EXPECT_EQ(attribute(lastLine("<FIRE "), "weapon"), c.fired);
        const bool fires = c.fired[0] != 0;
        EXPECT_EQ(shotInProgress, fires ? 1 : 0);
        EXPECT_EQ(triggerInstances.empty(), !fires);
        EXPECT_EQ(controlsLocked, fires ? 1 : 0);
        if (!fires)
        {
            // The frames that follow must not pass the turn late either, so the tank and the turn
            // count are read only after a hundred of them.
            for (int n = 0; n < 100; ++n)
                driver.frame();
            EXPECT_EQ(currentTankIndex, 0);
            EXPECT_EQ(turnCount, 0);
        }
        // A shot may still be in flight, so each case ends by stopping the driver and starting it
        // afresh for the next one.
        driver.stop();
        ASSERT_TRUE(driver.start(folder));
    }
}

TEST_F(TurnsTest, TheWeaponLeavesTheInventoryAtTheEndOfItsTurnNotWhenFired)
{
    enterHotSeat(3, {kLob, kSnap, kPuff});
    // The middle slot is fired so that the removal has to close a gap: Puff moves from slot 2 to
    // slot 1 while Lob stays in slot 0.
    currentTank()->m_weapon = 1;
    fireShot();
    ASSERT_EQ(shotInProgress, 1);
    EXPECT_EQ(playerRecords[0].weaponCount, 3);
    ASSERT_TRUE(driver.runUntilTurnEnd());
    EXPECT_EQ(playerRecords[0].weaponCount, 2);
    EXPECT_EQ(playerRecords[0].weaponSlots[0], kLob);
    EXPECT_EQ(playerRecords[0].weaponSlots[1], kPuff);
    EXPECT_EQ(playerRecords[1].weaponCount, 3);
}

TEST_F(TurnsTest, TheShotStartsAtTheBarrelTipAtTheTruncatedLaunchAngle)
{
    struct Case
    {
        int turret;
        double body;
        double barrel;
        double launch;
        bool leftward; // the tip moved 0.1 to the left
    };
    // With the option on, body and barrel are added and the fraction is cut: 350 + 300.5 = 650.5
    // gives 650, with no turn taken off. A negative body angle first gains a full turn, so -20
    // becomes 340 and 340 + 250 gives 590. The move to the left appears only with a body angle of
    // 0: barrels at 270, 270.7 and 299.5 have it, those at 250 and 300 do not, and a body at 5
    // loses it even at 270.
    const Case cases[] = {
        {0, 10.0, 300.0, 300.0, false},  {1, 10.0, 300.0, 310.0, false},
        {1, 350.0, 300.5, 650.0, false}, {1, -20.0, 250.0, 590.0, false},
        {0, 0.0, 270.0, 270.0, true},    {0, 0.0, 270.7, 270.0, true},
        {0, 0.0, 250.0, 250.0, false},   {0, 0.0, 300.0, 300.0, false},
        {1, 0.0, 299.5, 299.0, true},    {0, 5.0, 270.0, 270.0, false},
    };
    gameConfig.syncLogTxt = 1;
    enterHotSeat(3, {kPuff, kPuff, kPuff});
    settle();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.body) + " / " + std::to_string(c.barrel));
        gameOptionRows[kTurretOrientationRow].value = c.turret;
        Tank& tank = *currentTank();
        tank.m_bodyAngle = c.body;
        tank.m_barrelAngle = c.barrel;
        // The tip is taken after the angles are set and before the shot, so it is the place the
        // shot must start from. The turn does not pass between the cases, so it is tank 0 that
        // fires each time.
        const double tipX = tank.BarrelTipX();
        const double tipY = tank.BarrelTipY();
        fireShot();
        const std::string launch = lastLine("<TRIGGERLAUNCH ");
        EXPECT_EQ(attribute(launch, "angle"), fixed(c.launch));
        EXPECT_EQ(attribute(launch, "x"), fixed(c.leftward ? tipX - 0.1 : tipX));
        EXPECT_EQ(attribute(launch, "y"), fixed(tipY));
        EXPECT_EQ(attribute(launch, "power"), fixed(tank.m_power));
        EXPECT_EQ(attribute(launch, "tank"), "0");
        // The log shows the angle as the player reads it.
        EXPECT_EQ(attribute(lastLine("<FIRE "), "angle"), fixed(360.0 - c.barrel));
    }
}

TEST_F(TurnsTest, HotSeatTurnsAlternateAndTenVolleysEndTheGame)
{
    struct Row
    {
        int32_t tank;
        int turnCount;
        int volley;
        int phase;
    };
    // Each row is the state after a turn has ended. The left player's shot raises turnCount to 1;
    // the right player's completes the volley, so volley goes up and turnCount returns to 0. The
    // twentieth turn makes volley 10 and ends the game.
    const Row rows[20] = {
        {1, 1, 0, PHASE_AIM}, {0, 0, 1, PHASE_AIM},        {1, 1, 1, PHASE_AIM},
        {0, 0, 2, PHASE_AIM}, {1, 1, 2, PHASE_AIM},        {0, 0, 3, PHASE_AIM},
        {1, 1, 3, PHASE_AIM}, {0, 0, 4, PHASE_AIM},        {1, 1, 4, PHASE_AIM},
        {0, 0, 5, PHASE_AIM}, {1, 1, 5, PHASE_AIM},        {0, 0, 6, PHASE_AIM},
        {1, 1, 6, PHASE_AIM}, {0, 0, 7, PHASE_AIM},        {1, 1, 7, PHASE_AIM},
        {0, 0, 8, PHASE_AIM}, {1, 1, 8, PHASE_AIM},        {0, 0, 9, PHASE_AIM},
        {1, 1, 9, PHASE_AIM}, {0, 0, 10, PHASE_GAME_OVER},
    };
    const std::string scoresBefore = readFile(userFilePath("score.dat"));
    // Ten weapons each is one for every volley, so both inventories run out exactly when the game
    // ends.
    enterHotSeat(11, {kSnap, kSnap, kSnap, kSnap, kSnap, kSnap, kSnap, kSnap, kSnap, kSnap});
    for (int turn = 0; turn < 20; ++turn)
    {
        SCOPED_TRACE("turn " + std::to_string(turn + 1));
        ASSERT_EQ(controlsLocked, 0) << "a person's turn opens the controls";
        ASSERT_TRUE(driver.fireAndFinishTurn());
        EXPECT_EQ(currentTankIndex, rows[turn].tank);
        EXPECT_EQ(turnCount, rows[turn].turnCount);
        EXPECT_EQ(volley, rows[turn].volley);
        EXPECT_EQ(gamePhase, rows[turn].phase);
    }
    EXPECT_EQ(playerRecords[0].weaponCount, 0);
    EXPECT_EQ(playerRecords[1].weaponCount, 0);
    // The blasts harm nobody: a tie, and the game of two people is entered in the tables.
    EXPECT_EQ(winner, -1);
    EXPECT_EQ(controlsLocked, 1);
    const std::string scores = readFile(userFilePath("score.dat"));
    EXPECT_NE(scores, scoresBefore);
    EXPECT_NE(scores.find("LEFT"), std::string::npos);
    EXPECT_NE(scores.find("RIGHT"), std::string::npos);

    // A tie starts no confetti while its text stands, nor after.
    for (int n = 0; n < 30; ++n)
        driver.frame();
    // The tie's text stands across rows 226 to 237, between the prompt and the answers to come.
    EXPECT_GT(overlayPixels(226, 238), 0);
    EXPECT_EQ(emitterInstances.Count(), 0);
    ASSERT_TRUE(driver.runUntil([] { return playAgainClock >= 3.0; }));
    // One more frame is run so that the picture has been drawn with the clock past 3 before its
    // pixels are compared. By then the tie's text is gone and the question and its answers stand
    // above and below its rows.
    driver.frame();
    EXPECT_EQ(overlayPixels(226, 238), 0);
    EXPECT_GT(overlayPixels(198, 226), 0) << "PLAY AGAIN?";
    EXPECT_GT(overlayPixels(238, 266), 0) << "YES / NO";
    EXPECT_EQ(emitterInstances.Count(), 0);
    // A first index of -1 means the particle list is empty.
    EXPECT_EQ(gravParticles.m_first, -1);
    driver.queueKey('Y');
    ASSERT_TRUE(driver.runUntil([] { return requestedScene == SCENE_SHOP; }, 5));
}

TEST_F(TurnsTest, TheHigherScoreWinsAndEqualScoresTie)
{
    struct Case
    {
        int32_t first, second;
        int winner;
    };
    const Case cases[] = {{30, 10, 0}, {10, 30, 1}, {20, 20, -1}, {0, 1, 1}};
    enterHotSeat(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + ":" + std::to_string(c.second));
        // One match serves all the cases, and each checkVolley ends the game, so the phase, the
        // volley and the turn count are put back first. With two turns played in the volley after
        // 9, the call completes the tenth.
        gamePhase = PHASE_AIM;
        volley = 9;
        turnCount = 2;
        playerRecords[0].score = c.first;
        playerRecords[1].score = c.second;
        checkVolley();
        EXPECT_EQ(volley, 10);
        EXPECT_EQ(gamePhase, PHASE_GAME_OVER);
        EXPECT_EQ(winner, c.winner);
        EXPECT_EQ(playerArrowVisible, 0);
    }
}

TEST_F(TurnsTest, AWinnerIsCelebratedWithConfettiAndNoLeadsToTheTitle)
{
    enterHotSeat(13, {kPuff, kPuff});
    // This stands for nine volleys done and one turn played in the tenth, so a single shot ends
    // the game. The 40 points put the first player ahead.
    volley = 9;
    turnCount = 1;
    playerRecords[0].score = 40;
    ASSERT_TRUE(driver.fireAndFinishTurn());
    ASSERT_EQ(gamePhase, PHASE_GAME_OVER);
    ASSERT_EQ(winner, 0);
    // The emitters are waited for first and their particles after them; the last argument of each
    // wait limits how long it may take.
    ASSERT_TRUE(driver.runUntil([] { return emitterInstances.Count() > 0; }, 30));
    ASSERT_TRUE(driver.runUntil([] { return gravParticles.m_first != -1; }, 30));
    // The wave of "Winner!" runs through the degrees and starts again past 359.
    ASSERT_TRUE(driver.runUntil([] { return celebrationHue > 300; }, 120));
    ASSERT_TRUE(driver.runUntil([] { return celebrationHue < 10; }, 120));
    // The answer is sent only once the clock has reached 3, the point from which the tie test sees
    // the question and its answers on the screen.
    ASSERT_TRUE(driver.runUntil([] { return playAgainClock >= 3.0; }));
    driver.queueKey('N');
    ASSERT_TRUE(driver.runUntil([] { return currentScene == SCENE_TITLE; }, 5));
}

TEST(WinnerWave, EachLetterIsFortyDegreesOnAndAFullTurnLoses359)
{
    struct Case
    {
        int32_t hue;
        int32_t angles[7];
    };
    // A letter's angle is the hue plus 40 for each letter before it, less 359 once the sum is over
    // 359. With a hue of 200 the fifth letter comes to 360 and becomes 1, while 359 itself stays
    // as it is. The largest sum, 359 + 240 = 599, needs the subtraction only once.
    const Case cases[] = {
        {0, {0, 40, 80, 120, 160, 200, 240}},
        {200, {200, 240, 280, 320, 1, 41, 81}},
        {330, {330, 11, 51, 91, 131, 171, 211}},
        {359, {359, 40, 80, 120, 160, 200, 240}},
    };
    for (const Case& c : cases)
        for (int32_t letter = 0; letter < 7; ++letter)
            EXPECT_EQ(winnerLetterAngle(c.hue, letter), c.angles[letter])
                << "hue " << c.hue << " letter " << letter;
}

TEST_F(TurnsTest, TheComputersTurnsKeepTheControlsLocked)
{
    // The temporary array lives only to the end of this statement, so the pointer to its weapons
    // is good only during the call.
    MatchSetup setup = hotSeatSetup(3, std::array<int32_t, 2>{kSnap, kSnap}.data(), 2);
    setup.mode = MODE_ONE_PLAYER;
    setup.players[1].computer = 1;
    ASSERT_TRUE(driver.enter(setup));
    EXPECT_EQ(turnSource(), TURN_LOCAL_CONTROLS);
    // The person's turn is played through first, so the change of turn itself must hand over to
    // the computer and leave the controls locked.
    ASSERT_TRUE(driver.fireAndFinishTurn());
    ASSERT_EQ(currentTankIndex, 1);
    EXPECT_EQ(turnSource(), TURN_COMPUTER);
    EXPECT_EQ(controlsLocked, 1);
    // The keys do not fire for the computer; its own player plays the turn.
    driver.queueKey(os::kVkSpace);
    // Nothing may be fired within these 60 frames, so the stretch has to stay shorter than the
    // time the computer takes before its own shot.
    for (int n = 0; n < 60; ++n)
        driver.frame();
    EXPECT_EQ(shotInProgress, 0);
    EXPECT_EQ(controlsLocked, 1);
    EXPECT_EQ(currentCursor, cursorBusy);
    EXPECT_EQ(currentTankIndex, 1);
}

TEST_F(TurnsTest, TargetPracticeCountsNoVolleys)
{
    enter(MODE_TARGET_PRACTICE);
    ASSERT_EQ(allWeaponsMode, 1);
    EXPECT_EQ(tankByIndex(0)->m_movesLeft, 99);
    EXPECT_EQ(tankByIndex(1)->m_movesLeft, 99);
    tankByIndex(0)->m_weapon = tankByIndex(1)->m_weapon = kSnap;
    // Thirty turns go well past the twenty that end a game of two people. turnCount is never set
    // back here and goes up to 30, so the tank whose turn it is follows from whether the count is
    // odd or even.
    for (int turn = 1; turn <= 30; ++turn)
    {
        SCOPED_TRACE("turn " + std::to_string(turn));
        ASSERT_TRUE(driver.fireAndFinishTurn());
        EXPECT_EQ(currentTankIndex, turn % 2);
        EXPECT_EQ(turnCount, turn);
        EXPECT_EQ(volley, 0);
        EXPECT_EQ(gamePhase, PHASE_AIM);
    }
}

TEST_F(TurnsTest, AShotClearsWhatEveryKindLeftRunning)
{
    // The game's own packs: every weapon's trigger started on the tanks at once, stepped until
    // many kinds run side by side.
    driver.stop();
    ASSERT_TRUE(driver.start(gameFolder()));
    enterHotSeat(17);
    settle();
    for (int n = 0; n < enabledWeaponCount(); ++n)
    {
        const Tank& tank = *tankByIndex(n % 2);
        // The triggers are launched directly, past the turns and the inventory. They alternate
        // between the two tanks, and each starts one degree further round from 260.
        launchTrigger(enabledWeaponAt(n)->trigger, tank.BarrelTipX(), tank.BarrelTipY(), 260.0 + n,
                      15.0, 0.0, 0.0, n % 2);
    }
    std::vector<std::string> running;
    for (int step = 0; step < 2000 && running.size() < 8; ++step)
    {
        updateShotParts();
        // The list is built anew in each step, so the eight kinds must be running at the same
        // moment, not merely have run at some time.
        running.clear();
        for (const PartKindRow& row : partKindTable)
            if (row.anyActive && row.anyActive())
                running.push_back(row.keyword);
    }
    ASSERT_GE(running.size(), 8u) << "the packs left too few kinds running to show anything";
    currentTank()->m_weapon = -1; // nothing new starts
    // A slot of -1 fires nothing, yet fireShot must still clear the field. Whatever is active
    // after it can only be left over from the triggers above.
    fireShot();
    for (const PartKindRow& row : partKindTable)
        EXPECT_FALSE(row.anyActive && row.anyActive()) << row.keyword;
    EXPECT_EQ(emitterInstances.Count(), 0);
    for (const ParticleSystem& system : particleSystems)
        EXPECT_EQ(system.m_first, -1);
}

} // namespace
