// The weapon shop: 20 offers dealt from the enabled weapons by the synchronised generator, and
// the two players taking one each in turn until both hold ten. The screen (titles, boxes,
// offers, the arrow and prompt, the highlight, the boxes and chat) is shop.cpp; turns, the
// automatic and computer picks, the network exchange and the way out are shoppick.cpp.
#pragma once
#include "engine/button.h"
#include "engine/chatconsole.h"
#include "engine/msgbox.h"
#include "engine/spritemover.h"
#include "platform/mathutil.h"
#include "platform/netmessage.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kShopSlotCount = 20;
constexpr int kFixedGroupCount = 6;
constexpr int kTitleGroupCount = 5;

struct ShopSlot
{
    int32_t weapon = 0; // counted among the enabled weapons: what a pick stores
    SpriteMover group;  // the icon and the letters of the name
    int32_t x = 0, y = 0;
    Rect hit = {0, 0, 0, 0}; // (x - 2, y - 2) to (x + 130, y + 22), inclusive
    int32_t onOffer = 0;
};

extern ShopSlot shopSlots[kShopSlotCount];
extern int32_t slotPositions[kShopSlotCount]; // slot s stands at place slotPositions[s]

extern int currentPicker; // 0 the left (first) record, 1 the right
extern int picksRemaining;
extern int shopFinished;
extern int titlesArrived;
extern double slotLaunchTimer;
extern double slotLaunchPeriod;
extern int slotsLaunched;
extern int randomSpriteLaunched;
extern int randomButtonShown;
extern int pickingEnabled;
extern double arrowX, arrowY;
extern double arrowBounce, arrowBounceSpeed, arrowBounceAccel;
extern Image* arrowImage;
extern int slotHighlightShown;
extern Rect slotHighlightRect;
extern int pickSound;

extern SpriteMover shopTitleGroup;
extern SpriteMover shopSubtitleGroup;
extern SpriteMover player1NameGroup;
extern SpriteMover player2NameGroup;
extern SpriteMover playerBoxGroup;
extern SpriteMover randomButtonGroup;
// The five title groups first, then the random button's.
extern SpriteMover* const fixedGroups[kFixedGroupCount];

extern PaletteBlock shopTitleRamp;
extern PaletteBlock shopTextRamp;
extern PaletteBlock slotHighlightRamp;
extern PaletteBlock pickPromptRamp;

extern MsgBox shopEndGameBox;
extern MsgBox shopNetworkErrorBox;
extern MsgBox shopCanceledBox;
extern Button shopChatButton;
extern ChatConsole shopChat;
extern ImageButton randomButton;

// The picking side's state.
extern int randomPicking;    // local: every pick made by weight; network: the pending own one
extern int netRandomPicking; // network: every own turn picked by weight
extern double autoPickTimer;
extern double computerPickTimer;
extern int lastSentPick;
extern int pickAcknowledged; // 1 at each shop start: no pick of an earlier shop is re-sent
extern int receivedPick;
extern double pickResendMs;
extern int otherShopDone;
extern int shopNetActive;
// The other computer of a network game: the host for a client, the peer seated in player slot 1
// for the host (the room sets seatedPeerAddress before it enters the shop).
extern NetAddress shopPeerAddress;
extern NetAddress seatedPeerAddress;

// The scene's entry points (row 5 of the scene table).
void shopInitialize();
void shopTerminate();
void shopUpdate();
void shopDraw();
void shopRenderBackground();
void shopReformat(const PixelFormat& format);

void dealShopSlots();
void launchShopTitles();
// Refills the slot's group with its weapon's icon and name, flying in from `originMode` to end
// at (x, y); a weapon that is not there leaves the group empty.
void launchSlotText(int slot, int32_t x, int32_t y, int32_t originMode);
void setupRandomButton();
// The slot under the mouse while a pick can be made, else -1.
int slotUnderMouse();
// Shows one of the shop's boxes, drawn again in full.
void showShopBox(MsgBox& box);
// Every fixed group / every slot group has nothing waiting or moving.
bool fixedGroupsArrived();
bool slotGroupsArrived();

// Picking.
// The picking side's state at a shop's start.
void resetShopPicking();
bool isNetworkShop();
// The record this computer picks for in a network game: 0 the host's, 1 a client's.
int localPicker();
// The current turn is a human's at this computer.
bool localHumanTurn();
bool pickerIsComputer();
void shopPickWeapon(int slot);
void shopAutoPick();
void sendShopPick(int slot);
void pollShopNetwork();
// One received message through the shop's rules; false when its sender is not the other
// computer.
bool handleShopMessage(NetMessage& message);
void chooseRandomly();
void sendShopChat(const char* text);
void onShopChatButton(int32_t hotIndex);
void onShopPeerLost(const NetAddress& peer);
void closeShopNotice();
void confirmQuitShop();
void cancelQuitShop();
void leaveShop();
// The click pick (every frame outside the waiting branch).
void shopClickPick();
// The end of the shop: the match once everything has flown out.
void shopEndTest();
// Per step: the random button and the automatic picks, then the computer's timer.
void stepRandomButton();
void stepAutoPicks();
void stepComputerPick();
