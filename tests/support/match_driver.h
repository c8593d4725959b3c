// A match played headless on the null layer through the game's own frames: the game started
// in a content folder as the program starts it, the match entered from a set-up (records,
// mode, seed), the fake clock advanced per frame and keys queued into the recorded input, one
// key press per frame.
//
//   MatchDriver driver;
//   ASSERT_TRUE(driver.start());
//   driver.enter(hotSeatSetup(7, weapons, 3));
//   driver.queueKey(os::kVkSpace);
//   ASSERT_TRUE(driver.runUntilTurnEnd());
#pragma once
#include "engine/emitters.h"
#include "engine/font.h"
#include "engine/imagebank.h"
#include "engine/particles.h"
#include "platform/input.h"
#include "platform/os/keys.h"
#include "platform/os/null/audio_records.h"
#include "platform/os/null/present_records.h"
#include "platform/os/null/records.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "src/battle/terrain.h"
#include "src/core/core.h"
#include "src/core/displayhooks.h"
#include "src/core/scenes.h"
#include "src/screens/common.h"
#include "src/screens/match.h"
#include "src/settings/gameconfig.h"
#include "tests/support/frame_display.h"
#include "tests/support/match_setup.h"
#include "tests/support/test_folders.h"

#include <deque>
#include <filesystem>
#include <functional>

class MatchDriver
{
public:
    static constexpr int kFrameMs = 16;
    // A minute of frames: longer than any shot of our packs takes to settle.
    static constexpr int kDefaultFrameLimit = 60000 / kFrameMs;

    MatchDriver() = default;
    MatchDriver(const MatchDriver&) = delete;
    MatchDriver& operator=(const MatchDriver&) = delete;
    ~MatchDriver() { stop(); }

    // The program's start in `folder` (the content, "weapdata" among it): the display, the
    // sound device and startGame. The user folder is the test process's private HOME.
    bool start(const std::filesystem::path& folder = gameFolder())
    {
        m_before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        m_started = true;
        os::audioRecord = os::AudioRecord{};
        os::audioRecord.deviceRates = {44100};
        if (startFrameDisplay() != 1)
            return false;
        startSoundSystem();
        resetInput();
        quitRequested = 0;
        requestedScene = SCENE_TRAILER;
        currentScene = -1;
        startGame();
        return true;
    }

    // The game's end as the program ends it, and everything the start made freed.
    void stop()
    {
        if (!m_started)
            return;
        m_started = false;
        terminateGame();
        restoreMatchScene();
        freeEmitterDefs();
        for (ParticleSystem& system : particleSystems)
            system.Free();
        terrain.DestroyImages();
        artBank.FreeAll();
        art8Bank.FreeAll();
        for (Font* font :
             {&smallFont, &largeFont, &mediumFont, &treb11Font, &treb20Font, &iconFont})
            font->Construct();
        killSoundSystem();
        stopTestDisplay();
        resetGameConfig();
        requestedScene = SCENE_TRAILER;
        currentScene = -1;
        quitRequested = 0;
        resetInput();
        std::filesystem::current_path(m_before);
    }

    // Requests the match from `setup` and runs frames until its own updates run (the core's
    // first wipe over).
    bool enter(const MatchSetup& setup)
    {
        requestSetUpMatch(setup);
        return runUntil([] { return currentScene == SCENE_GAME && !transitionRunning; });
    }

    // One frame of `ms` on the fake clock through the core, with the next queued key held
    // down for it.
    void frame(int ms = kFrameMs)
    {
        int key = 0;
        if (!m_keys.empty())
        {
            key = m_keys.front();
            m_keys.pop_front();
            recordKeyDown(key);
        }
        os::fakeClock.advance(uint32_t(ms));
        runGameFrame();
        if (key)
            recordKeyUp(key);
    }

    void queueKey(int key) { m_keys.push_back(key); }
    bool keysPending() const { return !m_keys.empty(); }

    // Frames until `done` holds, at most `limit` of them; false when it never did.
    bool runUntil(const std::function<bool()>& done, int limit = kDefaultFrameLimit)
    {
        for (int n = 0; n < limit; ++n)
        {
            if (done())
                return true;
            frame();
        }
        return done();
    }

    bool runUntilPhase(int phase, int limit = kDefaultFrameLimit)
    {
        return runUntil([phase] { return gamePhase == phase; }, limit);
    }

    // Frames until the shot in progress has ended its turn (one was fired, then passed on).
    bool runUntilTurnEnd(int limit = kDefaultFrameLimit)
    {
        bool fired = shotInProgress != 0;
        return runUntil(
            [&fired]
            {
                fired = fired || shotInProgress != 0;
                return fired && shotInProgress == 0;
            },
            limit);
    }

    // The space key, then the turn it fires played to its end.
    bool fireAndFinishTurn(int limit = kDefaultFrameLimit)
    {
        queueKey(os::kVkSpace);
        if (!runUntil([] { return shotInProgress != 0; }, 10))
            return false;
        return runUntilTurnEnd(limit);
    }

private:
    std::deque<int> m_keys;
    std::filesystem::path m_before;
    bool m_started = false;
};
