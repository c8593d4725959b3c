// Whose turn it is, what a pick does, the random button and the computer's picks, the exchange
// that keeps a network shop's picks in step on both computers, and the way out of the shop.
//
// A network pick travels as "24: slot" from the picker; the other computer answers every "24"
// with "25: slot", the picker answers a matching "25" with "26", and only "26" applies the pick
// there. Until "25" comes back the picker sends "24" again every second.
#include "engine/frame.h"
#include "platform/input.h"
#include "platform/os/clock.h"
#include "platform/sound.h"
#include "src/battle/synclog.h"
#include "src/battle/weaponcatalogue.h"
#include "src/core/gamelog.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/screens/netmessages.h"
#include "src/screens/shop.h"
#include "src/settings/players.h"

#include <climits>
#include <cstdio>

namespace {

constexpr double kAutoPickSeconds = 0.1;
constexpr double kComputerPickSeconds = 1.0;
constexpr double kResendMs = 1000;
constexpr double kStepMs = 4;
constexpr int32_t kPickedLeftX = 33;
constexpr int32_t kPickedRightX = 638;
constexpr int32_t kPickedFirstY = 126;
constexpr int32_t kPickedRowHeight = 27;

int matchRequested = 0;

void pressPause()
{
    os::sleepMs(200);
}

void flyEverythingOut()
{
    for (SpriteMover* group : fixedGroups)
    {
        group->back = 1;
        group->releaseTimer = 0;
    }
    for (ShopSlot& offer : shopSlots)
    {
        offer.group.back = 1;
        offer.group.releaseTimer = 0;
    }
}

bool slotOnOffer(int slot)
{
    return slot >= 0 && slot < kShopSlotCount && shopSlots[slot].onOffer;
}

int32_t offerWeight(const ShopSlot& offer)
{
    const WeaponInfo* weapon = enabledWeaponAt(offer.weapon);
    return weapon ? weapon->weight : INT32_MIN;
}

bool anyBoxShows()
{
    return shopEndGameBox.visible || shopNetworkErrorBox.visible || shopCanceledBox.visible;
}

// This computer's last pick is not yet acknowledged, and the other computer, which has not
// reported the end of its shop, waits for the "26" that applies it.
bool lastPickAwaited()
{
    return isNetworkShop() && !pickAcknowledged && !otherShopDone;
}

bool readingMessages()
{
    // Through the fly-out only while the last pick is awaited: whatever comes after that is the
    // match's.
    if (shopFinished)
        return lastPickAwaited();
    // A computer short of its picks still needs the other's last "24" and "26", which may come
    // after that computer's "48" (sent on a second channel, which keeps no order with the first).
    return slotGroupsArrived() && pickingEnabled;
}

} // namespace

int randomPicking = 0;
int netRandomPicking = 0;
double autoPickTimer = 0.0;
double computerPickTimer = 0.0;
int lastSentPick = -1;
int pickAcknowledged = 1;
int receivedPick = -1;
double pickResendMs = kResendMs;
int otherShopDone = 0;
int shopNetActive = 0;
NetAddress shopPeerAddress;
NetAddress seatedPeerAddress;

void resetShopPicking()
{
    randomPicking = netRandomPicking = 0;
    otherShopDone = 0;
    // A pick left unanswered by an earlier shop must not be sent again in this one.
    pickAcknowledged = 1;
    lastSentPick = receivedPick = -1;
    pickResendMs = kResendMs;
    matchRequested = 0;
}

bool isNetworkShop()
{
    return gameMode == MODE_NETWORK;
}

int localPicker()
{
    return isNetworkShop() && !isHost ? 1 : 0;
}

bool pickerIsComputer()
{
    return playerRecords[currentPicker].computer != 0;
}

bool localHumanTurn()
{
    if (isNetworkShop())
        return currentPicker == localPicker();
    return !pickerIsComputer();
}

void shopPickWeapon(int slot)
{
    if (!slotOnOffer(slot))
        return;
    logGame("weapon picked - %d\n", slot);
    ShopSlot& offer = shopSlots[slot];
    PlayerRecord& record = playerRecords[currentPicker];
    // Strict alternation gives each record ten; the check keeps a record whole whatever comes.
    const int32_t row = record.weaponCount;
    if (row >= 0 && row < kWeaponSlotCount)
        record.weaponSlots[row] = offer.weapon;
    offer.group.Clear();
    const bool left = currentPicker == 0;
    launchSlotText(slot, left ? kPickedLeftX : kPickedRightX,
                   kPickedFirstY + kPickedRowHeight * row, left ? kOriginLeft : kOriginRight);
    if (row >= 0 && row < kWeaponSlotCount)
        ++record.weaponCount;
    offer.group.ArriveAll();
    offer.onOffer = 0;
    currentPicker ^= 1;
    if (pickerIsComputer())
        computerPickTimer = 0;
    if (--picksRemaining > 0)
        return;
    randomButtonShown = 0;
    flyEverythingOut();
    shopFinished = 1;
    currentCursor = cursorNormal;
}

void shopAutoPick()
{
    int best = -1;
    for (int slot = 0; slot < kShopSlotCount; ++slot)
        if (shopSlots[slot].onOffer &&
            (best < 0 || offerWeight(shopSlots[slot]) > offerWeight(shopSlots[best])))
            best = slot;
    if (best < 0)
        return;
    shopPickWeapon(best);
    playSound(pickSound);
    if (!isNetworkShop())
        return;
    sendShopPick(best);
    randomPicking = 0;
}

void shopClickPick()
{
    if (!(netRandomPicking || (!shopEndGameBox.visible && takeLeftClick())) || pickerIsComputer())
        return;
    const int slot = slotUnderMouse();
    if (slot < 0 && !netRandomPicking)
        return;
    if (!isNetworkShop())
    {
        shopPickWeapon(slot);
        playSound(clickSound);
        return;
    }
    if (currentPicker != localPicker())
        return;
    if (netRandomPicking)
    {
        randomPicking = 1;
        return;
    }
    shopPickWeapon(slot);
    playSound(clickSound);
    sendShopPick(slot);
}

void shopEndTest()
{
    if (!shopFinished || matchRequested)
        return;
    for (const SpriteMover* group : fixedGroups)
        if (!group->AllGone())
            return;
    bool oneGone = false;
    for (const ShopSlot& offer : shopSlots)
        oneGone = oneGone || offer.group.AllGone();
    // The other computer applies this one's last pick only on its "26": the match waits for it.
    if (!oneGone || lastPickAwaited())
        return;
    matchRequested = 1;
    requestedScene = SCENE_GAME;
    if (!isNetworkShop())
        return;
    sendNetText(shopPeerAddress, 0, "%d", MSG_SHOP_DONE);
    sendNetText(shopPeerAddress, 1, "%d", MSG_SHOP_DONE);
}

void stepRandomButton()
{
    if (pickerIsComputer() || randomPicking || !randomButtonShown)
    {
        randomButtonGroup.Update();
        return;
    }
    const bool usable = !isNetworkShop() || currentPicker == localPicker();
    const bool over = usable && randomButton.HitTest(mousePos.x, mousePos.y);
    const bool held = inputState.leftDown != 0;
    if (shopEndGameBox.visible)
        randomButton.state = BUTTON_NORMAL;
    else if (randomButton.state == BUTTON_PRESSED && !held && over)
    {
        randomButton.state = BUTTON_NORMAL;
        if (randomButton.clickCallback)
            randomButton.clickCallback();
    }
    else if (!over)
        randomButton.state = BUTTON_NORMAL;
    else if (held && !anyBoxShows())
        randomButton.state = BUTTON_PRESSED;
    else
        randomButton.state = BUTTON_HOVER;
    if (usable && (randomButton.state == BUTTON_HOVER || randomButton.state == BUTTON_PRESSED))
        currentCursor = cursorHover;
    randomButtonGroup.Update();
}

void stepAutoPicks()
{
    if (picksRemaining <= 0 || !randomPicking)
        return;
    autoPickTimer += stepSeconds;
    while (autoPickTimer >= kAutoPickSeconds && randomPicking && picksRemaining > 0)
    {
        autoPickTimer -= kAutoPickSeconds;
        shopAutoPick();
    }
}

void stepComputerPick()
{
    if (!pickerIsComputer() || randomPicking)
        return;
    computerPickTimer += stepSeconds;
    if (computerPickTimer < kComputerPickSeconds)
        return;
    while (computerPickTimer >= kComputerPickSeconds)
        computerPickTimer -= kComputerPickSeconds;
    shopAutoPick();
}

void chooseRandomly()
{
    playSound(clickSound);
    if (isNetworkShop())
    {
        netRandomPicking = 1;
        const PlayerRecord& own = playerRecords[localPicker()];
        char line[kChatTextSize];
        std::snprintf(line, sizeof line, "^%i%s ^1is choosing weapons Randomly.", int(own.colour),
                      own.name);
        sendShopChat(line);
    }
    else
        randomPicking = 1;
    autoPickTimer = 0;
}

void sendShopPick(int slot)
{
    lastSentPick = slot;
    sendNetText(shopPeerAddress, 0, "%d: %i", MSG_SHOP_PICK, slot);
    pickAcknowledged = 0;
}

void sendShopChat(const char* text)
{
    if (isNetworkShop())
        sendNetText(shopPeerAddress, 0, "%d: %s", MSG_CHAT, text);
}

bool handleShopMessage(NetMessage& message)
{
    if (message.address != shopPeerAddress.address)
        return false;
    const NetAddress sender{message.address, message.port};
    if (messageStartsWith(message, "48"))
        otherShopDone = 1;
    if (messageStartsWith(message, "11:"))
    {
        char line[kNetMessageText];
        messageTextAt(message, 4, line, sizeof line);
        shopChat.AddMessage(line);
    }
    if (messageStartsWith(message, "24:"))
    {
        receivedPick = messageNumberAt(message, 4);
        sendNetText(sender, 0, "%d: %i", MSG_SHOP_PICK_ACK, receivedPick);
    }
    // Only a pick of the other computer's player, on its turn, and of an offer still there.
    if (messageIs(message, "26") && currentPicker != localPicker() && slotOnOffer(receivedPick))
    {
        shopPickWeapon(receivedPick);
        playSound(pickSound);
    }
    if (messageStartsWith(message, "25:") && lastSentPick >= 0 &&
        messageNumberAt(message, 4) == lastSentPick)
    {
        pickAcknowledged = 1;
        sendNetText(sender, 0, "%d", MSG_SHOP_PICK_APPLY);
    }
    if (messageIs(message, "40"))
        onShopPeerLost(sender);
    if (messageIs(message, "44"))
        showShopBox(shopCanceledBox);
    return true;
}

void pollShopNetwork()
{
    pollNetMessages();
    shopChat.Update(stepSeconds);
    pickResendMs -= kStepMs;
    if (pickResendMs < 0)
    {
        if (!pickAcknowledged)
            sendShopPick(lastSentPick);
        pickResendMs = kResendMs;
    }
    if (!readingMessages())
        return;
    NetMessage message;
    if (receiveNetMessage(message))
        handleShopMessage(message);
}

void onShopChatButton(int32_t)
{
    playSound(clickSound);
    shopChat.active = 1;
    shopChat.inputOpen = !shopChat.inputOpen;
    shopChat.showing = 1;
    shopChat.countdown = shopChat.displayTime;
    clearKeyQueue();
}

void onShopPeerLost(const NetAddress&)
{
    currentCursor = cursorNormal;
    shopNetActive = 0;
    if (!shopCanceledBox.visible)
        showShopBox(shopNetworkErrorBox);
    if (shopEndGameBox.visible)
        shopEndGameBox.Close();
}

void closeShopNotice()
{
    pressPause();
    requestedScene = isNetworkShop() ? SCENE_LOBBY : SCENE_TITLE;
    gameMode = MODE_TARGET_PRACTICE;
}

void confirmQuitShop()
{
    if (isNetworkShop())
    {
        // The other side learns at once that this player quits; the shop fades out, then
        // leaves with "40".
        sendNetText(shopPeerAddress, 0, "%d", MSG_QUIT);
        leavingGame = 1;
        leaveFade = 0;
        return;
    }
    pressPause();
    leaveShop();
}

void cancelQuitShop()
{
    controlsLocked = 0;
}

void leaveShop()
{
    controlsLocked = 0;
    if (!isNetworkShop())
    {
        requestedScene = SCENE_TITLE;
        return;
    }
    requestedScene = SCENE_LOBBY;
    sendNetText(shopPeerAddress, 0, "%d", MSG_SHOP_LEFT);
}
