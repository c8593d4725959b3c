// A headless battle: a field generated from a fixed seed with both tanks placed as a match places
// them, our art and fonts from the game folder, and a weapon file frozen beside the tests (with
// its emitters and the frames the test draws itself) in a weapdata folder of its own. Shots are
// fired as the match fires them, every part kind steps in 4 ms steps in the match's order, and a
// frame is drawn in the match's draw order into an 800 x 450 picture.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scenario {

constexpr int32_t kFrameWidth = 800;
constexpr int32_t kFrameHeight = 450;

struct BattleSetup
{
    std::string weaponFile; // under tests/src/battle/scenarios/
    uint32_t fieldSeed;     // the synchronised generator: field, tanks, every part's draw
    uint32_t effectsSeed;   // the C library's generator: particles, puffs, bolt shapes
    int32_t terrainType;    // the terrain-type setting
    bool syncLog = true;    // "synclog.txt" in the battle's user folder
};

// A weapon of the catalogue fired by a tank, aimed as the player would aim it.
struct Shot
{
    const char* weapon;
    int32_t tank;
    double barrelAngle;
    double power;
};

// What a moment of the battle shows and holds.
struct Moment
{
    uint32_t frameCrc; // of the 800 x 450 frame's 0xRRGGBB pixels, rows from the top
    int64_t dirt;      // mask bytes that are not air
    uint32_t maskCrc;  // of the mask's 800 x 450 bytes
    int32_t scores[2];
};

// One battle at a time: it holds the process's battlefield, art and settings while it lives.
class Battle
{
public:
    explicit Battle(const BattleSetup& setup);
    ~Battle();
    Battle(const Battle&) = delete;
    Battle& operator=(const Battle&) = delete;

    // As the match fires: the FIRE line, the step counter and every part cleared, the trigger
    // launched from the barrel's tip.
    void fire(const Shot& shot);
    // One 4 ms step of the match: the tanks, the parts, the particles, emitters and layers.
    void step();
    // Steps until `stepOfShot` steps of the current shot have run.
    void runTo(int32_t stepOfShot);
    // Steps until nothing is active, then the end of the turn's line. False when the shot
    // was still running after `limit` steps.
    bool finishTurn(int32_t limit = 30000);
    int32_t stepsOfShot() const { return m_stepsOfShot; }

    // The frame in the match's draw order, as 0xRRGGBB pixels.
    std::vector<uint32_t> drawFrame();
    Moment moment(const std::vector<uint32_t>& frame) const;
    uint32_t maskCrc() const;
    void writePng(const std::vector<uint32_t>& frame, const std::string& name) const;

    std::string syncLog() const;
    const std::filesystem::path& folder() const { return m_root; }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_previousFolder;
    std::string m_previousDataHome;
    bool m_hadDataHome = false;
    int32_t m_stepsOfShot = 0;
    bool m_shotRunning = false;
};

// A frame of a scenario: drawn `step` steps into its shot (kTurnEnd: once the turn ended), written
// as "<name>.png" into the battle's folder and matched with the values it held when committed.
constexpr int32_t kTurnEnd = -1;
struct FrameCase
{
    const char* name;
    Shot shot;
    int32_t step;
    Moment expected;
};
// The shots are fired in the order of the cases; each turn ends before the next shot.
void checkFrames(const BattleSetup& setup, const std::vector<FrameCase>& cases);

// What a run of shots leaves for the sync-log proof.
struct LogRun
{
    std::string log;
    uint32_t maskCrc;
};
// The shots to their turns' ends; with `drawing`, a frame every ten steps.
LogRun runShots(const BattleSetup& setup, const std::vector<Shot>& shots, bool drawing);
// The same run in a process of its own: this test binary again, filtered to the running test,
// with another effects seed and drawing on or off. Empty log when the process failed.
LogRun runShotsInOtherProcess(uint32_t effectsSeed, bool drawing);
// The run in four other processes: twice alike, once with another effects seed and once without
// drawing. All must write the same log and leave the same mask; the first run is returned.
LogRun checkLogAcrossProcesses(uint32_t effectsSeed);
uint32_t crcOf(const std::string& bytes);
// Lines of `log` that begin with `start` (after any tabs) and hold every one of `parts`.
int32_t countLogLines(const std::string& log, const std::string& start,
                      const std::vector<std::string>& parts = {});
// In such a process: runs the shots as asked, leaves the outcome for the parent, and returns
// true; in the test's own run it returns false at once.
bool runAsOtherProcess(BattleSetup setup, const std::vector<Shot>& shots);

} // namespace scenario
