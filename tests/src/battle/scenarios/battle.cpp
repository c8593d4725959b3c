/*
 * Runs battles without a window and compares what they leave with stored values. A Battle swaps
 * the process's global settings, art, terrain and tanks for its own, fires shots, advances
 * everything in fixed steps and draws frames from a copy of the play field; its destructor puts
 * the globals back, so two must not overlap. checkFrames drives one Battle through a list of
 * frames and compares checksums. The process helpers rerun the current test in child processes,
 * passing the request through an environment variable and the results through files, to show that
 * the log does not depend on drawing or on the effects seed.
 */
#include "tests/src/battle/scenarios/battle.h"

#include "engine/blit.h"
#include "engine/effectsetup.h"
#include "engine/emitters.h"
#include "engine/font.h"
#include "engine/frame.h"
#include "engine/image.h"
#include "engine/imagebank.h"
#include "engine/imagecache.h"
#include "engine/particles.h"
#include "engine/plasma.h"
#include "engine/raster.h"
#include "engine/soundcache.h"
#include "platform/dirtygrid.h"
#include "platform/mathutil.h"
#include "platform/os/null/records.h"
#include "platform/paths.h"
#include "platform/pixelformat.h"
#include "platform/scramble.h"
#include "platform/timer.h"
#include "src/battle/bullet.h"
#include "src/battle/common.h"
#include "src/battle/cruiser.h"
#include "src/battle/dirtfall.h"
#include "src/battle/dirtmover.h"
#include "src/battle/explosion.h"
#include "src/battle/fire.h"
#include "src/battle/fog.h"
#include "src/battle/netrandom.h"
#include "src/battle/shotparts.h"
#include "src/battle/superball.h"
#include "src/battle/synclog.h"
#include "src/battle/tank.h"
#include "src/battle/terrain.h"
#include "src/battle/triggerrun.h"
#include "src/battle/weaponcatalogue.h"
#include "src/battle/weaponfiles.h"
#include "src/battle/zapper.h"
#include "src/core/startup.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/settings/gameconfig.h"
#include "src/settings/gamesettings.h"
#include "src/settings/players.h"
#include "tests/support/imagefiles.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace scenario {

namespace {

// In seconds. step() moves the fake clock on by 4 for each of these, so the two values have to
// change together.
constexpr double kStep = 0.004;
const std::filesystem::path kSources = VARDUNE_SOURCE_DIR "/tests/src/battle/scenarios";

// The layers' colours: our own choice, the match computes its own.
constexpr uint32_t kFireColour = 0xFF7A20;
constexpr uint32_t kGasColour = 0x70E040;
constexpr uint32_t kFogColour = 0xC8C8D0;

// What a battle changes of the process's settings, put back when it ends (one battle at a time).
struct SavedGlobals
{
    GameConfig config;
    PixelFormat screenFormat;
    PixelFormat* currentFormat;
    Wind wind;
    int32_t options[kGameOptionCount];
};
// Filled by the Battle constructor before it changes anything and read back by the destructor.
// There is only one slot, so a second living Battle would overwrite the first one's values.
SavedGlobals saved;

// The locked buffer of the frame being drawn, for the layers' tile callbacks.
uint8_t* drawTarget = nullptr;
// Set together with drawTarget by drawFrame() before the draw steps run, because the tile
// callbacks receive only the intensity image and its pitch, not the destination.
int32_t drawPitch = 0;

// The colour is a template argument because a draw callback has no parameter for it: each
// instantiation is a plain function that fits PlasmaDrawCallback.
template <uint32_t Colour>
void drawLayerTile(uint8_t* intensity, int32_t pitch, int32_t x, int32_t y, int32_t width,
                   int32_t height)
{
    // The intensity image keeps a border of one pixel: play-field (x, y) is its (x + 1, y + 1).
    blitAlphaFill5(drawTarget, drawPitch, x, y, x + 1, y + 1, intensity, pitch, width, height,
                   Colour);
    addScreenDirtyRect(PlayfieldRect, x, y, width, height);
}

// Shared by the three layers, which differ in kernel, stamps and colour. The size comes from the
// terrain, so terrain.Generate() has to run first.
void setUpLayer(PlasmaLayer& layer, int32_t kernel,
                std::initializer_list<PlasmaStepCallback> stamps, PlasmaDrawCallback draw)
{
    layer.Setup(terrain.m_width, terrain.m_height, 100.0, kernel);
    layer.BuildTiles(12, 12);
    layer.mode = kPlasmaTileMode;
    for (PlasmaStepCallback stamp : stamps)
    {
        // Append() adds an empty node and leaves it as current; the callback is then stored in
        // that node. The stamps are appended in the order the caller lists them.
        layer.stepCallbacks.Append();
        layer.stepCallbacks.current->element = stamp;
    }
    layer.drawCallbacks.Append();
    layer.drawCallbacks.current->element = draw;
}

void writeBytes(const std::filesystem::path& path, const testfiles::Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 8-bit pictures keep their bytes as intensities; a grey palette shows them.
void writePalettePicture(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& pixels)
{
    testfiles::PngLayout layout{width, height, PNG_COLOR_TYPE_PALETTE, 8, pixels, {}};
    // Entry i is the grey (i, i, i), so a pixel's palette index and its visible brightness are the
    // same number.
    for (int i = 0; i < 256; ++i)
        layout.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    writeBytes(path, testfiles::makePng(layout));
}

// A soft round puff: full at the centre, nothing past `radius`.
std::vector<uint8_t> puffPixels(int32_t size, double radius, double peak)
{
    std::vector<uint8_t> pixels(size_t(size) * size_t(size), 0);
    // For an even size the centre falls between two pixels, 7.5 for 16, which keeps the puff
    // symmetrical.
    const double centre = (size - 1) / 2.0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            // The distance is scaled so that 1 is the rim, and the brightness falls with its
            // square. For size 9, radius 4.5 and peak 255 the middle pixel gets 255, the one four
            // to its right has d = 0.889 and gets 53, and the corner has d = 1.257 and stays 0.
            const double d = std::hypot(x - centre, y - centre) / radius;
            if (d < 1)
                pixels[size_t(y) * size_t(size) + size_t(x)] = uint8_t(peak * (1 - d * d));
        }
    return pixels;
}

// A tongue of flame, narrower and taller with `phase`.
std::vector<uint8_t> flamePixels(int32_t width, int32_t height, int32_t phase)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
    {
        // Row 0 is the top of the picture, so the last row gives 0 and the first gives 1. The
        // height must be more than 1, or this divides by zero.
        const double up = double(height - 1 - y) / (height - 1); // 0 at the foot
        // Half the flame's width in this row. With width 10 the foot is 6 at phase 0 and 4.2 at
        // phase 3. The added 1 keeps the tip from reaching zero, which the division below relies
        // on.
        const double half = (width / 2.0) * (1 - up) * (1 - 0.12 * phase) + 1;
        // Shifts the row sideways by at most 1.5 pixels; the phase moves the wave along, so the
        // four pictures sway when shown in turn.
        const double lean = std::sin(up * 3.1 + phase) * 1.5;
        for (int32_t x = 0; x < width; ++x)
        {
            // Distance from the leaning middle line, 1 at the edge. At the foot of a 10 wide flame
            // in phase 0, column 4 has d = 0.083 and gets 29 of the possible 32; at the tip the
            // height factor has dropped to 0.4.
            const double d = std::fabs(x - (width - 1) / 2.0 - lean) / half;
            if (d < 1)
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    uint8_t(32 * (1 - d) * (1 - up * 0.6));
        }
    }
    return pixels;
}

// The pictures the frozen weapon files name, drawn here.
void writePictures(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    // The layers draw an intensity of 32 as their full colour.
    writePalettePicture(folder / "puff.png", 16, 16, puffPixels(16, 8, 30));
    writePalettePicture(folder / "bigpuff.png", 24, 24, puffPixels(24, 12, 24));
    for (int32_t phase = 0; phase < 4; ++phase)
        writePalettePicture(folder / ("flame" + std::to_string(phase + 1) + ".png"), 10, 16,
                            flamePixels(10, 16, phase));
    writePalettePicture(folder / "ball.png", 9, 9, puffPixels(9, 4.5, 255));
}

// scrambleFile() works in place, so it is given a copy and the caller's text stays as it was read.
void writeScrambled(const std::filesystem::path& target, const std::string& plain)
{
    std::string bytes = plain;
    scrambleFile(reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
    std::ofstream(target, std::ios::binary) << bytes;
}

} // namespace

// The order matters: globals are saved first, art is loaded from the game folder, weapons from the
// battle's own folder, and only then are the field, the tanks and the layers built on them.
Battle::Battle(const BattleSetup& setup)
{
    m_root = freshTestFolder("scenario");
    std::filesystem::create_directories(m_root / "weapdata");
    const char* dataHome = getenv("XDG_DATA_HOME");
    // An unset variable and an empty one are kept apart, so the destructor can unset it again. The
    // value is copied before setenv(), which may invalidate the pointer from getenv().
    m_hadDataHome = dataHome != nullptr;
    m_previousDataHome = dataHome ? dataHome : "";
    // User files now go below the battle's folder. syncLog() finds its file through this, and
    // removing m_root clears them away.
    setenv("XDG_DATA_HOME", (m_root / "user").c_str(), 1);
    m_previousFolder = std::filesystem::current_path();
    // The option values start as zeros here and are copied one by one in the loop below.
    saved = {gameConfig, screenPixelFormat, currentPixelFormat, battleWind, {}};
    for (int row = 0; row < kGameOptionCount; ++row)
        saved.options[row] = gameOptionRows[row].value;

    // Our art and fonts, as the game loads them from its folder.
    std::filesystem::current_path(gameFolder());
    screenPixelFormat.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    currentPixelFormat = &screenPixelFormat;
    stepSeconds = kStep;
    buildTrigTables();
    shapeScreenGrid();
    loadArtBanks();
    loadScreenPalette();
    bindFonts();
    loadCommonGfx();
    drawControlPanel();

    // The weapons and emitters frozen for the scenarios, with the pictures they name.
    std::filesystem::current_path(m_root);
    std::filesystem::copy_file(kSources / "effects.emi", m_root / "default.emi");
    writePictures(m_root / "weapdata" / "scenario");
    const std::string weapons = readFile(kSources / setup.weaponFile);
    if (weapons.empty())
        throw std::runtime_error("no weapon file " + setup.weaponFile);
    writeScrambled(m_root / "weapdata" / setup.weaponFile, weapons);
    loadWeapons();

    gameConfig = GameConfig{};
    // Set after the reset of gameConfig, which would otherwise clear it. step() reads the same
    // switch to decide whether to count steps.
    gameConfig.syncLogTxt = setup.syncLog ? 1 : 0;
    if (setup.syncLog)
        openSyncLogs();
    syncStepCounter = 0;

    // The field and the tanks as a match starts them.
    // Every other option at its first value, as a fresh settings file has them.
    for (GameOptionRow& row : gameOptionRows)
        row.value = 0;
    // Has to follow the loop, which sets row 0 to zero as well.
    gameOptionRows[0].value = setup.terrainType;
    // Both generators are seeded before the terrain is made. The tanks' places are drawn from the
    // synchronised one afterwards, so an extra draw in between would move the tanks and change
    // every stored checksum.
    netRandomState = setup.fieldSeed;
    seedRandom(setup.effectsSeed);
    terrain.Generate();
    setUpParticleEffects(&terrain.m_dirtMask, 0);
    // Puts the finished terrain into frameImage, the picture each drawFrame() starts from.
    terrain.m_image.BlitMaskedPlayfield(frameImage.pixels, frameImage.pitch);
    freeAllTanks();
    currentTankIndex = 0;
    const struct
    {
        int32_t line;
        int32_t base;
        int32_t sign;
        double barrel;
    } places[] = {{521, 50, 1, 300.0}, {527, 750, -1, 240.0}};
    for (int32_t index = 0; index < 2; ++index)
    {
        // The first tank counts to the right from 50, the second to the left from 750: a draw of
        // 30 puts them at columns 80 and 720. The tanks must be made in this order, since each
        // takes the next draw.
        const uint32_t drawn = netRandom(200, "game", places[index].line);
        Tank& tank = *addTank();
        tank.m_colour = index + 1;
        tank.m_index = index;
        tank.ResetMotion();
        tank.PlaceAtColumn(places[index].base + places[index].sign * int32_t(drawn));
        tank.m_barrelAngle = places[index].barrel;
        tank.m_power = 20.0;
        tank.m_movesLeft = 4;
    }
    // The hooks as the linked-in modules install them (a test before may have unhooked them).
    tanksMovingTest = tanksStillMoving;
    tankAwardHitPoints = awardHitPoints;
    tankRestorePlayfield = restorePlayfieldRect;
    playerRecords[0].score = playerRecords[1].score = 0;
    battleWind = Wind{};
    // The tanks' last movement is the clock's reading at the start, as in a match: a pending
    // share of damage is seen moving once.
    os::fakeClock.set(1000);
    timer.Start();
    tankByIndex(0)->m_pendingDamage = 1;
    tanksStillMoving();
    // Cleared again at once, so the share serves only to record the movement and is not left to be
    // dealt during the first shot.
    tankByIndex(0)->m_pendingDamage = 0;

    resetShotParts();
    // The layers are set up last because they take the terrain's width and height.
    setUpLayer(fireLayer, 2,
               {stampFiresIntoFireLayer, stampFogsIntoFireLayer, stampSuperBallsIntoFireLayer,
                stampBulletsIntoFireLayer},
               drawLayerTile<kFireColour>);
    setUpLayer(gasLayer, 1,
               {stampFiresIntoGasLayer, stampFogsIntoGasLayer, stampSuperBallsIntoGasLayer,
                stampBulletsIntoGasLayer},
               drawLayerTile<kGasColour>);
    setUpLayer(fogLayer, 1,
               {stampFiresIntoFogLayer, stampFogsIntoFogLayer, stampSuperBallsIntoFogLayer,
                stampBulletsIntoFogLayer},
               drawLayerTile<kFogColour>);
}

// Parts and tanks go first, while the weapons and the terrain they were made with are still
// loaded; the folder goes last, once logs are closed and the process has left it.
Battle::~Battle()
{
    resetShotParts();
    freeBulletResources();
    freeAllTanks();
    currentTankIndex = 0;
    tankAwardHitPoints = nullptr;
    tankRestorePlayfield = nullptr;
    closeSyncLogs();
    gameConfig = saved.config;
    for (int row = 0; row < kGameOptionCount; ++row)
        gameOptionRows[row].value = saved.options[row];
    battleWind = saved.wind;
    playerRecords[0].score = playerRecords[1].score = 0;
    for (PlasmaLayer* layer : {&fireLayer, &gasLayer, &fogLayer})
    {
        // The layers are globals that outlive the battle, so each is constructed anew after being
        // destroyed, ready for the next Battle to set up.
        layer->Destroy();
        layer->Construct();
    }
    for (ParticleSystem& system : particleSystems)
        system.Free();
    freeEmitters();
    unloadWeapons();
    terrain.DestroyImages();
    killCommonGfx();
    // These globals outlive the images, so they are nulled here rather than left pointing at freed
    // ones.
    backdropSource = chatButtonImage = weaponPopupFrame = playerArrowImage = nullptr;
    cursorNormal = cursorHover = cursorBusy = currentCursor = nullptr;
    backdropImage.Destroy();
    frameImage.Destroy();
    backgroundImage.Destroy();
    artBank.FreeAll();
    art8Bank.FreeAll();
    std::memset(currentPalette, 0, sizeof currentPalette);
    for (Font* font : {&smallFont, &largeFont, &mediumFont, &treb11Font, &treb20Font, &iconFont})
        font->Construct();
    imageCache.Destroy();
    soundCache.Destroy();
    screenGrid.Reset();
    screenPixelFormat = saved.screenFormat;
    currentPixelFormat = saved.currentFormat;
    // Must come before remove_all(), because the current folder is still m_root.
    std::filesystem::current_path(m_previousFolder);
    if (m_hadDataHome)
        setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(m_root);
}

void Battle::fire(const Shot& shot)
{
    Tank* tank = tankByIndex(shot.tank);
    if (!tank)
        throw std::runtime_error("no tank to fire");
    currentTankIndex = shot.tank;
    tank->m_barrelAngle = shot.barrelAngle;
    tank->m_power = shot.power;
    const WeaponInfo* weapon = nullptr;
    // Stops at the first entry whose name matches exactly, including upper and lower case.
    for (auto* node = weaponCatalogue.head; node && !weapon; node = node->next)
        if (std::strcmp(node->element.name, shot.weapon) == 0)
            weapon = &node->element;
    if (!weapon)
        throw std::runtime_error(std::string("no weapon ") + shot.weapon);
    // The log counts the angle the other way round: a barrel at 300 is written as 60, one at 240
    // as 120. The line is written before the step counter is cleared.
    writeSyncLog("<FIRE angle=\"%f\" power=\"%f\" weapon=\"%s\" volley=\"%d\"\\>\n",
                 360.0 - tank->m_barrelAngle, tank->m_power, weapon->name, 0);
    syncStepCounter = 0;
    resetShotParts();
    double x = tank->BarrelTipX();
    const double y = tank->BarrelTipY();
    const double angle = std::trunc(tank->m_barrelAngle);
    // Both bounds are exclusive and the angle has already lost its fraction: on level ground 299.9
    // counts as 299 and moves the start 0.1 to the left, while 300 does not.
    if (tank->m_bodyAngle == 0.0 && angle > 250 && angle < 300)
        x -= 0.1;
    launchTrigger(weapon->trigger, x, y, angle, tank->m_power, 0, 0, shot.tank);
    // Counted from the launch, so runTo(60) means 60 steps after this point whatever earlier shots
    // took.
    m_stepsOfShot = 0;
    m_shotRunning = true;
}

// The order of these updates is part of the result: parts draw from shared generators and act on
// the same field, so swapping two calls can change the log and the checksums.
void Battle::step()
{
    if (gameConfig.syncLogTxt)
        ++syncStepCounter;
    for (auto* node = tanks.head; node; node = node->next)
        node->element.Update(kStep);
    updateShotParts();
    for (ParticleSystem& system : particleSystems)
        system.Update();
    updateEmitters();
    for (PlasmaLayer* layer : {&fireLayer, &gasLayer, &fogLayer})
        layer->Update(kStep);
    // Keeps the clock in pace with kStep, 4 ms for 0.004 s, so code that reads the time sees the
    // same times in every run.
    os::fakeClock.advance(4);
    ++m_stepsOfShot;
}

// The target is counted from the launch, not from now: after runTo(60), runTo(200) takes 140 more
// steps. A step already passed does nothing, and stepping goes on even when nothing is active any
// more.
void Battle::runTo(int32_t stepOfShot)
{
    while (m_stepsOfShot < stepOfShot)
        step();
}

bool Battle::finishTurn(int32_t limit)
{
    // With no open shot there is no turn to end, so no second ENDOFTURN line is written. This also
    // lets checkFrames call it before the first shot.
    if (!m_shotRunning)
        return true;
    for (int32_t steps = 0; isAnythingActive(); ++steps)
    {
        // Tested before stepping, so a limit of 0 takes no step: it closes the turn if all is
        // quiet and otherwise returns false. In that case the turn stays open and can be continued
        // by another call.
        if (steps >= limit)
            return false;
        step();
    }
    writeSyncLog("<ENDOFTURN p1Score=\"%d\" p2Score=\"%d\"\\>\n", int(playerRecords[0].score),
                 int(playerRecords[1].score));
    // Damage not yet dealt is dropped, so it cannot carry over into the next shot.
    for (auto* node = tanks.head; node; node = node->next)
        node->element.m_pendingDamage = 0.0;
    m_shotRunning = false;
    return true;
}

std::vector<uint32_t> Battle::drawFrame()
{
    // The locked buffer: the flush leaves the play field as frameImage holds it.
    std::vector<uint8_t> buffer(size_t(frameImage.pitch) * 600);
    // Drawing goes into a copy, so the parts drawn for this frame do not pile up in frameImage for
    // the next one.
    std::memcpy(buffer.data(), frameImage.pixels, buffer.size());
    uint8_t* target = buffer.data();
    const int32_t pitch = frameImage.pitch;
    drawTarget = target;
    drawPitch = pitch;

    // The match's own order, from the falling dirt to the bullets on top: the battlefield
    // without the panel's overlays.
    bool inField = false;
    // Draws a slice of the list, both named ends included. Everything before "dirt fall" is passed
    // over, and the loop stops after "bullets layer 2" has been drawn.
    for (const MatchDrawStep& drawStep : matchDrawOrder)
    {
        inField = inField || std::strcmp(drawStep.name, "dirt fall") == 0;
        if (inField)
            drawStep.draw(target, pitch);
        if (std::strcmp(drawStep.name, "bullets layer 2") == 0)
            break;
    }
    // The buffer dies with this call, so the callbacks' pointer must not outlast it.
    drawTarget = nullptr;
    // Nothing is flushed to a screen here, so the areas the draw steps marked as dirty are thrown
    // away.
    screenGrid.Reset();

    std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight);
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
        {
            uint32_t pixel = 0;
            // Copies four bytes instead of casting the byte pointer, which avoids alignment and
            // aliasing trouble. The mask below drops the unused top byte, so it cannot affect a
            // comparison.
            std::memcpy(&pixel, target + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
            frame[size_t(y) * kFrameWidth + size_t(x)] = pixel & 0xFFFFFF;
        }
    return frame;
}

uint32_t Battle::maskCrc() const
{
    uLong crc = crc32(0, nullptr, 0);
    // Goes row by row because the pitch may be wider than the picture; padding bytes would make
    // the checksum depend on more than the mask.
    for (int32_t y = 0; y < kFrameHeight; ++y)
        crc = crc32(crc, terrain.m_dirtMask.pixels + size_t(y) * size_t(terrain.m_dirtMask.pitch),
                    uInt(kFrameWidth));
    return uint32_t(crc);
}

// Only the colours come from `frame`. Dirt, mask and scores are read as they are now, so call this
// before taking another step.
Moment Battle::moment(const std::vector<uint32_t>& frame) const
{
    Moment found{};
    uLong crc = crc32(0, nullptr, 0);
    for (const uint32_t pixel : frame)
    {
        // Fed as red, green, blue whatever the machine's byte order: 0xFF7A20 goes in as FF, 7A,
        // 20.
        const uint8_t rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
        crc = crc32(crc, rgb, 3);
    }
    found.frameCrc = uint32_t(crc);
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            found.dirt +=
                terrain.m_dirtMask
                    .pixels[size_t(y) * size_t(terrain.m_dirtMask.pitch) + size_t(x)] != 0;
    found.maskCrc = maskCrc();
    found.scores[0] = playerRecords[0].score;
    found.scores[1] = playerRecords[1].score;
    return found;
}

void Battle::writePng(const std::vector<uint32_t>& frame, const std::string& name) const
{
    testfiles::PngLayout layout{kFrameWidth, kFrameHeight, PNG_COLOR_TYPE_RGB, 8, {}, {}};
    layout.rows.reserve(frame.size() * 3);
    for (const uint32_t pixel : frame)
        layout.rows.insert(layout.rows.end(),
                           {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
    // This folder lies inside m_root and vanishes with the battle, which is why the copy below
    // exists.
    std::filesystem::create_directories(m_root / "frames");
    writeBytes(m_root / "frames" / (name + ".png"), testfiles::makePng(layout));
    // A folder to keep them in, for a look at them after the run.
    if (const char* keep = getenv("VARDUNE_SCENARIO_FRAMES"))
    {
        std::filesystem::create_directories(keep);
        std::filesystem::copy_file(m_root / "frames" / (name + ".png"),
                                   std::filesystem::path(keep) / (name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

std::string Battle::syncLog() const
{
    // Lines may still be buffered, so they are written out before the file is read. Call this
    // while the battle lives: the path depends on its data folder.
    flushSyncLogs();
    return readFile(userFilePath("synclog.txt"));
}

} // namespace scenario

namespace scenario {

namespace {

constexpr const char* kProofVariable = "VARDUNE_SCENARIO_PROOF";

// Names are compared by content, since equal literals may have different addresses. The angles and
// powers are compared exactly.
bool sameShot(const Shot& a, const Shot& b)
{
    return std::strcmp(a.weapon, b.weapon) == 0 && a.tank == b.tank &&
           a.barrelAngle == b.barrelAngle && a.power == b.power;
}

} // namespace

void checkFrames(const BattleSetup& setup, const std::vector<FrameCase>& cases)
{
    Battle battle(setup);
    const Shot* fired = nullptr;
    for (const FrameCase& frameCase : cases)
    {
        SCOPED_TRACE(frameCase.name);
        // Neighbouring cases with an equal shot share one firing, so their steps must rise, with
        // kTurnEnd last. For the same reason a list cannot fire the same shot twice in a row.
        if (!fired || !sameShot(*fired, frameCase.shot))
        {
            ASSERT_TRUE(battle.finishTurn()) << "the turn before never ended";
            battle.fire(frameCase.shot);
            fired = &frameCase.shot;
        }
        // The assertions leave the function, because later cases build on this turn's result. A
        // mere difference in values is only noted, and the remaining cases still run.
        if (frameCase.step == kTurnEnd)
            ASSERT_TRUE(battle.finishTurn()) << "the turn never ended";
        else
            battle.runTo(frameCase.step);
        const std::vector<uint32_t> frame = battle.drawFrame();
        battle.writePng(frame, frameCase.name);
        const Moment found = battle.moment(frame);
        const Moment& expected = frameCase.expected;
        const bool same = found.frameCrc == expected.frameCrc && found.dirt == expected.dirt &&
                          found.maskCrc == expected.maskCrc &&
                          found.scores[0] == expected.scores[0] &&
                          found.scores[1] == expected.scores[1];
        // Printed in the form of a Moment initialiser, so an intended change can be pasted into
        // the case. The longest possible text is well under 128 characters.
        char shown[128];
        std::snprintf(shown, sizeof shown, "{0x%08X, %lld, 0x%08X, {%d, %d}}",
                      unsigned(found.frameCrc), static_cast<long long>(found.dirt),
                      unsigned(found.maskCrc), int(found.scores[0]), int(found.scores[1]));
        EXPECT_TRUE(same) << frameCase.name << " holds " << shown;
    }
}

LogRun runShots(const BattleSetup& setup, const std::vector<Shot>& shots, bool drawing)
{
    Battle battle(setup);
    for (const Shot& shot : shots)
    {
        battle.fire(shot);
        // Steps by hand rather than through finishTurn() so that frames can be drawn in between;
        // the bound is the same as finishTurn()'s default.
        while (battle.stepsOfShot() < 30000 && isAnythingActive())
        {
            battle.step();
            if (drawing && battle.stepsOfShot() % 10 == 0)
                battle.drawFrame();
        }
        // Only closes the turn. A shot that hit the bound is still active, so no ENDOFTURN line
        // appears for it.
        battle.finishTurn(0);
    }
    // Both values are taken before `battle` is destroyed, which removes the log file and the mask.
    return {battle.syncLog(), battle.maskCrc()};
}

LogRun checkLogAcrossProcesses(uint32_t effectsSeed)
{
    const LogRun first = runShotsInOtherProcess(effectsSeed, true);
    // Failed processes all return an empty log, and those would agree with each other, so the
    // first is checked on its own.
    EXPECT_FALSE(first.log.empty()) << "the first process wrote no log";
    const struct
    {
        const char* what;
        LogRun run;
    } others[] = {
        {"the same run again", runShotsInOtherProcess(effectsSeed, true)},
        {"another effects seed", runShotsInOtherProcess(effectsSeed + 1000, true)},
        {"no drawing", runShotsInOtherProcess(effectsSeed, false)},
    };
    for (const auto& other : others)
    {
        // Compared inside EXPECT_TRUE so that a failure names the run instead of printing two
        // whole logs.
        EXPECT_TRUE(other.run.log == first.log) << other.what << " wrote another log";
        EXPECT_EQ(other.run.maskCrc, first.maskCrc) << other.what << " left another mask";
    }
    return first;
}

uint32_t crcOf(const std::string& bytes)
{
    return uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          uInt(bytes.size())));
}

// With no `parts` the beginning alone decides; otherwise each part may stand anywhere in the line,
// in any order.
int32_t countLogLines(const std::string& log, const std::string& start,
                      const std::vector<std::string>& parts)
{
    int32_t count = 0;
    size_t at = 0;
    while (at < log.size())
    {
        size_t end = log.find('\n', at);
        // The last line counts even without a newline at its end.
        if (end == std::string::npos)
            end = log.size();
        // This search can run past an empty line into the next one or find nothing; the test
        // against `end` below rejects both.
        const size_t first = log.find_first_not_of('\t', at);
        const std::string line = log.substr(at, end - at);
        bool holds = first < end && log.compare(first, start.size(), start) == 0;
        for (const std::string& part : parts)
            holds = holds && line.find(part) != std::string::npos;
        count += holds;
        at = end + 1;
    }
    return count;
}

// A test must call this before checkLogAcrossProcesses() and return when it gives true, or the
// child would start children of its own.
bool runAsOtherProcess(BattleSetup setup, const std::vector<Shot>& shots)
{
    const char* request = getenv(kProofVariable);
    if (!request)
        return false;
    char folder[4096] = {};
    unsigned seed = 0;
    int drawing = 0;
    // A request looks like "77 1 /some/folder". The last field takes the rest of the line, so the
    // path may contain spaces.
    if (std::sscanf(request, "%u %d %4095[^\n]", &seed, &drawing, folder) != 3)
    {
        ADD_FAILURE() << "a proof request of the wrong form: " << request;
        // Still true, so the child stops here; the recorded failure gives it a non-zero exit code,
        // which the parent sees as a failed run.
        return true;
    }
    setup.effectsSeed = seed;
    const LogRun run = runShots(setup, shots, drawing != 0);
    // The parent reads these two files by the same names in runShotsInOtherProcess().
    std::ofstream(std::filesystem::path(folder) / "synclog.txt", std::ios::binary) << run.log;
    std::ofstream(std::filesystem::path(folder) / "mask.txt") << run.maskCrc << "\n";
    return true;
}

LogRun runShotsInOtherProcess(uint32_t effectsSeed, bool drawing)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::filesystem::path folder = freshTestFolder("proof");
    const std::string request =
        std::to_string(effectsSeed) + " " + (drawing ? "1 " : "0 ") + folder.string();
    // The link names the running binary, however it was started.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Output still buffered would be copied into the child by fork() and could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        // Set after the fork, so only the child sees the request and the parent still runs as the
        // test itself.
        setenv(kProofVariable, request.c_str(), 1);
        // Its own output would only mix with the parent's.
        std::freopen("/dev/null", "w", stdout);
        execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl() fails. _exit() skips the parent's exit handlers, and the code
        // marks the run as failed.
        _exit(127);
    }
    int status = -1;
    if (child > 0)
        waitpid(child, &status, 0);
    LogRun run{};
    // A child that could not start, crashed or failed its test leaves `run` with an empty log and
    // a zero checksum.
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
        run.log = readFile(folder / "synclog.txt");
        // The leading zero makes an empty file read as 0, where std::stoul would throw; it does
        // not alter a decimal number.
        run.maskCrc = uint32_t(std::stoul("0" + readFile(folder / "mask.txt")));
    }
    std::filesystem::remove_all(folder);
    return run;
}

} // namespace scenario
