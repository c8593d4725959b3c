// Hostile texts from the other computer of a network shop, and from strangers, through the
// shop's rules: whatever arrives, the offers, the turn and both records stay consistent.
// An input is lines: a line starting with byte 1 is this computer's own pick, one starting with
// byte 2 comes from a stranger, any other line comes from the other computer as it stands.
#include "fuzz/throwaway_user_folder.h"
#include "platform/os/null/net_records.h"
#include "src/battle/synclog.h"
#include "src/core/scenes.h"
#include "src/screens/shop.h"
#include "src/settings/players.h"

#include <cstring>

namespace {

constexpr uint32_t kOtherComputer = 0x0200000Au; // 10.0.0.2 in network byte order
constexpr uint32_t kStranger = 0x0300000Au;

void startShop(bool host)
{
    gameMode = MODE_NETWORK;
    isHost = host ? 1 : 0;
    shopPeerAddress = NetAddress{kOtherComputer, 28520};
    resetShopPicking();
    dealShopSlots();
    currentPicker = 0;
    picksRemaining = kShopSlotCount;
    shopFinished = 0;
    pickingEnabled = 1;
    shopNetActive = 1;
    for (PlayerRecord& record : playerRecords)
        record.weaponCount = 0;
    shopCanceledBox.visible = shopNetworkErrorBox.visible = shopEndGameBox.visible = 0;
}

void checkShop()
{
    int taken = 0;
    for (const ShopSlot& offer : shopSlots)
        taken += offer.onOffer ? 0 : 1;
    const int counted = playerRecords[0].weaponCount + playerRecords[1].weaponCount;
    if (picksRemaining != kShopSlotCount - taken || counted != taken || currentPicker < 0 ||
        currentPicker > 1 || playerRecords[0].weaponCount > kWeaponSlotCount ||
        playerRecords[1].weaponCount > kWeaponSlotCount ||
        playerRecords[0].weaponCount - playerRecords[1].weaponCount != currentPicker)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = []
    {
        useThrowawayUserFolder("shopmessages");
        shopChat.Open(Rect{5, 389, 795, 432}, Rect{235, 441, 563, 460});
        return true;
    }();
    (void)ready;
    os::netRecord = os::NetRecord{};
    startShop(size > 0 && (data[0] & 1) != 0);
    size_t at = size > 0 ? 1 : 0;
    while (at < size)
    {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
        const size_t line = end ? size_t(end - (data + at)) : size - at;
        const uint8_t* text = data + at;
        at += line + 1;
        if (line > 0 && text[0] == 1)
        {
            const int slot = line > 1 ? text[1] % kShopSlotCount : 0;
            if (currentPicker == localPicker() && shopSlots[slot].onOffer)
            {
                shopPickWeapon(slot);
                sendShopPick(slot);
            }
        }
        else
        {
            NetMessage message;
            const bool stranger = line > 0 && text[0] == 2;
            message.address = stranger ? kStranger : kOtherComputer;
            message.port = 28520;
            const size_t bytes = std::min(line, size_t(kNetMessageText - 1));
            std::memcpy(message.text, text, bytes);
            message.length = int32_t(bytes) + 1;
            handleShopMessage(message);
        }
        checkShop();
    }
    return 0;
}
