// The weapon shop on the null layer: a catalogue of our own weapons with chosen weights and a
// small icon each, two players, and frames or exact 4 ms steps through the scene.
#pragma once
#include "src/battle/blockreader.h"
#include "src/battle/netrandom.h"
#include "src/battle/weaponcatalogue.h"
#include "src/screens/shop.h"
#include "src/settings/players.h"
#include "tests/src/screens/screen_fixture.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class ShopFixture : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        clearWeaponCatalogue();
        resetPlayers();
        std::snprintf(playerRecords[0].name, kPlayerNameSize, "LEFTY");
        std::snprintf(playerRecords[1].name, kPlayerNameSize, "RIGHTY");
        playerRecords[0].colour = 2;
        playerRecords[1].colour = 5;
        gameMode = MODE_TWO_PLAYERS;
        netRandomState = 12345;
    }
    void TearDown() override
    {
        if (entered)
            shopTerminate();
        clearWeaponCatalogue();
        for (Image& icon : icons)
            icon.Destroy();
        playerRecords[0].computer = playerRecords[1].computer = 0;
        gameMode = MODE_TARGET_PRACTICE;
        ScreenFixture::TearDown();
    }

    // A weapon of that weight with a 24 x 20 icon of its own grey.
    void addWeapon(const std::string& name, int weight)
    {
        const std::string text = "{\nWEIGHT: " + std::to_string(weight) + "\n}\n";
        BlockReader block(text.c_str(), "shop test");
        WeaponInfo* weapon = parseWeaponSection(weaponCount(), name.c_str(), block);
        icons.emplace_back();
        Image& icon = icons.back();
        icon.Create(currentPixelFormat, 24, 20);
        const uint8_t grey = uint8_t(40 + 10 * icons.size());
        for (int32_t y = 0; y < icon.height; ++y)
            std::memset(icon.pixels + size_t(y) * icon.pitch, grey, size_t(icon.width) * 4);
        weapon->icon = &icon;
    }

    // Weights with ties: the lower slot number must win each of them.
    void addTenWeapons()
    {
        for (int n = 0; n < 10; ++n)
            addWeapon("W" + std::to_string(n), (n * 7) % 5);
    }

    void enter()
    {
        requestedScene = currentScene = SCENE_SHOP;
        shopInitialize();
        entered = true;
    }
    void frame() { sceneFrame(shop, 16); }
    // Frames until `done` holds; false after 30 seconds of them.
    bool frameUntil(const std::function<bool()>& done)
    {
        for (int n = 0; n < 1875; ++n)
        {
            if (done())
                return true;
            frame();
        }
        return done();
    }
    bool offersIn()
    {
        return frameUntil([] { return pickingEnabled == 1; });
    }
    static Point centreOf(const Rect& r)
    {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Moves there (the shop reads the pointer in its steps), then a press and a release.
    void clickAt(Point at)
    {
        setMousePos(at.x, at.y);
        frame();
        recordLeftButton(true);
        frame();
        recordLeftButton(false);
        frame();
    }
    void clickSlot(int slot) { clickAt(centreOf(shopSlots[slot].hit)); }
    static Point randomButtonCentre() { return {362 + 38, 410 + 14}; }
    // The slot numbers still on offer.
    static std::vector<int> offered()
    {
        std::vector<int> slots;
        for (int s = 0; s < kShopSlotCount; ++s)
            if (shopSlots[s].onOffer)
                slots.push_back(s);
        return slots;
    }
    static std::vector<int32_t> weaponsOf(int record)
    {
        const PlayerRecord& r = playerRecords[record];
        return std::vector<int32_t>(r.weaponSlots, r.weaponSlots + r.weaponCount);
    }

    const SceneEntry& shop = sceneTable[SCENE_SHOP];
    std::deque<Image> icons;
    bool entered = false;
};
