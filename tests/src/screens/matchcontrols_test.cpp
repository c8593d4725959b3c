// The match's panel controls on the null layer with the built art: what each control does to
// the current tank, the wheel areas, the three drags, and the read-outs' pixels.
#include "src/screens/matchcontrols.h"

#include "engine/rasterkernels.h"
#include "platform/mathutil.h"
#include "src/battle/tank.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "src/screens/match.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/src/screens/screen_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Both the angle and the power read-out are looked up at this x. readoutArea reaches 60 pixels to
// either side, so columns 463 to 583 are compared.
constexpr int32_t kReadoutX = 523;
constexpr int32_t kAngleY = 496;
constexpr int32_t kPowerY = 563;
constexpr int32_t kMovesX = 285;
constexpr int32_t kMovesY = 493;

// The pitch counts bytes and a pixel takes four, so this suits 32-bit images and does no bounds
// check. The mask drops the top byte, which lets two pixels with the same colour but different
// spare bits compare equal.
uint32_t pixelOf(const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y)
{
    uint32_t value = 0;
    std::memcpy(&value, pixels + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
    return value & 0xFFFFFF;
}

uint32_t framePixel(int32_t x, int32_t y)
{
    return pixelOf(frameImage.pixels, frameImage.pitch, x, y);
}

// Packs through screenPixelFormat and masks as pixelOf does, so the result can be compared
// directly with framePixel.
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return packRGB(screenPixelFormat, r, g, b) & 0xFFFFFF;
}

// An 800 x 600 stand-in for the locked back buffer, filled with one colour.
struct LockedBuffer
{
    explicit LockedBuffer(uint32_t fill) : pixels(size_t(800) * 600, fill) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(pixels.data()); }
    // In bytes, 3200 a row, as the drawing functions take it; at() indexes the same memory in
    // whole pixels.
    static constexpr int32_t pitch = 800 * 4;
    uint32_t at(int32_t x, int32_t y) const
    {
        return pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
    }
    // Tests that compare whole vectors also compare the top byte, which at() masks away.
    std::vector<uint32_t> pixels;
};

// Puts a two-player match into the aiming phase: three weapons, two level tanks and the panel
// drawn. The controls work on globals, so whatever a test changes there outlives it unless the
// test or TearDown puts it back.
class MatchControlsTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        gameMode = MODE_TWO_PLAYERS;
        gamePhase = PHASE_AIM;
        allWeaponsMode = 0;
        gameOptionRows[3].value = 0;
        // The file numbers its weapons from 1 while the slots filled below hold indices from 0, so
        // slot value 2 stands for Landslide.
        parseWeaponText("Pack\n3\nWEAPON_INDEX: 1\nWEAPON: Pebble\n{\n}\nWEAPON_INDEX: 2\n"
                        "WEAPON: Boulder\n{\n}\nWEAPON_INDEX: 3\nWEAPON: Landslide\n{\n}\nDONE\n",
                        "three.wep");
        for (int n = 0; n < 2; ++n)
        {
            PlayerRecord& player = playerRecords[n];
            // Wipes the whole record first, so no field set by an earlier test survives beside the
            // ones filled here.
            player = PlayerRecord{};
            std::snprintf(player.name, sizeof player.name, "%s", n == 0 ? "Alda" : "Brannoc");
            player.colour = n == 0 ? 2 : 5;
            player.weaponCount = 3;
            // Slot n holds catalogue entry n, so a test can read m_weapon as the slot and as the
            // weapon alike.
            for (int slot = 0; slot < 3; ++slot)
                player.weaponSlots[slot] = slot;
        }
        // Tanks left from before go first; the two added below are then the whole list, and index
        // 0 makes the first of them, the one at x 400, the current tank.
        freeAllTanks();
        currentTankIndex = 0;
        for (int n = 0; n < 2; ++n)
        {
            Tank& tank = *addTank();
            tank.m_index = n;
            tank.x = n == 0 ? 400 : 700;
            tank.y = 300;
            // The read-out shows 360 less the stored angle, so 300 reads 60 and 240 reads 120.
            tank.m_barrelAngle = n == 0 ? 300 : 240;
            tank.m_power = 20;
            tank.m_movesLeft = 4;
        }
        panelControlOperations[CONTROL_MOVE_LEFT] = moveTankLeft;
        panelControlOperations[CONTROL_MOVE_RIGHT] = moveTankRight;
        panelControlOperations[CONTROL_ANGLE_LEFT] = turnAngleLeft;
        panelControlOperations[CONTROL_ANGLE_RIGHT] = turnAngleRight;
        panelControlOperations[CONTROL_WEAPON_UP] = previousWeapon;
        panelControlOperations[CONTROL_WEAPON_DOWN] = nextWeapon;
        panelControlOperations[CONTROL_POWER_LEFT] = lowerPower;
        panelControlOperations[CONTROL_POWER_RIGHT] = raisePower;
        buildKeyRepeatTable();
        drawControlPanel();
        buildNameUnderlineRamp();
        // Cleared last, so no sound recorded during the set-up stays in the list that clicks()
        // counts.
        os::audioRecord.plays.clear();
    }
    // Undoes the set-up and puts the globals back to neutral values; the base fixture's part runs
    // last, after everything built on top of it is gone.
    void TearDown() override
    {
        freeAllTanks();
        unloadWeapons();
        keyRepeats.Destroy();
        for (ControlOperation& operation : panelControlOperations)
            operation = nullptr;
        weaponPopupImage.Destroy();
        // The crosshair test gets this pointer from art8Bank.Find, so it is dropped here and not
        // destroyed as the pop-up image is.
        crosshairImage = nullptr;
        gamePhase = PHASE_AIM;
        gameMode = MODE_ONE_PLAYER;
        controlsLocked = 0;
        for (PlayerRecord& player : playerRecords)
            player = PlayerRecord{};
        ScreenFixture::TearDown();
    }

    static Tank& tank() { return *currentTank(); }
    // Counts each recorded sound whose path contains "crick". The total runs on through the test,
    // so callers take it before and after a step and compare the difference.
    static int clicks()
    {
        os::audioRecord.finishPlaybacks();
        int count = 0;
        for (const std::string& path : os::audioRecord.plays)
            count += path.find("crick") != std::string::npos;
        return count;
    }
    static MousePos pointer()
    {
        MousePos at;
        getMousePos(at);
        return at;
    }
    // Moves the pointer and then reads it back into the global mousePos, so the two agree. Calling
    // setMousePos alone, as the drag tests do before each frame, leaves that refresh to the code
    // under test.
    static void pointAt(int32_t x, int32_t y)
    {
        setMousePos(x, y);
        getMousePos(mousePos);
    }

    // The frame around a read-out: wide enough for any text it shows.
    static std::vector<uint32_t> readoutArea(int32_t x, int32_t y)
    {
        // Row by row, 30 rows of 121 columns, so two areas compare equal only if all 3630 pixels
        // do.
        std::vector<uint32_t> area;
        for (int32_t row = y; row < y + 30; ++row)
            for (int32_t column = x - 60; column <= x + 60; ++column)
                area.push_back(framePixel(column, row));
        return area;
    }
    // What the read-out looks like showing `text`, drawn over the frame as the panel does.
    static std::vector<uint32_t> readoutOf(const char* text, const char* erase, int32_t x,
                                           int32_t y)
    {
        // This draws into the real frame. What the panel showed is lost afterwards, so a caller
        // has to copy it with readoutArea first.
        erasePanelText(erase, x, y);
        drawPanelText(text, x, y);
        return readoutArea(x, y);
    }
    // The read-out shows `expected` and not `wrong`.
    static void expectReadout(int32_t x, int32_t y, const char* erase, const char* expected,
                              const char* wrong)
    {
        // Copied before readoutOf overwrites it. The wrong text is tried first and the expected
        // one last, so the frame is left showing the expected text again. The wrong text proves
        // that the comparison can tell the two apart at all.
        const std::vector<uint32_t> shown = readoutArea(x, y);
        EXPECT_NE(shown, readoutOf(wrong, erase, x, y)) << "the wrong text looks the same";
        EXPECT_EQ(shown, readoutOf(expected, erase, x, y)) << expected;
    }
};

// One row of the control table: arrange sets up the tank or pointer, act runs the control, check
// looks at the result, and clicks is how many click sounds the act has to make.
struct ControlCase
{
    const char* name;
    std::function<void(Tank&)> arrange;
    std::function<void()> act;
    std::function<void(Tank&)> check;
    int clicks;
};

// Runs each row against the same tank, with the starting values renewed before it. Direct calls
// and wheel turns are mixed, since the wheel reaches the same controls according to where the
// pointer is.
TEST_F(MatchControlsTest, EachControlChangesItsValueWithinItsBounds)
{
    // The wheel rows probe points at or near the edges of the areas: x 482 still turns the angle
    // while x 481 does nothing. A wheel amount of -3 turns the barrel from 300 to 301, one step
    // and not three.
    const ControlCase cases[] = {
        {"a stored 300 reads 60", [](Tank& t) { t.m_barrelAngle = 300; }, drawAngleReadout,
         [](Tank&) { expectReadout(kReadoutX, kAngleY, "0000", "60\xF8", "300\xF8"); }, 0},
        {"a stored 0 reads 0, not 360", [](Tank& t) { t.m_barrelAngle = 0; }, drawAngleReadout,
         [](Tank&) { expectReadout(kReadoutX, kAngleY, "0000", "0\xF8", "360\xF8"); }, 0},
        {"angle left below 0 gains 360", [](Tank& t) { t.m_barrelAngle = 0.6; }, turnAngleLeft,
         [](Tank& t)
         {
             // The result is a whole degree: 0.6 less 1 is -0.4, plus 360 is 359.6, and the
             // fraction goes. The row after this one does the same upwards: 359.7 plus 1 less 360
             // is 0.7, which becomes 0.
             EXPECT_EQ(t.m_barrelAngle, 359.0);
             expectReadout(kReadoutX, kAngleY, "0000", "1\xF8", "0\xF8");
         },
         1},
        {"angle right above 359 loses 360", [](Tank& t) { t.m_barrelAngle = 359.7; },
         turnAngleRight, [](Tank& t) { EXPECT_EQ(t.m_barrelAngle, 0.0); }, 1},
        {"power right stops at 100", [](Tank& t) { t.m_power = 100; }, raisePower,
         [](Tank& t)
         {
             // The click still sounds at the limit, so a click does not mean that the value
             // changed.
             EXPECT_EQ(t.m_power, 100.0);
             expectReadout(kReadoutX, kPowerY, "000", "100", "101");
         },
         1},
        {"the wheel up over the power at 100 keeps 100",
         [](Tank& t)
         {
             t.m_power = 100;
             pointAt(500, 560);
         },
         [] { applyMouseWheel(1); }, [](Tank& t) { EXPECT_EQ(t.m_power, 100.0); }, 1},
        {"the wheel down over the power at 0 keeps 0",
         [](Tank& t)
         {
             t.m_power = 0;
             pointAt(431, 585);
         },
         [] { applyMouseWheel(-1); },
         [](Tank& t)
         {
             EXPECT_EQ(t.m_power, 0.0);
             expectReadout(kReadoutX, kPowerY, "000", "0", "-1");
         },
         1},
        {"the wheel up over the power area raises it", [](Tank&) { pointAt(430, 531); },
         [] { applyMouseWheel(1); }, [](Tank& t) { EXPECT_EQ(t.m_power, 21.0); }, 1},
        {"the wheel up over the angle area turns left", [](Tank&) { pointAt(563, 464); },
         [] { applyMouseWheel(1); }, [](Tank& t) { EXPECT_EQ(t.m_barrelAngle, 299.0); }, 1},
        {"the wheel down over the angle area turns right", [](Tank&) { pointAt(482, 517); },
         [] { applyMouseWheel(-3); }, [](Tank& t) { EXPECT_EQ(t.m_barrelAngle, 301.0); }, 1},
        {"the wheel down over the weapon area takes the next weapon",
         [](Tank&) { pointAt(236, 530); }, [] { applyMouseWheel(-1); },
         [](Tank& t) { EXPECT_EQ(t.m_weapon, 1); }, 1},
        {"the wheel up over the move area drives left", [](Tank&) { pointAt(237, 514); },
         [] { applyMouseWheel(1); },
         [](Tank& t)
         {
             // Driving left is a step of -1 pixel; the right-hand move further down expects 1.
             EXPECT_EQ(t.m_driving, 1);
             EXPECT_EQ(t.m_driveStep, -1);
         },
         1},
        {"the wheel outside every area does nothing", [](Tank&) { pointAt(481, 490); },
         [] { applyMouseWheel(1); },
         [](Tank& t)
         {
             // The starting angle of 300 and a tank at rest show that neither the angle nor the
             // move control took the wheel.
             EXPECT_EQ(t.m_barrelAngle, 300.0);
             EXPECT_EQ(t.m_driving, 0);
         },
         0},
        {"a move with none left only clicks", [](Tank& t) { t.m_movesLeft = 0; }, moveTankRight,
         [](Tank& t)
         {
             // With no moves left the phase has to stay at aiming; a change to PHASE_TANK_MOVING
             // without a drive under way would show here.
             EXPECT_EQ(t.m_driving, 0);
             EXPECT_EQ(gamePhase, PHASE_AIM);
         },
         1},
        {"a move drives one pixel every 1/30 s for two seconds", [](Tank&) {}, moveTankRight,
         [](Tank& t)
         {
             EXPECT_EQ(t.m_driving, 1);
             EXPECT_EQ(t.m_driveStep, 1);
             // One pixel each thirtieth of a second over 2.0 seconds comes to about 60 pixels a
             // move. The interval is a rounded quotient, hence the comparison with a tolerance.
             EXPECT_DOUBLE_EQ(t.m_driveInterval, 1.0 / 30.0);
             EXPECT_EQ(t.m_driveDuration, 2.0);
             EXPECT_EQ(gamePhase, PHASE_TANK_MOVING);
             EXPECT_EQ(t.m_movesLeft, 4) << "the match takes the move when the drive ends";
         },
         1},
        {"the next weapon stops at the last choice", [](Tank& t) { t.m_weapon = 2; }, nextWeapon,
         [](Tank& t) { EXPECT_EQ(t.m_weapon, 2); }, 1},
        {"the previous weapon stops at the first", [](Tank& t) { t.m_weapon = 0; }, previousWeapon,
         [](Tank& t) { EXPECT_EQ(t.m_weapon, 0); }, 1},
        {"without choices the next weapon keeps the slot",
         [](Tank& t)
         {
             // With a count of 0 the last choice would be slot -1. The slot has to stay at 2
             // instead of being pulled down to that or to 0, and the previous weapon keeps it in
             // the same way.
             playerRecords[0].weaponCount = 0;
             t.m_weapon = 2;
         },
         nextWeapon, [](Tank& t) { EXPECT_EQ(t.m_weapon, 2); }, 1},
        {"without choices the previous weapon keeps the slot",
         [](Tank& t)
         {
             playerRecords[0].weaponCount = 0;
             t.m_weapon = 2;
         },
         previousWeapon, [](Tank& t) { EXPECT_EQ(t.m_weapon, 2); }, 1},
        {"all weapons: the choices are the catalogue's",
         [](Tank& t)
         {
             // The player's own count is 0, which by the rows above would hold the slot still.
             // Moving from 1 to 2 therefore shows that the limit comes from the three weapons in
             // the catalogue.
             allWeaponsMode = 1;
             playerRecords[0].weaponCount = 0;
             t.m_weapon = 1;
         },
         nextWeapon, [](Tank& t) { EXPECT_EQ(t.m_weapon, 2); }, 1},
    };
    for (const ControlCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        Tank& t = tank();
        // Each value a row may change is set again, because rows share the tank and many rely on
        // these numbers: 299 and 21 are expected from 300 and 20. A new row that touches another
        // field needs its reset here.
        t.m_barrelAngle = 300;
        t.m_power = 20;
        t.m_weapon = 0;
        t.m_movesLeft = 4;
        t.m_driving = 0;
        t.m_driveStep = 0;
        gamePhase = PHASE_AIM;
        allWeaponsMode = 0;
        playerRecords[0].weaponCount = 3;
        // Set to visible so that the check at the end can see a control hide it.
        playerArrowVisible = 1;
        pointAt(700, 300);
        row.arrange(t);
        // Taken after arrange, so a sound made while setting up would not be counted against the
        // control.
        const int before = clicks();
        row.act();
        row.check(t);
        EXPECT_EQ(clicks() - before, row.clicks);
        // Rows without a click are plain redraws or a wheel turn that hits nothing; what becomes
        // of the arrow is left unchecked for those.
        if (row.clicks)
        {
            EXPECT_EQ(playerArrowVisible, 0);
        }
    }
}

// heldSteps is the last step, counted from 1, at which the key is still down; locked goes into
// controlsLocked for the whole row.
struct RepeatCase
{
    const char* name;
    int heldSteps;
    int locked;
    std::vector<int> turns; // the steps at which the barrel turned, up to step 340
};

// The repeat speeds up while the key is held: from the turn at step 2 the gaps are 87, 75, 62, 50,
// 38 and 25 steps. The first step with the key down turns nothing, so a key released straight
// after it has no effect.
TEST_F(MatchControlsTest, HoldingLeftTurnsTheBarrelOnTheRepeatSchedule)
{
    const RepeatCase cases[] = {
        {"held", 340, 0, {2, 89, 164, 226, 276, 314, 339}},
        {"released after its first step", 1, 0, {}},
        {"held with the controls locked", 340, 1, {}},
    };
    for (const RepeatCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The held row ends with the key still down and its repeat well advanced, so the table is
        // rebuilt to start each row from the beginning.
        buildKeyRepeatTable();
        tank().m_barrelAngle = 300;
        controlsLocked = row.locked;
        std::vector<int> turns;
        for (int step = 1; step <= 340; ++step)
        {
            // 37 is the virtual key code of the left arrow.
            inputState.keyStates[37] = step <= row.heldSteps ? 1 : 0;
            // A turn is recognised by the angle changing within the step, so the list records when
            // the control took effect and not when the key was looked at.
            const double before = tank().m_barrelAngle;
            runKeyRepeat();
            if (tank().m_barrelAngle != before)
                turns.push_back(step);
        }
        EXPECT_EQ(turns, row.turns);
        // Each turn is exactly one degree: seven turns take 300 to 293.
        EXPECT_EQ(tank().m_barrelAngle, 300.0 - double(row.turns.size()));
    }
    // Both are globals, so the key is let go and the lock lifted for whatever runs next.
    inputState.keyStates[37] = 0;
    controlsLocked = 0;
}

// One kind of drag with the phase it enters and the result it leaves. The weapon row has null
// texts, and the test skips its read-out checks by testing those pointers.
struct DragCase
{
    const char* name;
    void (*start)();
    int phase;
    int32_t mouseX; // where the pointer is moved to before each frame
    std::function<void(Tank&)> checkEnd;
    // The read-out: highlighted while dragged, plain once released; none for the weapon.
    int32_t readoutY;
    const char* erase;
    const char* during; // after the fourth frame
    const char* after;
};

// Walks each drag through five frames. The pointer is put at the same place before each one and
// still adds the same amount, because a frame's movement is measured from (400, 225) and not from
// the previous frame.
TEST_F(MatchControlsTest, ADragBegunWithTheButtonUpEndsAfterTheNextPressAndRelease)
{
    // A quarter of a unit goes with each pixel. Angle: 5 pixels right add 1.25 a frame, so 305
    // after four frames reads 55, and 306.25 after five is cut to 306 and reads 54. Power: 2
    // pixels left take off 0.5 a frame, giving 18 after four and 17.5, cut to 17, at the end.
    const DragCase cases[] = {
        {"angle", startAngleDrag, PHASE_DRAG_ANGLE, 405,
         // Five frames of 1.25 degrees each, truncated at the end.
         [](Tank& t) { EXPECT_EQ(t.m_barrelAngle, 306.0); }, kAngleY, "0000", "55\xF8", "54\xF8"},
        {"power", startPowerDrag, PHASE_DRAG_POWER, 398,
         [](Tank& t) { EXPECT_EQ(t.m_power, 17.0); }, kPowerY, "000", "18", "17"},
        {"weapon", startWeaponDrag, PHASE_DRAG_WEAPON, 400,
         [](Tank& t) { EXPECT_EQ(t.m_weapon, 0); }, 0, nullptr, nullptr, nullptr},
    };
    for (const DragCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        Tank& t = tank();
        t.m_barrelAngle = 300;
        t.m_power = 20;
        gamePhase = PHASE_AIM;
        // This is where the pointer should come back to once the angle or weapon drag is over.
        pointAt(520, 500);
        // Clears the button state left by the previous row, so the drag really begins with the
        // button up.
        resetInput();
        const int before = clicks();
        row.start();
        EXPECT_EQ(gamePhase, row.phase);
        EXPECT_EQ(cursorVisible, 0);
        // The pointer is moved to the centre point at the start, so the jump from (520, 500) does
        // not count as dragging.
        EXPECT_EQ(pointer().x, 400);
        EXPECT_EQ(pointer().y, 225);
        EXPECT_EQ(clicks() - before, 1);
        // Up, up, down, down, up: only the release after the press ends it. Each frame draws
        // its feedback, as the match does.
        const bool buttonDown[] = {false, false, true, true, false};
        LockedBuffer buffer(0);
        for (int frame = 0; frame < 5; ++frame)
        {
            EXPECT_EQ(gamePhase, row.phase) << "frame " << frame;
            recordLeftButton(buttonDown[frame]);
            setMousePos(row.mouseX, 225);
            runDrag();
            drawDragFeedback(buffer.data(), buffer.pitch);
            // Frame 3 is the last one with the button down, so the read-out is still in its
            // dragging colours; a frame later the drag has ended.
            if (frame == 3 && row.during)
            {
                const std::vector<uint32_t> shown = readoutArea(kReadoutX, row.readoutY);
                // The expected picture has to be drawn in the highlight colours too. The font is
                // shared, so the palette is taken off again straight after, or the plain read-outs
                // would come out highlighted.
                treb20Font.glyphPalette = &highlightPalette;
                EXPECT_EQ(shown, readoutOf(row.during, row.erase, kReadoutX, row.readoutY));
                treb20Font.glyphPalette = nullptr;
            }
        }
        EXPECT_EQ(gamePhase, PHASE_AIM);
        EXPECT_EQ(cursorVisible, 1);
        // A power drag's anchor is the bar's end, drawn last at power 18.
        EXPECT_EQ(pointer().x, row.phase == PHASE_DRAG_POWER ? 461 : 520);
        // Both coordinates follow from the bar: it runs from x 441 at power 0 to 555 at 100, so
        // power 18 adds 20.52 pixels and ends at 461. The final power of 17 would give 460, which
        // shows that the anchor dates from the last frame drawn during the drag.
        EXPECT_EQ(pointer().y, row.phase == PHASE_DRAG_POWER ? 546 : 500);
        // One click for the start and one for the release.
        EXPECT_EQ(clicks() - before, 2);
        row.checkEnd(t);
        if (row.after)
            expectReadout(kReadoutX, row.readoutY, row.erase, row.after, row.during);
    }
}

// Ends each drag by calling endDrag directly, after a single frame with the button up.
TEST_F(MatchControlsTest, EscapeEndsADragAsAReleaseDoesWithoutAClick)
{
    for (void (*start)() : {startAngleDrag, startPowerDrag, startWeaponDrag})
    {
        Tank& t = tank();
        t.m_barrelAngle = 300;
        t.m_power = 20;
        gamePhase = PHASE_AIM;
        pointAt(300, 560);
        resetInput();
        start();
        // Read after the start, whose own click is thus left out; the count must not rise any
        // more.
        const int started = clicks();
        // Seven pixels right of the centre are 1.75 units, so the angle reaches 301.75 and the
        // power 21.75 before the end cuts them to 301 and 21.
        setMousePos(407, 240);
        runDrag();
        endDrag();
        EXPECT_EQ(gamePhase, PHASE_AIM);
        EXPECT_EQ(cursorVisible, 1);
        // The power drag returns here as well, unlike in the test above: no feedback is drawn, so
        // the anchor never moves to the end of the bar.
        EXPECT_EQ(pointer().x, 300);
        EXPECT_EQ(pointer().y, 560);
        EXPECT_EQ(clicks(), started);
        // Each drag may change its own value only; the other one has to keep its starting number.
        EXPECT_EQ(t.m_barrelAngle, start == startAngleDrag ? 301.0 : 300.0);
        EXPECT_EQ(t.m_power, start == startPowerDrag ? 21.0 : 20.0);
    }
    // Outside a drag it changes nothing.
    tank().m_barrelAngle = 300.5;
    // The fraction has to survive, which shows that the cut to a whole degree belongs to the end
    // of a running drag.
    endDrag();
    EXPECT_EQ(tank().m_barrelAngle, 300.5);
}

// mouseY, offsets and slots run in parallel, one entry a frame, and must have the same length
// because the loop indexes all three by mouseY's size.
struct WeaponDragCase
{
    const char* name;
    int32_t weapons;
    int32_t startSlot;
    std::vector<int32_t> mouseY; // one frame each
    std::vector<int32_t> offsets;
    std::vector<int32_t> slots;
};

// The list scrolls by the pointer's distance from y 225, and its offset picks the slot, with 23
// pixels to a row.
TEST_F(MatchControlsTest, TheWeaponDragScrollsWithinThePopUpAndPicksTheRowUnderTheMarker)
{
    // First row: y 255 is 30 below the centre, giving -30 and slot 1. Then 335 asks for -140 and
    // is held at -46, the last of three weapons; 125 asks for 54 and is held at 0; 236 gives -11,
    // still slot 0. Without weapons neither the offset nor the slot moves, even when the slot is a
    // leftover 2.
    const WeaponDragCase cases[] = {
        {"three weapons", 3, 0, {255, 335, 125, 236}, {-30, -46, 0, -11}, {1, 2, 0, 0}},
        {"three weapons from the last", 3, 2, {225, 212}, {-46, -33}, {2, 1}},
        {"no weapons", 0, 0, {255, 100}, {0, 0}, {0, 0}},
        {"no weapons and a slot left from before", 0, 2, {255, 100}, {-46, -46}, {2, 2}},
    };
    for (const WeaponDragCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        playerRecords[0].weaponCount = row.weapons;
        tank().m_weapon = row.startSlot;
        resetInput();
        pointAt(300, 560);
        startWeaponDrag();
        // The drag opens with the list already scrolled to the current slot: slot 2 starts at -46.
        EXPECT_EQ(weaponDragOffset, -23 * row.startSlot);
        for (size_t frame = 0; frame < row.mouseY.size(); ++frame)
        {
            setMousePos(400, row.mouseY[frame]);
            runDrag();
            EXPECT_EQ(weaponDragOffset, row.offsets[frame]) << "frame " << frame;
            EXPECT_EQ(tank().m_weapon, row.slots[frame]) << "frame " << frame;
        }
        // The feedback shows the list in the window only when there is one.
        LockedBuffer buffer(0x123456);
        drawDragFeedback(buffer.data(), buffer.pitch);
        // Any change from the fill colour counts, black included, so this tells whether the window
        // was painted at this point whatever it shows there.
        EXPECT_EQ(buffer.at(300, 521) != 0x123456, row.weapons > 0);
        endDrag();
        EXPECT_EQ(gamePhase, PHASE_AIM);
    }
}

struct BarCase
{
    double power;
    int32_t endX;
};

// The end lies at 441 plus 1.14 pixels for each unit of power, cut to a whole pixel: 50 adds 57
// and 50.5 adds 57.57, so both end at 498. Values beyond the range are held at its ends, and a
// power that is not a number counts as 0.
TEST_F(MatchControlsTest, ThePowerBarEndsWhereThePowerSays)
{
    for (const BarCase& row :
         {BarCase{0, 441}, BarCase{50, 498}, BarCase{100, 555}, BarCase{50.5, 498},
          BarCase{std::nan(""), 441}, BarCase{250, 555}, BarCase{-3, 441}})
    {
        SCOPED_TRACE(row.power);
        tank().m_power = row.power;
        drawPowerBar(0);
        // The border has its own grey on each side: 55 left, 100 top, 85 right and 70 bottom.
        // Points on all four are read, so a side in the wrong place or shade shows up.
        EXPECT_EQ(framePixel(row.endX, 546), rgb(85, 85, 85));
        EXPECT_EQ(framePixel(row.endX, 542), rgb(100, 100, 100));
        EXPECT_EQ(framePixel(440, 542), rgb(100, 100, 100));
        EXPECT_EQ(framePixel(row.endX, 551), rgb(70, 70, 70));
        EXPECT_EQ(framePixel(440, 546), rgb(55, 55, 55));
        // At power 0 the right border stands directly beside the left one at 440, so there is no
        // inside to be red.
        if (row.endX - 1 > 440)
        {
            EXPECT_EQ(framePixel(row.endX - 1, 546), rgb(255, 0, 0));
        }
        // Rows with a short bar follow rows with a long one, 50.5 after 100 and -3 after 250, so
        // black to the right of the end also shows that the longer bar was erased.
        if (row.endX < 555)
        {
            EXPECT_EQ(framePixel(row.endX + 1, 546), rgb(0, 0, 0));
            EXPECT_EQ(framePixel(555, 551), rgb(0, 0, 0));
        }

        drawPowerBar(1);
        const uint8_t* first = highlightPalette.paletteEntries;
        // The highlighted bar takes its end colour from the palette's first entry, whose first
        // three bytes are red, green and blue.
        EXPECT_EQ(framePixel(row.endX, 546), rgb(first[0], first[1], first[2]));
        // The highlighted draw also moves the anchor to the end of the bar, the place where a
        // power drag gives the pointer back.
        EXPECT_EQ(dragAnchor.x, row.endX);
        EXPECT_EQ(dragAnchor.y, 546);
    }
}

// Works by counting lit pixels within the field, so it checks that something is drawn, or cleared,
// without depending on the exact glyphs.
TEST_F(MatchControlsTest, TheWeaponReadOutShowsTheSelectedWeaponOrNothing)
{
    auto litPixels = []
    {
        int lit = 0;
        for (int32_t y = 555; y <= 577; ++y)
            for (int32_t x = 244; x <= 377; ++x)
                lit += framePixel(x, y) != 0;
        return lit;
    };
    drawWeaponReadout();
    const int pebble = litPixels();
    EXPECT_GT(pebble, 0);
    tank().m_weapon = 2;
    drawWeaponReadout();
    EXPECT_NE(litPixels(), pebble) << "Landslide is drawn over Pebble's black";
    // A slot beyond the choices, and no choices at all, show an empty field.
    tank().m_weapon = 3;
    // Three choices fill slots 0 to 2, so slot 3 is the first one beyond them.
    drawWeaponReadout();
    EXPECT_EQ(litPixels(), 0);
    tank().m_weapon = 0;
    playerRecords[0].weaponCount = 0;
    drawWeaponReadout();
    EXPECT_EQ(litPixels(), 0);

    // A name far wider than the field stays inside it: the next read-out clears only that.
    unloadWeapons();
    // A row of W's one short of kWeaponNameSize makes a name that cannot fit the field of 134
    // pixels.
    const std::string name(kWeaponNameSize - 1, 'W');
    parseWeaponText(("Pack\n1\nWEAPON_INDEX: 1\nWEAPON: " + name + "\n{\n}\nDONE\n").c_str(),
                    "long.wep");
    playerRecords[0].weaponCount = 1;
    // Rows 540 to 589 over the full width, taken while the field is empty. The comparison below
    // finds a pixel again at (y - 540) * 800 + x, so both loops have to keep the same bounds and
    // order.
    std::vector<uint32_t> before;
    for (int32_t y = 540; y < 590; ++y)
        for (int32_t x = 0; x < 800; ++x)
            before.push_back(framePixel(x, y));
    drawWeaponReadout();
    // Makes sure the long name was drawn at all; an empty field would also leave everything
    // outside untouched.
    EXPECT_GT(litPixels(), 0);
    int outside = 0;
    for (int32_t y = 540; y < 590; ++y)
        for (int32_t x = 0; x < 800; ++x)
            if (x < 244 || x > 377 || y < 555 || y > 577)
                outside += framePixel(x, y) != before[size_t(y - 540) * 800 + size_t(x)];
    EXPECT_EQ(outside, 0);
}

TEST_F(MatchControlsTest, MovesReadOutIsHighlightedWhileTheTankDrives)
{
    drawMovesReadout();
    const std::vector<uint32_t> still = readoutArea(kMovesX, kMovesY);
    // The move redraws the read-out by itself: no drawMovesReadout call follows before the area is
    // read again.
    moveTankLeft();
    const std::vector<uint32_t> driving = readoutArea(kMovesX, kMovesY);
    EXPECT_NE(driving, still);
    treb20Font.glyphPalette = &highlightPalette;
    // The number is still 4, so the colours are what differs from the picture taken at rest.
    EXPECT_EQ(driving, readoutOf("4", "000", kMovesX, kMovesY));
    treb20Font.glyphPalette = nullptr;
}

// The crosshair's place is found by boxing the pixels drawn into an empty buffer and taking the
// middle of the box.
TEST_F(MatchControlsTest, TheCrosshairSits75PixelsFromThePivotAlongTheWholeDegreeAim)
{
    crosshairImage = art8Bank.Find("crosshair");
    ASSERT_NE(crosshairImage, nullptr);
    // Centred on its aim point as the match sets it up.
    crosshairImage->hotspotX = crosshairImage->originalWidth / 2;
    crosshairImage->hotspotY = crosshairImage->originalHeight / 2;
    struct AimCase
    {
        double barrel, body;
        int turret;
        int32_t x, y;
    };
    // Pivot (399, 293) for a level tank: 7 pixels up from the base point, the x a hair below
    // 400 with this pi and truncated; a half or whole turn falls a hair short of 75 likewise.
    for (const AimCase& row : {AimCase{300.7, 0, 0, 436, 229}, AimCase{180, 0, 0, 325, 293},
                               AimCase{270, 0, 1, 399, 219}, AimCase{270, 90, 1, 482, 300}})
    {
        SCOPED_TRACE(row.barrel + row.body);
        // For 300.7 the angle used is 300: the offsets 37.5 and -64.95 are cut to 37 and -64,
        // giving (436, 229); using the fraction would give x 437. With the body at 90 the seven
        // pixels up to the pivot lie along x and the aim points right, so 400 + 7 + 75 is 482 and
        // y stays at 300.
        tank().m_barrelAngle = row.barrel;
        tank().m_bodyAngle = row.body;
        gameOptionRows[3].value = row.turret;
        startAngleDrag();
        LockedBuffer buffer(0);
        drawDragFeedback(buffer.data(), buffer.pitch);
        // Started inside out, so the first lit pixel sets all four sides.
        int32_t left = 800, right = -1, top = 600, bottom = -1;
        // The search stops above row 450, so feedback drawn lower down, where the panel's
        // read-outs lie, cannot widen the box.
        for (int32_t y = 0; y < 450; ++y)
            for (int32_t x = 0; x < 800; ++x)
                if (buffer.at(x, y) != 0)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_EQ((left + right) / 2, row.x);
        EXPECT_EQ((top + bottom) / 2, row.y);
        // Ends the drag so that the next row starts one from the aiming phase again.
        endDrag();
    }
    gameOptionRows[3].value = 0;
    tank().m_bodyAngle = 0;
}

TEST_F(MatchControlsTest, NamesAreDrawnAsTheyStandAndScoresEraseCleanly)
{
    // Finds the leftmost and rightmost column that differ from the snapshot in rows 0 to 27. With
    // no difference it leaves 800 and -1, so left is then greater than right.
    auto changedColumns = [](const std::vector<uint32_t>& before, int32_t& left, int32_t& right)
    {
        left = 800;
        right = -1;
        for (int32_t y = 0; y < 28; ++y)
            for (int32_t x = 0; x < 800; ++x)
                if (pixelOf(backgroundImage.pixels, backgroundImage.pitch, x, y) !=
                    before[size_t(y) * 800 + size_t(x)])
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
    };
    // Sixty rows of the background image, not of the frame; changedColumns relies on this row
    // length of 800 for its index.
    auto snapshot = []
    {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 800; ++x)
                pixels.push_back(pixelOf(backgroundImage.pixels, backgroundImage.pitch, x, y));
        return pixels;
    };
    const std::vector<uint32_t> clean = snapshot();
    // A colour code and format specifiers are characters of the name like any other.
    std::memcpy(playerRecords[0].name, "^2%s%n%d", 9);
    // Colour codes are switched on in the shared font for this one draw, the setting under which a
    // leading ^2 could be swallowed. They go off again before the widths are measured.
    mediumFont.colourCodesOn = 1;
    drawPlayerName(0);
    mediumFont.colourCodesOn = 0;
    int32_t left = 0, right = 0;
    changedColumns(clean, left, right);
    EXPECT_GE(left, 5);
    EXPECT_GT(right, 5 + mediumFont.TextWidth("%s%n%d")) << "the ^2 is drawn, not taken";
    EXPECT_LT(right, 5 + mediumFont.TextWidth("^2%s%n%d"));

    // Repaints the background, which wipes the first name; the columns found next then belong to
    // the second player alone.
    drawControlPanel();
    drawPlayerName(1);
    changedColumns(clean, left, right);
    // The second name is set against the right: it may reach back from x 794 by its own width and
    // no further.
    EXPECT_LE(right, 793);
    EXPECT_GE(left, 794 - mediumFont.TextWidth("Brannoc"));

    drawControlPanel();
    shownScore[1] = 1234567;
    drawPlayerScore(1);
    // Without this check a score that was never drawn would pass the erase check below.
    EXPECT_NE(snapshot(), clean);
    erasePlayerScore(1);
    EXPECT_EQ(snapshot(), clean);
    shownScore[1] = 0;
}

// The line fills row 31 from 794 less the name's width up to x 793, so the pixels on either side
// and the row above are checked for staying as they were.
TEST_F(MatchControlsTest, TheUnderlineRunsUnderTheCurrentNameOnly)
{
    currentTankIndex = 1;
    const int32_t width = mediumFont.TextWidth("Brannoc");
    ASSERT_GT(width, 0);
    LockedBuffer buffer(0x010203);
    drawNameUnderline(buffer.data(), buffer.pitch);
    EXPECT_EQ(buffer.at(794 - width - 1, 31), 0x010203u);
    EXPECT_EQ(buffer.at(794, 31), 0x010203u);
    int drawn = 0;
    for (int32_t x = 794 - width; x < 794; ++x)
        drawn += buffer.at(x, 31) != 0x010203u;
    // The ramp starts black, so the line's first pixel may match nothing it replaced.
    EXPECT_GE(drawn, width - 1);
    EXPECT_EQ(buffer.at(794 - width + 1, 30), 0x010203u);

    // An empty name has no width: nothing is drawn, and the draw ends.
    playerRecords[1].name[0] = 0;
    // Compared as a whole buffer, so a stray pixel anywhere would show.
    LockedBuffer empty(0x010203);
    drawNameUnderline(empty.data(), empty.pitch);
    EXPECT_EQ(empty.pixels, LockedBuffer(0x010203).pixels);
    currentTankIndex = 0;

    // The current tank is the first one again, whose name does have a width, so an untouched
    // buffer here is due to the switch and not to an empty name.
    nameUnderlineOn = 0;
    LockedBuffer off(0x010203);
    drawNameUnderline(off.data(), off.pitch);
    EXPECT_EQ(off.pixels, LockedBuffer(0x010203).pixels);
}

// Takes 250 steps as the second, so a step is worth 220 / 250 or 0.88 of an entry. Steps therefore
// carry a fraction forward, and not every one turns the ramp.
TEST_F(MatchControlsTest, TheUnderlineRampTurns220EntriesASecond)
{
    uint8_t start[1024];
    std::memcpy(start, nameUnderlineRamp.paletteEntries, sizeof start);
    // Black to white over the first half and back over the second.
    EXPECT_EQ(start[0], 0);
    EXPECT_GT(start[127 * 4], 250);
    EXPECT_GT(start[128 * 4], 250);
    EXPECT_LT(start[255 * 4], 5);
    for (int step = 0; step < 250; ++step)
        cycleNameUnderlineRamp();
    // Looks for the smallest shift at which the ramp matches its starting state. Only the 256 - by
    // entries that have not wrapped round are compared; -1 would mean that no shift fits.
    int turned = -1;
    for (int by = 0; by < 256 && turned < 0; ++by)
        if (std::memcmp(nameUnderlineRamp.paletteEntries, start + by * 4, size_t(256 - by) * 4) ==
            0)
            turned = by;
    // One entry of slack, since the carried fractions may add up to slightly less than 220.
    EXPECT_GE(turned, 219);
    EXPECT_LE(turned, 220);
    // A copy is converted afresh from the turned entries and must equal what the ramp already
    // holds, or the line would be drawn in colours that lag behind its entries.
    PaletteBlock fresh = nameUnderlineRamp;
    convertPalette(*currentPixelFormat, fresh);
    EXPECT_EQ(std::memcmp(fresh.convertedPixels, nameUnderlineRamp.convertedPixels,
                          sizeof fresh.convertedPixels),
              0)
        << "the converted colours turned with their entries";
}

// A step that turns nothing still leaves the ramp converted for the format in use.
TEST_F(MatchControlsTest, TheUnderlineRampFollowsTheFormatInUse)
{
    // Starts the count afresh: the first step adds 0.88 of an entry, less than a whole one, so it
    // turns nothing.
    buildNameUnderlineRamp();
    PixelFormat format16;
    // The masks give five bits to red, six to green and five to blue.
    format16.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    PixelFormat* was = currentPixelFormat;
    currentPixelFormat = &format16;
    uint8_t entries[1024];
    std::memcpy(entries, nameUnderlineRamp.paletteEntries, sizeof entries);
    cycleNameUnderlineRamp();
    ASSERT_EQ(std::memcmp(entries, nameUnderlineRamp.paletteEntries, sizeof entries), 0)
        << "the first step turns nothing";
    PaletteBlock fresh = nameUnderlineRamp;
    convertPalette(format16, fresh);
    EXPECT_EQ(std::memcmp(fresh.convertedPixels, nameUnderlineRamp.convertedPixels,
                          sizeof fresh.convertedPixels),
              0);
    // The format is a local of this test, so the global pointer must not keep pointing at it.
    currentPixelFormat = was;
}

TEST_F(MatchControlsTest, RampTextTakesItsColoursFromTheUnderlineRamp)
{
    // A ramp of one colour shows whose colours the glyphs take.
    for (int i = 0; i < 256; ++i)
    {
        uint8_t* entry = nameUnderlineRamp.paletteEntries + i * 4;
        entry[0] = 0;
        entry[1] = 200;
        entry[2] = 0;
    }
    // The entries were written directly, so their converted colours have to be brought up to date
    // before anything is drawn with them.
    convertPalette(screenPixelFormat, nameUnderlineRamp);
    LockedBuffer ramp(0);
    drawRampText(ramp.data(), ramp.pitch, "IT'S A TIE!", 400, 210);
    int lit = 0, green = 0;
    for (uint32_t pixel : ramp.pixels)
    {
        lit += (pixel & 0xFFFFFF) != 0;
        // Counts a pixel as green when it has no red and no blue but some green; softened glyph
        // edges still pass, as darker greens.
        green += (pixel & 0xFF00FF) == 0 && (pixel & 0xFF00) != 0;
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(green, lit);
    // Centred on x 400: as much of it left of the centre as right.
    int32_t left = 800, right = -1;
    for (int32_t y = 200; y < 260; ++y)
        for (int32_t x = 0; x < 800; ++x)
            if (ramp.at(x, y) != 0)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Three pixels of slack allow for uneven space at the two ends of the text.
    EXPECT_NEAR((left + right) / 2, 400, 3);
}

struct TitleCase
{
    int mode;
    int volley;
    const char* title;
};

// volley counts from 0: 0 is the first, 9 the final one, and 10 or more means the game is over,
// while a negative number is treated as the first. In target practice the mode decides the title,
// not the number.
TEST_F(MatchControlsTest, TheTitleNamesTheVolleyOrThePractice)
{
    const TitleCase cases[] = {
        {MODE_TWO_PLAYERS, 0, "1st Volley"},  {MODE_ONE_PLAYER, 9, "Final Volley"},
        {MODE_TWO_PLAYERS, 10, "Game Over"},  {MODE_TWO_PLAYERS, 42, "Game Over"},
        {MODE_TWO_PLAYERS, -1, "1st Volley"}, {MODE_TARGET_PRACTICE, 0, "Target Practice"},
    };
    for (const TitleCase& row : cases)
    {
        SCOPED_TRACE(row.title);
        gameMode = row.mode;
        volley = row.volley;
        LockedBuffer shown(0), expected(0), wrong(0);
        drawVolleyTitle(shown.data(), shown.pitch);
        // The expected title is drawn with the same font at the same place, so text, position and
        // colour are compared at once. The second text shows that another title would be noticed.
        drawOverlayText(treb11Font, expected.data(), expected.pitch, row.title, 400, 5, nullptr);
        drawOverlayText(treb11Font, wrong.data(), wrong.pitch, "2nd Volley", 400, 5, nullptr);
        EXPECT_EQ(shown.pixels, expected.pixels);
        EXPECT_NE(shown.pixels, wrong.pixels);
    }
    volley = 0;
}

} // namespace
