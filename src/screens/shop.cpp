/*
 * Runs the shop in which two players pick weapons from a shuffled board. Entry deals the offers
 * and sends the titles flying in; the offers follow one by one, then the random button, whose
 * landing enables picking. Each frame takes Escape and clicks once, then spends its time in 4 ms
 * steps that move sprites, cursor, arrow and computer picks. A network shop whose link is down,
 * whose other player quit or which is being left runs a reduced step instead. Drawing reads the
 * state these steps leave behind, and termination resets the sprite groups and frees the pick
 * sound.
 */
#include "src/screens/shop.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/raster.h"
#include "engine/rasterkernels.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/input.h"
#include "platform/os/keys.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "src/battle/netrandom.h"
#include "src/battle/partshared.h"
#include "src/battle/synclog.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/core.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/screens/menumusic.h"
#include "src/settings/players.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kStep = 0.004;
constexpr int32_t kLeftColumnX = 262;
constexpr int32_t kRightColumnX = 420;
constexpr int32_t kFirstRowY = 125;
constexpr int32_t kRowHeight = 27;
constexpr int32_t kRandomX = 362;
constexpr int32_t kRandomY = 410;
constexpr double kLeftArrowX = 213;
constexpr double kRightArrowX = 586;
constexpr double kArrowY = 253;
constexpr double kArrowSpring = 250;
constexpr double kHighlightEntriesPerSecond = 200;
constexpr double kPromptEntriesPerSecond = 400;
constexpr int32_t kPromptY = 190;
constexpr int32_t kPromptSecondY = 205;

// Fractions of a ramp entry carried from step to step, so that speeds which are not whole entries
// per step stay exact on average.
double highlightTurns = 0.0;
double promptTurns = 0.0;
Image* leftArrowImage = nullptr;
Image* rightArrowImage = nullptr;

// The groups outlive a visit to the shop, so the old sprites are cleared before the new motion
// values go in. Sprites must therefore be added after this call.
void setUpGroup(SpriteMover& group, int32_t originMode, double inSpeed, double inAcceleration,
                double outSpeed, double outAcceleration, double releaseInterval)
{
    group.Clear();
    group.target = &frameImage;
    group.background = &backgroundImage;
    group.clip = PlayfieldRect;
    group.dirtyGrid = &screenGrid;
    group.originMode = originMode;
    group.originX = group.originY = 0;
    group.inSpeed = inSpeed;
    group.inAcceleration = inAcceleration;
    group.outSpeed = outSpeed;
    group.outAcceleration = outAcceleration;
    group.releaseInterval = releaseInterval;
    group.releaseTimer = 0;
}

void setupShopGroups()
{
    fillColorRamp(255, 0, shopTitleRamp.paletteEntries, 0, 0, 0, 200, 200, 200);
    fillColorRamp(255, 0, shopTextRamp.paletteEntries, 0, 0, 0, 255, 255, 255);
    convertPalette(*currentPixelFormat, shopTitleRamp);
    convertPalette(*currentPixelFormat, shopTextRamp);
    setUpGroup(shopTitleGroup, kOriginAbove, 50, 800, 0, 2000, 0.09);
    setUpGroup(shopSubtitleGroup, kOriginBelow, 100, 1500, 0, 2000, 0.06);
    setUpGroup(player1NameGroup, kOriginLeft, 100, 1000, 0, 1500, 0.08);
    setUpGroup(player2NameGroup, kOriginRight, 100, 1000, 0, 1500, 0.08);
    setUpGroup(playerBoxGroup, kOriginLeft, 100, 1000, 0, 1500, 0);
}

PaletteBlock* playerPalette(int record)
{
    // The clamp keeps a colour outside the table from reading past its ends: it gets the first or
    // last palette. The record index itself is not checked.
    return &colourCodePalettes[std::clamp(playerRecords[record].colour, 0, kColourCodeCount - 1)];
}

void openBox(MsgBox& box, Font* titleFont, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             const char* title, int32_t titleX, int32_t titleY, const char* text, uint8_t grey)
{
    box.Open(nullptr, nullptr, &screenGrid, titleFont, &treb11Font, &treb11Font, x1, y1, x2, y2);
    box.SetTitle(title, titleX, titleY);
    box.SetText(text);
    box.fill = WidgetColour{grey, grey, grey, 255};
    box.border = WidgetColour{255, 255, 255, 255};
    box.clickSound = clickSound;
    // The box is configured now but stays closed until showShopBox makes it visible.
    box.Close();
}

void openShopBoxes()
{
    openBox(shopEndGameBox, &treb20Font, 280, 205, 520, 307, "End Game", 12, 10,
            "Are you sure you want to quit?", 25);
    shopEndGameBox.SetButtonCount(2);
    shopEndGameBox.buttons[0].SetLabel("Yes");
    shopEndGameBox.buttons[1].SetLabel("No");
    shopEndGameBox.buttonCallbacks[0] = confirmQuitShop;
    shopEndGameBox.buttonCallbacks[1] = cancelQuitShop;
    // The network boxes and the chat button are put away in a local game too, because drawing and
    // the Escape key look at them there as well.
    shopChatButton.Reset();
    shopNetworkErrorBox.Close();
    shopCanceledBox.Close();
    if (!isNetworkShop())
        return;
    openBox(shopNetworkErrorBox, &treb11Font, 210, 200, 590, 300, "NETWORK ERROR", 139, 10,
            "You have been disconnected from other computer, Please check your Network "
            "connection and try again.",
            100);
    shopNetworkErrorBox.buttonCallbacks[0] = closeShopNotice;
    openBox(shopCanceledBox, &treb20Font, 283, 200, 517, 300, "GAME CANCELED", 37, 10,
            "Other player has quit the game.", 100);
    shopCanceledBox.buttonCallbacks[0] = closeShopNotice;
    shopChatButton.Create(&frameImage, &backgroundImage, &smallFont, "Chat", '1', 0, 0,
                          onShopChatButton, 755, 561, 788, 574);
}

void openShopChat()
{
    shopChat.Open(Rect{5, 389, 795, 432}, Rect{235, 441, 563, 460});
    const PlayerRecord& own = playerRecords[localPicker()];
    // The prefix colours the name and then switches to code 1 for the message: colour 3 and the
    // name Ann give "^3Ann:^1 ".
    std::snprintf(shopChat.senderPrefix, sizeof shopChat.senderPrefix, "^%i%s:^1 ", int(own.colour),
                  own.name);
    shopChat.sendCallback = sendShopChat;
}

void connectShopPeer()
{
    // The host talks to the seated peer, the other computer to the host.
    shopPeerAddress = isHost ? seatedPeerAddress : hostAddress;
    NetMessage address;
    address.address = shopPeerAddress.address;
    address.port = shopPeerAddress.port;
    connectPeer(address, onShopPeerLost);
}

// Turns a board place into coordinates, ten rows to a column. Place 13 is row 3 on the right: x
// 420, y 125 + 27 * 3 = 206, hit area 418, 204 to 550, 228. The hit area spans 24 of the 27 pixels
// of a row, so neighbours do not overlap.
void placeSlot(int slot)
{
    ShopSlot& offer = shopSlots[slot];
    const int32_t place = slotPositions[slot];
    offer.x = place < 10 ? kLeftColumnX : kRightColumnX;
    offer.y = kFirstRowY + kRowHeight * (place % 10);
    offer.hit = Rect{offer.x - 2, offer.y - 2, offer.x + 130, offer.y + 22};
}

// Each ramp runs from one colour to the other and back, so its two ends match and turning it shows
// no jump.
void buildPickRamps()
{
    uint8_t* highlight = slotHighlightRamp.paletteEntries;
    fillColorRamp(255, 128, highlight, 0, 75, 75, 0, 255, 255);
    fillColorRamp(127, 0, highlight, 0, 255, 255, 0, 75, 75);
    uint8_t* prompt = pickPromptRamp.paletteEntries;
    fillColorRamp(255, 128, prompt, 0, 0, 0, 255, 255, 255);
    fillColorRamp(127, 0, prompt, 255, 255, 255, 0, 0, 0);
    convertPalette(*currentPixelFormat, slotHighlightRamp);
    convertPalette(*currentPixelFormat, pickPromptRamp);
}

// Whole entries of the ramp's turn in this step: one for each entry the accumulator passed.
void turnRamp(PaletteBlock& ramp, double& turns, double entriesPerSecond)
{
    // At 200 entries per second a step adds 0.8: the first step turns nothing, the second reaches
    // 1.6, turns one entry and keeps 0.6. The converted colours are refreshed once, after the last
    // turn of the step.
    turns += kStep * entriesPerSecond;
    bool turned = false;
    while (turns >= 1.0)
    {
        turns -= 1.0;
        turnPaletteEntries(ramp);
        turned = true;
    }
    if (turned)
        convertPalette(*currentPixelFormat, ramp);
}

bool everythingArrived()
{
    return titlesArrived && fixedGroupsArrived() && slotGroupsArrived() && randomButtonShown;
}

void stepHover()
{
    // While a computer, the other player or the random pick has the turn, the cursor shows busy
    // and no offer lights up.
    if (!localHumanTurn() || (randomButtonShown && randomPicking))
    {
        currentCursor = cursorBusy;
        slotHighlightShown = 0;
        return;
    }
    const int slot = slotUnderMouse();
    if (slot >= 0)
    {
        currentCursor = cursorHover;
        slotHighlightShown = 1;
        slotHighlightRect = shopSlots[slot].hit;
        return;
    }
    slotHighlightShown = 0;
    // Off the offers, the cursor stays busy until the last arrival stage is done.
    currentCursor = everythingArrived() ? cursorNormal : cursorBusy;
}

void stepSlotLaunch()
{
    if (!titlesArrived && fixedGroupsArrived())
    {
        // A latch, because fixedGroupsArrived turns false again while the random button flies in.
        // The timer starts at a full period, so the first offer leaves in this same step and the
        // next about a sixth of a second later.
        titlesArrived = 1;
        slotLaunchTimer = slotLaunchPeriod;
    }
    if (titlesArrived && slotsLaunched < kShopSlotCount)
    {
        slotLaunchTimer += kStep;
        // A loop rather than a test, so that a period shorter than one step could still launch
        // several offers at once.
        while (slotLaunchTimer > slotLaunchPeriod && slotsLaunched < kShopSlotCount)
        {
            const ShopSlot& offer = shopSlots[slotsLaunched];
            launchSlotText(slotsLaunched, offer.x, offer.y, kOriginBelow);
            slotLaunchTimer -= slotLaunchPeriod;
            ++slotsLaunched;
        }
    }
    for (ShopSlot& offer : shopSlots)
        offer.group.Update();
}

// Two stages: the sprite is launched when the offer groups have landed, and its own landing shows
// the real button and opens picking. The launched flag keeps the sprite from being added twice.
void stepRandomArrival()
{
    if (titlesArrived && !randomSpriteLaunched && slotGroupsArrived())
    {
        randomButtonGroup.originMode = kOriginBelow;
        randomButtonGroup.AddSprite(kRandomX, kRandomY, artBank.Find("random"), nullptr);
        randomSpriteLaunched = 1;
    }
    if (randomSpriteLaunched && !randomButtonShown && randomButtonGroup.AllArrived())
    {
        randomButtonShown = 1;
        pickingEnabled = 1;
    }
}

// Swings the arrow about its resting place. The pull has constant strength and points back to
// zero: from 12 at rest, the first step gives speed -1 and offset 11.996, and the centre is
// reached after roughly 0.31 seconds. The base position is taken from currentPicker each step, so
// a change of turn moves the arrow at once.
void stepArrow()
{
    const bool left = currentPicker == 0;
    arrowX = left ? kLeftArrowX : kRightArrowX;
    arrowImage = left ? leftArrowImage : rightArrowImage;
    arrowY = kArrowY;
    if (arrowBounce > 0)
        arrowBounceAccel = -std::fabs(arrowBounceAccel);
    else if (arrowBounce < 0)
        arrowBounceAccel = std::fabs(arrowBounceAccel);
    arrowBounceSpeed += kStep * arrowBounceAccel;
    arrowBounce += arrowBounceSpeed * kStep;
}

// Counts up to half a second, the value shopUpdate waits for before it leaves the shop.
void stepLeaveFade()
{
    if (leavingGame)
        leaveFade = std::min(0.5, leaveFade + kStep);
}

void stepChatButton()
{
    if (shopChatButton.state == BUTTON_HIDDEN)
        return;
    shopChatButton.Update();
    // This runs after stepHover and so overrides the cursor chosen there.
    if (shopChatButton.state == BUTTON_HOVER || shopChatButton.state == BUTTON_PRESSED)
        currentCursor = cursorHover;
}

// The order counts: the pointer is read before the hover test uses it, and the chat button comes
// last so that its cursor wins over the one for the offers.
void shopStep()
{
    shopEndGameBox.Update(kStep);
    shopCanceledBox.Update(kStep);
    getMousePos(mousePos);
    for (int n = 0; n < kTitleGroupCount; ++n)
        fixedGroups[n]->Update();
    stepSlotLaunch();
    turnRamp(slotHighlightRamp, highlightTurns, kHighlightEntriesPerSecond);
    turnRamp(pickPromptRamp, promptTurns, kPromptEntriesPerSecond);
    stepHover();
    stepArrow();
    stepRandomArrival();
    stepRandomButton();
    stepAutoPicks();
    stepComputerPick();
    stepLeaveFade();
    if (isNetworkShop())
        pollShopNetwork();
    stepChatButton();
}

// Only the boxes run while the other computer is gone, has quit or this one is leaving.
void waitingStep()
{
    shopNetworkErrorBox.Update(kStep);
    shopCanceledBox.Update(kStep);
    shopEndGameBox.Update(kStep);
    stepLeaveFade();
    getMousePos(mousePos);
    // Polling goes on while the link is up, even behind a notice or during the leaving fade.
    if (shopNetActive)
        pollShopNetwork();
}

bool anyNoticeShows()
{
    return shopNetworkErrorBox.visible || shopCanceledBox.visible;
}

void takeEscapeKey()
{
    if (inputState.keyStates[os::kVkEscape] != 1)
        return;
    // The press is marked as taken before the checks below, so an Escape ignored during a notice
    // does not act later when the notice is gone.
    inputState.keyStates[os::kVkEscape] = 2;
    if (anyNoticeShows() || shopFinished || randomPicking)
        return;
    playSound(clickSound);
    if (shopEndGameBox.visible)
        shopEndGameBox.Close();
    else
        showShopBox(shopEndGameBox);
    // The lock follows the box, so closing it with Escape gives the controls back.
    controlsLocked = shopEndGameBox.visible ? 1 : 0;
    currentCursor = cursorNormal;
}

void drawHighlight(uint8_t* pixels, int32_t pitch)
{
    // The offers stand inside the play field.
    aimRasterTarget(pixels, pitch);
    const auto outline = [](const Rect& r, int entry)
    {
        const uint8_t* c = slotHighlightRamp.paletteEntries + entry * 4;
        drawLineClipped(r.left, r.top, r.right, r.top, c[0], c[1], c[2]);
        drawLineClipped(r.left, r.bottom, r.right, r.bottom, c[0], c[1], c[2]);
        drawLineClipped(r.left, r.top, r.left, r.bottom, c[0], c[1], c[2]);
        drawLineClipped(r.right, r.top, r.right, r.bottom, c[0], c[1], c[2]);
    };
    const Rect& r = slotHighlightRect;
    // The inner and outer outlines read entries 0 and 40 of the same turning ramp, so their glow
    // is out of phase.
    outline(r, 0);
    outline(Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, 40);
    // The outer outline reaches one pixel beyond the rectangle. The marked area adds one more on
    // each side: from left - 2 to right + 2 is right - left + 5 pixels.
    addScreenDirtyRect(ScreenRect, r.left - 2, r.top - 2, r.right - r.left + 5,
                       r.bottom - r.top + 5);
}

void drawPickPrompt(uint8_t* pixels, int32_t pitch)
{
    Font& font = treb11Font;
    prepareWidgetFont(font, pixels, pitch, *currentPixelFormat, ScreenRect, nullptr, '1', 0);
    font.glyphPalette = &pickPromptRamp;
    const int32_t x = int32_t(arrowX);
    const int32_t width = std::max(font.TextWidth("PICK"), font.TextWidth("ONE "));
    font.DrawAligned("PICK", x, kPromptY, kAlignCentre);
    font.DrawAligned("ONE ", x, kPromptSecondY, kAlignCentre);
    // Three text heights reach past the second line, which starts 15 pixels lower: at height 11,
    // 33 pixels cover the 26 in use.
    addScreenDirtyRect(ScreenRect, x - width / 2, kPromptY, width, 3 * font.TextHeight("PICK"));
}

void drawArrow(uint8_t* pixels, int32_t pitch)
{
    if (!arrowImage)
        return;
    Image& arrow = *arrowImage;
    arrow.activePalette = arrow.defaultPalette;
    // With the hotspot in the middle, arrowX is the centre of the arrow, the same x on which the
    // prompt is centred.
    arrow.hotspotX = arrow.width / 2;
    arrow.hotspotY = arrow.height / 2;
    const int32_t x = int32_t(arrowX + arrowBounce);
    const int32_t y = int32_t(arrowY);
    arrow.BlitAlphaClipped(pixels, pitch, x, y, ScreenRect, currentPixelFormat);
    addDirtyImage(arrow, ScreenRect, screenGrid, x, y);
}

// The area is marked dirty only when Draw reports that it painted. Callers pass 1 for force after
// the frame image has been rebuilt, when the button must be painted even though its state is
// unchanged.
void drawRandomButton(int force)
{
    if (randomButton.Draw(frameImage.pixels, frameImage.pitch, force) && randomButton.images[0])
        addDirtyImage(*randomButton.images[0], ScreenRect, screenGrid, randomButton.x,
                      randomButton.y);
}

void drawChat(uint8_t* pixels, int32_t pitch)
{
    if (!shopChat.active)
        return;
    if (shopChat.showing)
        shopChat.messages.Render(pixels, pitch, *currentPixelFormat);
    if (shopChat.inputOpen)
    {
        shopChat.input.Render(pixels, pitch, *currentPixelFormat);
        shopChat.Draw(pixels, pitch, *currentPixelFormat);
    }
}

// A box that shows decides the cursor: the pointer over it, the arrow elsewhere.
void renderBox(MsgBox& box, uint8_t* pixels, int32_t pitch)
{
    box.Render(pixels, pitch, *currentPixelFormat);
    if (box.visible)
        currentCursor = box.IsMouseOver() ? cursorHover : cursorNormal;
}

} // namespace

ShopSlot shopSlots[kShopSlotCount];
// The board place of each slot, a shuffled order of 0 to kShopSlotCount - 1. Slots launch in index
// order, so they appear scattered over the board.
int32_t slotPositions[kShopSlotCount] = {};

int currentPicker = 0;
int picksRemaining = kShopSlotCount;
int shopFinished = 0;
int titlesArrived = 0;
double slotLaunchTimer = 0.0;
double slotLaunchPeriod = 1.0 / 6.0;
int slotsLaunched = 0;
int randomSpriteLaunched = 0;
int randomButtonShown = 0;
int pickingEnabled = 0;
double arrowX = 0.0, arrowY = 0.0;
double arrowBounce = 12.0, arrowBounceSpeed = 0.0, arrowBounceAccel = kArrowSpring;
Image* arrowImage = nullptr;
int slotHighlightShown = 0;
Rect slotHighlightRect = {0, 0, 0, 0};
// Negative means that no sample is held, and shopTerminate then frees nothing.
int pickSound = -1;

SpriteMover shopTitleGroup;
SpriteMover shopSubtitleGroup;
SpriteMover player1NameGroup;
SpriteMover player2NameGroup;
SpriteMover playerBoxGroup;
SpriteMover randomButtonGroup;
// The random button's group belongs to the arrival test but has its own drawing and reset calls,
// so the loops over the titles stop at kTitleGroupCount.
SpriteMover* const fixedGroups[kFixedGroupCount] = {&shopTitleGroup,   &shopSubtitleGroup,
                                                    &player1NameGroup, &player2NameGroup,
                                                    &playerBoxGroup,   &randomButtonGroup};

PaletteBlock shopTitleRamp;
PaletteBlock shopTextRamp;
PaletteBlock slotHighlightRamp;
PaletteBlock pickPromptRamp;

MsgBox shopEndGameBox;
MsgBox shopNetworkErrorBox;
MsgBox shopCanceledBox;
Button shopChatButton;
ChatConsole shopChat;
ImageButton randomButton;

void showShopBox(MsgBox& box)
{
    box.visible = 1;
    box.redraw = 1;
}

bool fixedGroupsArrived()
{
    return std::all_of(std::begin(fixedGroups), std::end(fixedGroups),
                       [](const SpriteMover* group) { return group->AllArrived() != 0; });
}

bool slotGroupsArrived()
{
    return std::all_of(std::begin(shopSlots), std::end(shopSlots),
                       [](const ShopSlot& offer) { return offer.group.AllArrived() != 0; });
}

// Both the places and the weapons come from netRandom, so adding, dropping or reordering a call
// changes every draw after it.
void dealShopSlots()
{
    int32_t pool[kShopSlotCount];
    for (int n = 0; n < kShopSlotCount; ++n)
        pool[n] = n;
    int poolSize = kShopSlotCount;
    for (int slot = 0; slot < kShopSlotCount; ++slot)
    {
        // Drawing without replacement: from 0, 1, 2, 3 a draw of 1 gives place 1 and closes the
        // pool up to 0, 2, 3. No two slots share a place.
        const int drawn = int(netRandom(uint32_t(poolSize), "shop", 1064));
        slotPositions[slot] = pool[drawn];
        std::copy(pool + drawn + 1, pool + poolSize, pool + drawn);
        --poolSize;
    }
    for (int slot = 0; slot < kShopSlotCount; ++slot)
    {
        ShopSlot& offer = shopSlots[slot];
        const int enabled = enabledWeaponCount();
        // An index among the enabled weapons, drawn with replacement, so two slots can offer the
        // same weapon. The lower bound of 0 keeps a negative count from becoming a huge unsigned
        // range.
        offer.weapon = int32_t(netRandom(uint32_t(std::max(enabled, 0)), "shop", 1076));
        setUpGroup(offer.group, kOriginBelow, 200, 3000, 0, 1500, 0);
        placeSlot(slot);
        offer.onOffer = 1;
    }
    slotLaunchTimer = 0;
    slotLaunchPeriod = 1.0 / 6.0;
    titlesArrived = 0;
    slotsLaunched = 0;
    highlightTurns = promptTurns = 0;
    buildPickRamps();
    slotHighlightShown = 0;
    slotHighlightRect = Rect{0, 0, 0, 0};
}

void launchShopTitles()
{
    shopTitleGroup.AddText(largeFont, "WEAPON SHOP", kAlignCentre, 0, &shopTitleRamp, 400, 12);
    shopSubtitleGroup.originMode = kOriginBelow;
    shopSubtitleGroup.AddText(treb20Font, "Select a Weapon:", kAlignCentre, 0, &shopTextRamp, 400,
                              80);
    Image* box = art8Bank.Find("playerbox");
    playerBoxGroup.originMode = kOriginLeft;
    playerBoxGroup.AddSprite(20, 112, box, playerPalette(0));
    player1NameGroup.originMode = kOriginLeft;
    player1NameGroup.AddText(treb20Font, playerRecords[0].name, kAlignCentre, 1, playerPalette(0),
                             97, 82);
    // Both boxes share one group, so its origin is changed between the two additions: the first
    // box comes from the left, the second from the right.
    playerBoxGroup.originMode = kOriginRight;
    playerBoxGroup.AddSprite(625, 112, box, playerPalette(1));
    player2NameGroup.originMode = kOriginRight;
    player2NameGroup.AddText(treb20Font, playerRecords[1].name, kAlignCentre, 0, playerPalette(1),
                             703, 82);
}

void launchSlotText(int slot, int32_t x, int32_t y, int32_t originMode)
{
    ShopSlot& offer = shopSlots[slot];
    SpriteMover& group = offer.group;
    group.originX = group.originY = 0;
    group.originMode = originMode;
    group.back = 0;
    // With no enabled weapon the offer has nothing to show; its pick still counts.
    const WeaponInfo* weapon = enabledWeaponAt(offer.weapon);
    if (!weapon)
        return;
    const int32_t iconWidth = weapon->icon ? weapon->icon->width : 0;
    group.AddSprite(x, y, weapon->icon, nullptr);
    // The name starts 5 pixels after the icon: an icon 20 wide at x 262 puts it at 287. Without an
    // icon the width counts as 0.
    group.AddText(treb11Font, weapon->name, kAlignLeft, 0, &shopTextRamp, x + iconWidth + 5, y + 4);
}

void setupRandomButton()
{
    randomButtonShown = pickingEnabled = randomSpriteLaunched = 0;
    // The pictures are stored by button state, and their order differs from the numbers in their
    // names.
    const char* const names[3] = {"random0", "random2", "random1"};
    randomButton = ImageButton{};
    for (int n = 0; n < 3; ++n)
    {
        Image* image = artBank.Find(names[n]);
        if (image)
        {
            // The position is kept in the pictures: a negative hotspot moves them right and down
            // to 362, 410, the spot where the flying sprite lands.
            image->hotspotX = -kRandomX;
            image->hotspotY = -kRandomY;
        }
        randomButton.images[n] = image;
    }
    randomButton.state = BUTTON_NORMAL;
    randomButton.clickCallback = chooseRandomly;
    autoPickTimer = 0;
    randomPicking = 0;
    setUpGroup(randomButtonGroup, kOriginBelow, 100, 500, 0, 800, 0.08);
}

int slotUnderMouse()
{
    // Each condition alone blocks picking by mouse, including the end-game box, which may cover
    // offers. The result is then -1, the same as for a pointer over no offer.
    if (shopFinished || !titlesArrived || !fixedGroupsArrived() || !slotGroupsArrived() ||
        !randomSpriteLaunched || !pickingEnabled || randomPicking || shopEndGameBox.visible)
        return -1;
    int found = -1;
    for (int slot = 0; slot < kShopSlotCount; ++slot)
        if (shopSlots[slot].onOffer && pointInRect(shopSlots[slot].hit, mousePos.x, mousePos.y))
            found = slot;
    return found;
}

void shopInitialize()
{
    shopFinished = 0;
    currentPicker = 0;
    picksRemaining = kShopSlotCount;
    resetShopPicking();
    leftArrowImage = art8Bank.Find("shop_larrow");
    rightArrowImage = art8Bank.Find("shop_rarrow");
    arrowImage = leftArrowImage;
    arrowX = arrowY = 0;
    arrowBounce = 12;
    arrowBounceSpeed = 0;
    arrowBounceAccel = kArrowSpring;
    openShopBoxes();
    shopNetActive = 0;
    if (isNetworkShop())
    {
        shopNetActive = 1;
        connectShopPeer();
    }
    leavingGame = 0;
    leaveFade = 0;
    openShopChat();
    // The groups are cleared and configured here, so this has to come before the deal and the
    // titles that fill them.
    setupShopGroups();
    dealShopSlots();
    launchShopTitles();
    playerRecords[0].weaponCount = playerRecords[1].weaponCount = 0;
    setupRandomButton();
    pickSound = cp_loadWave(copyToPathBuffer("sfx\\pickweap.wav"));
    computerPickTimer = 0;
    shopRenderBackground();
    startMenuMusic();
    getMousePos(mousePos);
    currentCursor = cursorBusy;
    addScreenDirtyRect(ScreenRect, 0, 0, 800, 600);
}

void shopUpdate()
{
    // A click goes where the pointer is now: it may have moved since the last step read it.
    getMousePos(mousePos);
    takeEscapeKey();
    stepSeconds = kStep;
    stepAccumulator += frameTimeMs / 1000.0;
    // Clicks on offers and the end test are skipped in this state, so the board stays as it is
    // while a notice shows or the shop is being left.
    if (isNetworkShop() && (!shopNetActive || shopCanceledBox.visible || leavingGame))
    {
        while (stepAccumulator > kStep)
        {
            stepAccumulator -= kStep;
            waitingStep();
        }
    }
    else
    {
        // Handled once per frame outside the step loop: a frame with several steps does not repeat
        // the click, and a frame too short for a step still takes it.
        shopClickPick();
        shopEndTest();
        while (stepAccumulator > kStep)
        {
            stepAccumulator -= kStep;
            shopStep();
        }
    }
    if (leavingGame && leaveFade >= 0.5)
    {
        // Cleared before leaving, so the exit runs once.
        leavingGame = 0;
        leaveShop();
    }
}

void shopDraw()
{
    LockInfo lock;
    if (!bbuf.Lock(lock))
        return;
    uint8_t* pixels = lock.pixels;
    const int32_t pitch = lock.pitch;
    // The button is painted into the frame image before the flush, so a change of its state can
    // reach the screen in this frame.
    if (randomButtonShown)
        drawRandomButton(0);
    flushDirtyRects(pixels, pitch);
    for (int n = 0; n < kTitleGroupCount; ++n)
        fixedGroups[n]->Draw(pixels, pitch);
    for (ShopSlot& offer : shopSlots)
        offer.group.Draw(pixels, pitch);
    if (slotHighlightShown)
        drawHighlight(pixels, pitch);
    const bool arrived = fixedGroupsArrived() && slotGroupsArrived();
    if (!shopFinished && arrived)
    {
        // The arrow points at whoever picks, while the prompt is left out for a computer player.
        if (!pickerIsComputer())
            drawPickPrompt(pixels, pitch);
        drawArrow(pixels, pitch);
    }
    randomButtonGroup.Draw(pixels, pitch);
    drawChat(pixels, pitch);
    if (isNetworkShop() && !shopNetActive)
        renderBox(shopNetworkErrorBox, pixels, pitch);
    renderBox(shopEndGameBox, pixels, pitch);
    renderBox(shopCanceledBox, pixels, pitch);
    if (leavingGame)
        currentCursor = cursorBusy;
    if (shopChatButton.state != BUTTON_HIDDEN)
        shopChatButton.Render(pixels, pitch, *currentPixelFormat);
    // The cursor comes last because the boxes above may still change it, and it has to lie on top
    // of them.
    drawMouseCursor(pixels, pitch);
    bbuf.Unlock();
}

void shopRenderBackground()
{
    // The control panel is painted first and the landed sprites go back over it. Sprites still in
    // flight are left to shopDraw.
    drawControlPanel();
    for (int n = 0; n < kTitleGroupCount; ++n)
        fixedGroups[n]->DrawArrived();
    for (ShopSlot& offer : shopSlots)
        offer.group.DrawArrived();
    if (randomButtonShown)
        drawRandomButton(1);
    if (shopChatButton.state != BUTTON_HIDDEN)
        shopChatButton.Redraw();
}

void shopReformat(const PixelFormat& format)
{
    reformatCommonGfx(format);
    // The ramps are converted before the repaint, because the landed texts are drawn through them
    // in the new format.
    for (PaletteBlock* ramp : {&shopTitleRamp, &shopTextRamp, &slotHighlightRamp, &pickPromptRamp})
        convertPalette(format, *ramp);
    shopRenderBackground();
    if (randomButtonShown)
    {
        drawRandomButton(1);
        randomButtonGroup.DrawArrived();
    }
}

void shopTerminate()
{
    for (int n = 0; n < kTitleGroupCount; ++n)
        fixedGroups[n]->Reset();
    for (ShopSlot& offer : shopSlots)
        offer.group.Reset();
    randomButtonGroup.Reset();
    // Playing sounds are stopped before the sample is freed. Setting pickSound to -1 afterwards
    // keeps a second call from freeing it again.
    stopAllSounds();
    if (pickSound >= 0)
        freeSample(pickSound);
    pickSound = -1;
}
