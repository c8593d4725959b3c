// The weapon shop of a local game: the deal, the layout and its arrivals, Escape, the players'
// alternating clicks, the computer's and the random button's picks by weight, and the ways out.
#include "platform/os/keys.h"
#include "src/battle/synclog.h"
#include "src/screens/common.h"
#include "tests/src/screens/shop_fixture.h"

#include <algorithm>
#include <numeric>
#include <regex>
#include <set>

namespace {

// Restates the weight rule over the offer table, apart from the shop's own picking code, so the
// tests can work out which slot a computer or random pick should take before it happens.
class ShopTest : public ShopFixture
{
protected:
    // Looks the weapon up by its number among the enabled ones and reads it unchecked, so it must
    // not be called when no weapon is enabled: the lookup gives null then.
    static int32_t weightOfSlot(int slot)
    {
        return enabledWeaponAt(shopSlots[slot].weapon)->weight;
    }
    // The slot the weight rule takes from what is on offer now.
    static int heaviestOffer()
    {
        // The strict comparison keeps the first of several equally heavy slots in the order
        // offered() lists them. With nothing on offer the result is -1, which must not be used as
        // a slot index.
        int best = -1;
        for (int s : offered())
            if (best < 0 || weightOfSlot(s) > weightOfSlot(best))
                best = s;
        return best;
    }
};

std::string readSyncLog()
{
    return readFile(userFilePath("synclog.txt"));
}

TEST_F(ShopTest, TheDealDrawsFortyLoggedNumbersAndEqualStatesDealAlike)
{
    addTenWeapons();
    gameConfig.syncLogTxt = 1;
    openSyncLogs();
    // A fixed state makes the deal repeatable; the same value is put back below to deal a second
    // time.
    netRandomState = 777;
    dealShopSlots();
    closeSyncLogs();
    gameConfig.syncLogTxt = 0;
    const std::string log = readSyncLog();
    std::vector<std::pair<int, int>> draws; // (num, line)
    // Only draws logged under the file name "shop" match. The first group is the range asked for
    // and the second the logged line number; the drawn result has to be there but is not kept.
    const std::regex line(R"re(<NETRND num="(\d+)" result="\d+" file="shop" line="(\d+)"\\>)re");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
        draws.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    // Twenty draws for the places and twenty for the weapons.
    ASSERT_EQ(draws.size(), 40u) << log;
    for (int n = 0; n < 20; ++n)
    {
        // The range shrinks with each place dealt: n = 0 expects 20 and n = 19 expects 1, so no
        // place can come up twice. The weapon draws all keep the full range of 10, so weapons may
        // repeat.
        EXPECT_EQ(draws[size_t(n)], std::make_pair(20 - n, 1064)) << n;
        EXPECT_EQ(draws[size_t(20 + n)], std::make_pair(10, 1076)) << n;
    }
    std::vector<int32_t> places(slotPositions, slotPositions + kShopSlotCount);
    std::vector<int32_t> weapons;
    for (const ShopSlot& offer : shopSlots)
        weapons.push_back(offer.weapon);
    // A copy is sorted because the dealt order in places is compared again after the second deal.
    std::vector<int32_t> sorted = places;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> all(kShopSlotCount);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "every place holds one offer";
    EXPECT_GT(std::set<int32_t>(weapons.begin(), weapons.end()).size(), 1u);

    // The second deal runs with the text log switched off, so this also shows that logging has no
    // influence on the numbers drawn.
    const uint32_t after = netRandomState;
    netRandomState = 777;
    dealShopSlots();
    // Equal end states matter as much as equal offers: whatever is drawn after the deal must agree
    // too.
    EXPECT_EQ(netRandomState, after);
    for (int s = 0; s < kShopSlotCount; ++s)
    {
        EXPECT_EQ(slotPositions[s], places[size_t(s)]) << s;
        EXPECT_EQ(shopSlots[s].weapon, weapons[size_t(s)]) << s;
        EXPECT_EQ(shopSlots[s].onOffer, 1) << s;
    }
}

TEST_F(ShopTest, OneEnabledWeaponFillsEveryOffer)
{
    addWeapon("Disabled", 9);
    addWeapon("Only", 1);
    addWeapon("Off too", 9);
    findWeaponByName("Disabled")->disabled = 1;
    findWeaponByName("Off too")->disabled = 1;
    enter();
    for (const ShopSlot& offer : shopSlots)
    {
        // The number counts enabled weapons only. "Only" was added second, yet it is number 0
        // because the disabled one before it is skipped.
        EXPECT_EQ(offer.weapon, 0);
        EXPECT_STREQ(enabledWeaponAt(offer.weapon)->name, "Only");
    }
}

TEST_F(ShopTest, OffersStandInTwoColumnsWithHitRectanglesThatNeverTouch)
{
    addTenWeapons();
    enter();
    std::set<std::pair<int32_t, int32_t>> spots;
    for (int s = 0; s < kShopSlotCount; ++s)
    {
        const ShopSlot& offer = shopSlots[s];
        const int32_t place = slotPositions[s];
        // The spot follows from the dealt place, not from the slot number. Place 13, for example,
        // is the fourth row of the second column: x 420, y 125 + 27 * 3 = 206.
        EXPECT_EQ(offer.x, place < 10 ? 262 : 420) << s;
        EXPECT_EQ(offer.y, 125 + 27 * (place % 10)) << s;
        // Right and bottom belong to the rectangle, hence the + 1. Rows 27 apart with rectangles
        // 25 high leave two free pixel rows between neighbours.
        EXPECT_EQ(offer.hit.right - offer.hit.left + 1, 133) << s;
        EXPECT_EQ(offer.hit.bottom - offer.hit.top + 1, 25) << s;
        spots.insert({offer.x, offer.y});
    }
    EXPECT_EQ(spots.size(), 20u);
    // Not even sharing an edge or a corner: a gap of at least one pixel between any two.
    for (int a = 0; a < kShopSlotCount; ++a)
        for (int b = a + 1; b < kShopSlotCount; ++b)
        {
            const Rect& p = shopSlots[a].hit;
            const Rect& q = shopSlots[b].hit;
            // One direction with a gap is enough. With p.right at 100, q.left at 102 passes (101 <
            // 102), while 101 would be adjoining and fails.
            const bool apart = p.right + 1 < q.left || q.right + 1 < p.left ||
                               p.bottom + 1 < q.top || q.bottom + 1 < p.top;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
}

TEST_F(ShopTest, NothingCanBeHighlightedOrPickedBeforeEverythingHasArrived)
{
    addTenWeapons();
    enter();
    const int target = 0;
    // The pointer rests on an offer from the start, so it is the unfinished arrival alone that
    // holds back the highlight and the pick.
    setMousePos(centreOf(shopSlots[target].hit).x, centreOf(shopSlots[target].hit).y);
    int framesBefore = 0;
    // The limit keeps a shop that never enables picking from hanging the test; the assertion after
    // the loop then reports it.
    while (!pickingEnabled && framesBefore < 2000)
    {
        frame();
        ++framesBefore;
        // The frame that enables picking may already show the highlight, so the checks for the
        // waiting time no longer hold for it.
        if (pickingEnabled)
            break;
        ASSERT_EQ(currentCursor, cursorBusy) << framesBefore;
        ASSERT_EQ(slotHighlightShown, 0) << framesBefore;
        ASSERT_EQ(slotUnderMouse(), -1);
        if (framesBefore % 10 == 0)
        {
            recordLeftButton(true);
            frame();
            recordLeftButton(false);
            ASSERT_EQ(picksRemaining, 20) << "a click before the arrival picked";
        }
    }
    ASSERT_TRUE(pickingEnabled);
    // The titles about a second, 20 offers one every 1/6 s, then the random button.
    EXPECT_GT(framesBefore * 16, 4000);
    frame();
    EXPECT_EQ(slotUnderMouse(), target);
    EXPECT_EQ(slotHighlightShown, 1);
    EXPECT_EQ(currentCursor, cursorHover);
    // Since right is the last column inside, right + 1 is the first one outside, and the gap
    // between offers means no neighbour lies there.
    setMousePos(shopSlots[target].hit.right + 1, shopSlots[target].hit.top);
    frame();
    EXPECT_EQ(slotHighlightShown, 0) << "the pixel beside the rectangle selects nothing";
    EXPECT_EQ(currentCursor, cursorNormal);
}

TEST_F(ShopTest, EscapeTogglesTheEndGameBoxOnlyWhenNothingElseHoldsTheShop)
{
    addTenWeapons();
    enter();
    ASSERT_TRUE(offersIn());
    const struct
    {
        const char* what;
        std::function<void()> set, undo;
        bool toggles;
    } cases[] = {
        {"a free shop", [] {}, [] {}, true},
        {"a notice showing", [] { shopNetworkErrorBox.visible = 1; },
         [] { shopNetworkErrorBox.visible = 0; }, false},
        {"the cancel notice showing", [] { shopCanceledBox.visible = 1; },
         [] { shopCanceledBox.visible = 0; }, false},
        {"the shop finished", [] { shopFinished = 1; }, [] { shopFinished = 0; }, false},
        {"random picking", [] { randomPicking = 1; }, [] { randomPicking = 0; }, false},
    };
    // Each case leaves the box closed and the controls unlocked, so the next one starts from the
    // same state.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.set();
        press(os::kVkEscape);
        shopUpdate();
        EXPECT_EQ(shopEndGameBox.visible, c.toggles ? 1 : 0);
        EXPECT_EQ(controlsLocked, c.toggles ? 1 : 0);
        // Where the first Escape was ignored, this one must be ignored as well: the box stays
        // hidden through both presses, and the blocking state is undone only afterwards.
        press(os::kVkEscape);
        shopUpdate();
        EXPECT_EQ(shopEndGameBox.visible, 0) << "a second Escape closes it again";
        EXPECT_EQ(controlsLocked, 0);
        c.undo();
    }
}

TEST_F(ShopTest, TwoHumansAlternateAndTheArrowAndPromptFollowTheTurn)
{
    addTenWeapons();
    enter();
    ASSERT_TRUE(offersIn());
    frame();
    EXPECT_EQ(arrowX, 213);
    EXPECT_EQ(arrowImage, art8Bank.Find("shop_larrow"));
    ASSERT_NE(arrowImage, nullptr);
    const std::vector<int> order = {7, 3, 19, 0, 12};
    std::vector<int32_t> expected[2];
    for (size_t n = 0; n < order.size(); ++n)
    {
        // Player 0 takes the even turns, so slots 7, 19 and 12 go to player 0 and slots 3 and 0 to
        // player 1.
        const int picker = int(n % 2);
        ASSERT_EQ(currentPicker, picker);
        expected[picker].push_back(shopSlots[order[n]].weapon);
        clickSlot(order[n]);
        EXPECT_EQ(shopSlots[order[n]].onOffer, 0);
        EXPECT_EQ(currentPicker, 1 - picker);
        // The arrow already points to the next player: after a pick by player 0 it stands at 586,
        // on the other side.
        EXPECT_EQ(arrowX, picker == 0 ? 586 : 213);
        EXPECT_EQ(arrowImage, art8Bank.Find(picker == 0 ? "shop_rarrow" : "shop_larrow"));
        EXPECT_EQ(weaponsOf(0), expected[0]);
        EXPECT_EQ(weaponsOf(1), expected[1]);
        // The picked offer lands in its player's box at once, row by row.
        const ShopSlot& landed = shopSlots[order[n]];
        ASSERT_NE(landed.group.arrived.head, nullptr);
        EXPECT_EQ(landed.group.arrived.head->element.x, picker == 0 ? 33 : 638);
        // The list already includes this pick, hence the - 1: player 0's third weapon lands at 126
        // + 27 * 2 = 180.
        EXPECT_EQ(landed.group.arrived.head->element.y,
                  126 + 27 * double(expected[picker].size() - 1));
        EXPECT_EQ(landed.group.waiting.head, nullptr);
        EXPECT_EQ(landed.group.moving.head, nullptr);
    }
    // A second click on a taken offer, and a click in the gap between offers, pick nothing.
    clickSlot(order[0]);
    const Rect& hit = shopSlots[0].hit;
    // The row just below the rectangle is free, because offers never touch.
    clickAt({hit.left, hit.bottom + 1});
    EXPECT_EQ(picksRemaining, 20 - int(order.size()));
    // The prompt over the arrow is drawn above the side whose turn it is.
    frame();
    // Five picks leave the turn with player 1, so the search covers the columns around 586. One
    // pixel with either of its two lowest colour bytes above 100 counts as text.
    const int32_t promptX = int32_t(arrowX);
    bool lit = false;
    for (int y = 190; y < 220 && !lit; ++y)
        for (int x = promptX - 15; x < promptX + 15 && !lit; ++x)
            lit =
                (backBufferPixel(x, y) & 0xFF) > 100 || ((backBufferPixel(x, y) >> 8) & 0xFF) > 100;
    EXPECT_TRUE(lit) << "no prompt at x " << promptX;
}

TEST_F(ShopTest, AClickPicksTheOfferUnderThePointerOfItsOwnFrame)
{
    addTenWeapons();
    enter();
    ASSERT_TRUE(offersIn());
    setMousePos(centreOf(shopSlots[3].hit).x, centreOf(shopSlots[3].hit).y);
    frame();
    // Moved and pressed between two frames: the pick is where the press was.
    setMousePos(centreOf(shopSlots[11].hit).x, centreOf(shopSlots[11].hit).y);
    // No frame runs between the move and the press, so a pick that relied on the slot highlighted
    // in the last frame would take slot 3.
    recordLeftButton(true);
    frame();
    recordLeftButton(false);
    EXPECT_EQ(shopSlots[11].onOffer, 0);
    EXPECT_EQ(shopSlots[3].onOffer, 1);
}

TEST_F(ShopTest, TheComputerTakesTheHeaviestOfferOneSecondAfterItsTurnLowerSlotOnTies)
{
    addTenWeapons();
    playerRecords[1].computer = 1;
    gameMode = MODE_ONE_PLAYER;
    enter();
    ASSERT_TRUE(offersIn());
    for (int turn = 0; turn < 4; ++turn)
    {
        SCOPED_TRACE(turn);
        const std::vector<int> before = offered();
        // The index moves on by three each turn (0, 3, 6, 9), so the human's picks do not always
        // come from the front of the list.
        clickSlot(before[size_t(turn) * 3 % before.size()]);
        ASSERT_EQ(currentPicker, 1);
        // Worked out after the human's click, which may itself have taken the heaviest offer.
        const int expected = heaviestOffer();
        // The ties at the top: some later slot of the same weight is passed over.
        const std::vector<int> now = offered();
        ASSERT_GT(std::count_if(now.begin(), now.end(),
                                [&](int s) { return weightOfSlot(s) == weightOfSlot(expected); }),
                  0);
        // The frames of the click have already used part of the second. The timer is turned into
        // whole 4 ms steps, rounded by the 0.5, and taken off: at 0.032 s that is 8 steps, so 241
        // more stop at 249, one short of 250.
        runSteps(shop, 249 - int(computerPickTimer / 0.004 + 0.5));
        EXPECT_EQ(currentPicker, 1) << "picked before its second was up";
        // One step completes the second; the other allows for rounding in the summed timer.
        runSteps(shop, 2);
        ASSERT_EQ(currentPicker, 0);
        EXPECT_EQ(shopSlots[expected].onOffer, 0);
        EXPECT_EQ(playerRecords[1].weaponSlots[turn], shopSlots[expected].weapon);
    }
}

TEST_F(ShopTest, TheRandomButtonPicksEverythingByWeightThenNoLongerReacts)
{
    addTenWeapons();
    enter();
    ASSERT_TRUE(offersIn());
    clickSlot(offered().front());
    // The order the weight rule gives from here.
    std::vector<int> expected;
    {
        // Plays the rule through on a copy: take the heaviest, the earliest on a tie, remove it
        // and repeat. Erasing keeps the order of the rest, so later ties resolve the same way.
        std::vector<int> left = offered();
        while (!left.empty())
        {
            int best = left.front();
            for (int s : left)
                if (weightOfSlot(s) > weightOfSlot(best))
                    best = s;
            expected.push_back(best);
            left.erase(std::find(left.begin(), left.end(), best));
        }
    }
    const Point button = randomButtonCentre();
    setMousePos(button.x, button.y);
    frame();
    EXPECT_EQ(randomButton.state, BUTTON_HOVER);
    recordLeftButton(true);
    // The press and the release each need a step of their own, so that the shop sees the button
    // held before it is let go.
    runSteps(shop, 1);
    EXPECT_EQ(randomButton.state, BUTTON_PRESSED);
    recordLeftButton(false);
    runSteps(shop, 1);
    ASSERT_EQ(randomPicking, 1);
    EXPECT_EQ(randomButton.state, BUTTON_NORMAL);
    std::vector<int> taken;
    std::vector<int> pickSteps;
    // Nineteen offers remain after the click by hand; at 25 steps each they need 475 steps, and
    // five are spare.
    for (int step = 1; step <= 25 * 19 + 5; ++step)
    {
        const std::vector<int> before = offered();
        runSteps(shop, 1);
        const std::vector<int> after = offered();
        // The sizes are unsigned, so an offer coming back would wrap to a huge difference and fail
        // here too.
        ASSERT_LE(before.size() - after.size(), 1u) << "two picks in one step";
        if (after.size() != before.size())
        {
            pickSteps.push_back(step);
            for (int s : before)
                if (std::find(after.begin(), after.end(), s) == after.end())
                    taken.push_back(s);
        }
        // Held over the button, it stays as it is; Escape opens nothing.
        recordLeftButton(step % 2 == 0);
        press(os::kVkEscape);
        shopUpdate();
        EXPECT_EQ(randomButton.state, BUTTON_NORMAL);
        EXPECT_EQ(shopEndGameBox.visible, 0);
    }
    // The last step, 480, is even and left the button recorded as held.
    recordLeftButton(false);
    EXPECT_EQ(taken, expected);
    // One every 0.1 s: 25 steps, give or take the rounding of the sums.
    ASSERT_EQ(pickSteps.size(), 19u);
    // Random picking began in the release step, before this count starts, so the first pick shows
    // up about one step early.
    EXPECT_NEAR(pickSteps.front(), 24, 1);
    for (size_t n = 1; n < pickSteps.size(); ++n)
        EXPECT_NEAR(pickSteps[n] - pickSteps[n - 1], 25, 1) << n;
    EXPECT_EQ(picksRemaining, 0);
    for (int record = 0; record < 2; ++record)
    {
        // Random picks alternate between the players as clicks do, so the twenty split evenly.
        ASSERT_EQ(playerRecords[record].weaponCount, 10);
        for (int32_t weapon : weaponsOf(record))
            EXPECT_NE(enabledWeaponAt(weapon), nullptr);
    }
    const std::string log = newLog();
    size_t lines = 0;
    for (size_t at = log.find("weapon picked - "); at != std::string::npos;
         at = log.find("weapon picked - ", at + 1))
        ++lines;
    // The one pick by hand and the nineteen random ones each write a line.
    EXPECT_EQ(lines, 20u);
}

TEST_F(ShopTest, TheMatchIsRequestedOnceTheFixedGroupsAndOneOfferHaveFlownOut)
{
    addTenWeapons();
    enter();
    ASSERT_TRUE(offersIn());
    chooseRandomly();
    ASSERT_TRUE(frameUntil([] { return shopFinished == 1; }));
    EXPECT_EQ(randomButtonShown, 0);
    int frames = 0;
    while (requestedScene != SCENE_GAME && frames < 1000)
    {
        // Sampled before the frame, so the request is judged by the state its own frame started
        // from. Every fixed group must be gone, but a single offer's group is enough.
        const bool fixedGone = std::all_of(std::begin(fixedGroups), std::end(fixedGroups),
                                           [](const SpriteMover* g) { return g->AllGone(); });
        const bool oneGone = std::any_of(std::begin(shopSlots), std::end(shopSlots),
                                         [](const ShopSlot& s) { return s.group.AllGone(); });
        frame();
        ++frames;
        if (requestedScene == SCENE_GAME)
        {
            EXPECT_TRUE(fixedGone && oneGone) << "the match was asked for too early";
        }
    }
    // The loop also ends at its frame limit, and this tells the two endings apart.
    EXPECT_EQ(requestedScene, SCENE_GAME);
    EXPECT_GT(frames, 1);
    for (int record = 0; record < 2; ++record)
        EXPECT_EQ(playerRecords[record].weaponCount, 10);
}

TEST_F(ShopTest, YesInTheEndGameBoxLeadsToTheTitleAndNoStays)
{
    addTenWeapons();
    enter();
    ASSERT_TRUE(offersIn());
    const struct
    {
        int button;
        int scene;
    } cases[] = {{1, SCENE_SHOP}, {0, SCENE_TITLE}};
    // No comes first because it leaves the shop running for the second round; Yes requests the
    // title.
    for (const auto& c : cases)
    {
        press(os::kVkEscape);
        frame();
        ASSERT_EQ(shopEndGameBox.visible, 1);
        // A click on a slot while the box shows picks nothing.
        clickSlot(offered().front());
        EXPECT_EQ(picksRemaining, 20);
        clickAt(centreOf(shopEndGameBox.buttons[c.button].rect));
        EXPECT_EQ(shopEndGameBox.visible, 0);
        EXPECT_EQ(controlsLocked, 0);
        EXPECT_EQ(requestedScene, c.scene);
    }
}

TEST_F(ShopTest, AShopWithNoEnabledWeaponRunsToTheMatch)
{
    addWeapon("Gone", 3);
    findWeaponByName("Gone")->disabled = 1;
    enter();
    for (const ShopSlot& offer : shopSlots)
        EXPECT_EQ(offer.group.waiting.head, nullptr);
    // The arrival has to finish even though no offer has anything to fly in, otherwise picking
    // would never be enabled.
    ASSERT_TRUE(offersIn());
    clickSlot(5);
    EXPECT_EQ(picksRemaining, 19) << "an empty offer still counts";
    chooseRandomly();
    ASSERT_TRUE(frameUntil([] { return requestedScene == SCENE_GAME; }));
    EXPECT_EQ(playerRecords[0].weaponCount, 10);
    EXPECT_EQ(playerRecords[1].weaponCount, 10);
    // The record counts ten picks, but their numbers lead to no weapon, so code reading the
    // records must expect null from the lookup.
    EXPECT_EQ(enabledWeaponAt(playerRecords[0].weaponSlots[0]), nullptr);
}

} // namespace
