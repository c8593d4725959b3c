/*
 * Checks the opening screen that installs weapon packs and shows what was found: the panel's text,
 * the reload after an install, the keys that move on, the mouse buttons and the store link. The
 * tests call the screen's functions directly and read the results from globals such as the
 * requested scene, the quit flag and the null window layer's record. Because those globals are
 * shared, the fixture resets them before and after each test. Pack folders come from the same
 * routine that the installer tests use.
 */
#include "engine/emitters.h"
#include "engine/frame.h"
#include "engine/particles.h"
#include "platform/os/null/window_records.h"
#include "platform/shell.h"
#include "src/core/scenes.h"
#include "src/screens/packscreen.h"
#include "tests/src/screens/packfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace packfixture;

// Takes its text by value, so the in-place scrambling touches only this copy. Needed for emitter
// text that has to load, as makePack writes that part unchanged.
std::string scrambled(std::string text)
{
    scrambleFile(reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()));
    return text;
}

class PackScreenTest : public PackFolderTest
{
protected:
    void SetUp() override
    {
        PackFolderTest::SetUp();
        os::windowRecord = os::WindowRecord{};
        resetInput();
        freeEmitters();
        // The starting value against which the tests see a scene change; a test that expects none
        // compares with it again.
        requestedScene = SCENE_TRAILER;
        quitRequested = 0;
    }
    void TearDown() override
    {
        packScreenButtons.Destroy();
        freeEmitters();
        frameImage.Destroy();
        requestedScene = SCENE_TRAILER;
        quitRequested = 0;
        PackFolderTest::TearDown();
    }
};

TEST_F(PackScreenTest, ThePanelListsEveryPackWithItsCountAndASixtyFourBitTotal)
{
    writeWeaponFile("b.wep", "Twelve\n12\n");
    writeWeaponFile("c.wep", "Newer\n5\nVERSION: 1.7\n");
    writeWeaponFile("d.wep", "Three\n3\n");
    // SetUp wrote this file, and its pack would add a line and one weapon to the total.
    fs::remove(root / "weapdata" / "base.wep");
    loadWeapons();
    // The total is 12 + 3 = 15. The 5 weapons of the pack that needs a higher version are listed
    // with that reason but not counted.
    EXPECT_EQ(weaponPackLines(),
              (std::vector<std::string>{"Twelve (12)", "Newer (v1.7 or higher required)",
                                        "Three (3)", "", "15 weapons found"}));
    writeWeaponFile("e.wep", "Huge\n2147483647\n");
    // Two packs of 2147483647 make 4294967294, which a signed 32-bit sum can't hold. "c.wep" is
    // still there and still adds nothing.
    writeWeaponFile("f.wep", "Huger\n2147483647\n");
    fs::remove(root / "weapdata" / "b.wep");
    fs::remove(root / "weapdata" / "d.wep");
    loadWeapons();
    EXPECT_EQ(weaponPackLines().back(), "4294967294 weapons found");
}

TEST_F(PackScreenTest, AnInstallReloadsTheWeaponsAndTheEmittersAndNothingElseDoes)
{
    PackLayout layout;
    layout.emitterText =
        scrambled("<EMITTERS><EMITTER name=\"cinder\"><NODE /></EMITTER></EMITTERS>\n");
    makePack("Cinderfall Pack Install Folder", layout);
    ParticleSystem system;
    system.Init(0, 384, nullptr);
    // Shows that the emitter is unknown beforehand, so finding it later proves that the install
    // loaded it.
    EXPECT_EQ(createEmitter(system, 0, 0, 1.0, "cinder"), nullptr);
    trailerInitialize();
    EXPECT_EQ(packInstallMessage, "Cinderfall Pack Successfully Installed!");
    std::vector<std::string> names;
    for (auto* node = weaponPacks.head; node; node = node->next)
        names.push_back(node->element.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Base", "Cinderfall"}));
    EXPECT_NE(createEmitter(system, 0, 0, 1.0, "cinder"), nullptr);
    EXPECT_EQ(os::windowRecord.mouseX, 627);
    EXPECT_EQ(os::windowRecord.mouseY, 450);

    // Nothing new: the lists stay as they are, not loaded again.
    weaponPacks.Destroy();
    trailerInitialize();
    EXPECT_EQ(weaponPacks.head, nullptr);
}

TEST_F(PackScreenTest, LettersDigitsEnterSpaceAndEscapeContinueToTheTitle)
{
    const struct
    {
        int key;
        bool continues;
    } cases[] = {{'A', true}, {'Z', true}, {'0', true}, {'9', true}, {13, true},
                 {32, true},  {27, true},  {37, false}, {112, false}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.key);
        // Clears the key of the row before, which could otherwise trigger the change in a row that
        // expects none.
        resetInput();
        requestedScene = SCENE_TRAILER;
        recordKeyDown(row.key);
        trailerUpdate();
        EXPECT_EQ(requestedScene, row.continues ? SCENE_TITLE : SCENE_TRAILER);
        if (row.key == 27)
        {
            EXPECT_EQ(inputState.keyStates[27], 2);
        }
    }
}

TEST_F(PackScreenTest, AReleaseOverAPressedButtonRunsItAndOneElsewhereDoesNot)
{
    // Static because the callback below is a lambda without captures, which can still reach a
    // static local.
    static int clicks = 0;
    PixelFormat eightBit;
    eightBit.Set(8, 0, 0, 0, 0);
    Image picture;
    picture.Create(&eightBit, 20, 20);
    memset(picture.pixels, 1, size_t(picture.pitch) * 20);
    // With 20 x 20 pixels placed at 100, 100 the picture covers 100 to 119 both ways, so 110, 110
    // lies on it and 300, 300 does not.
    picture.xOffset = 100;
    picture.yOffset = 100;
    packScreenButtons.Destroy();
    packScreenButtons.Append();
    // A reference into the list, good only until the Destroy at the end of the test.
    PanelHotspot& button = packScreenButtons.current->element;
    button.complete = 1;
    button.images[0] = button.images[1] = button.images[2] = &picture;
    button.clickCallback = [] { ++clicks; };
    button.state = BUTTON_NORMAL;

    const struct
    {
        int releaseX, releaseY;
        int clicks;
    } cases[] = {{110, 110, 1}, {300, 300, 0}};
    for (const auto& row : cases)
    {
        clicks = 0;
        packScreenMouse = {110, 110};
        inputState.leftDown = 1;
        // One step with the button held presses it, and the next with it up decides the click.
        // Both steps are needed, since the callback depends on where the release happens.
        stepPackScreenButtons();
        EXPECT_EQ(button.state, BUTTON_PRESSED);
        EXPECT_EQ(packScreenHover, 1);
        packScreenMouse = {row.releaseX, row.releaseY};
        inputState.leftDown = 0;
        stepPackScreenButtons();
        EXPECT_EQ(clicks, row.clicks);
        // The first row ends in the hover state, so the second press starts from there and not
        // from normal.
        EXPECT_EQ(button.state, row.clicks ? BUTTON_HOVER : BUTTON_NORMAL);
    }
    // The list goes before the picture that its button points at.
    packScreenButtons.Destroy();
    picture.Destroy();
}

TEST_F(PackScreenTest, TheStoreButtonLeavesOnlyWhenTheOpenerStarted)
{
    openStorePage();
    EXPECT_EQ(os::windowRecord.openedPages,
              (std::vector<std::string>{"https://hillside-works.example/weapon-store"}));
    EXPECT_EQ(os::windowRecord.minimizeCalls, 1);
    EXPECT_EQ(quitRequested, 1);

    os::windowRecord = os::WindowRecord{};
    // Makes the null layer report that the page did not open. The attempt is still recorded, but
    // the game must neither minimise nor quit.
    os::windowRecord.webPageOpens = false;
    quitRequested = 0;
    openStorePage();
    EXPECT_EQ(os::windowRecord.openedPages.size(), 1u);
    EXPECT_EQ(os::windowRecord.minimizeCalls, 0);
    EXPECT_EQ(quitRequested, 0);
    EXPECT_NE(logSince().find("could not be opened"), std::string::npos);
}

} // namespace
