// Every test binary runs without a display or a sound card, knows where the sources and the game
// folder are, whatever runs it (CTest, a debugger, a shell), and keeps its user folder (the log,
// "cp.cfg") to itself: CTest runs binaries side by side, and the first log line of each process
// empties "log.txt", so a shared folder would let one test wipe another's log.
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The variables tests point at folders of their own and the drivers they switch to.
constexpr const char* kTestVariables[] = {"HOME",
                                          "XDG_DATA_HOME",
                                          "SDL_VIDEODRIVER",
                                          "SDL_AUDIODRIVER",
                                          "SDL_DISKAUDIOFILE",
                                          "SDL_DISKAUDIODELAY"};

// Each test ends with the variables and the working folder the process started with. A test
// that leaves HOME on a folder it removed would otherwise have the next test of the binary log
// into that folder and make it again, left behind; and a test run alone must see what it sees
// after the others.
class RestoreAfterEachTest : public ::testing::EmptyTestEventListener
{
public:
    RestoreAfterEachTest()
    {
        std::error_code ignored;
        m_folder = std::filesystem::current_path(ignored);
        for (const char* name : kTestVariables)
        {
            const char* value = getenv(name);
            m_values.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::current_path(m_folder, ignored);
        for (const auto& [name, value] : m_values)
        {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

private:
    std::filesystem::path m_folder;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_values;
};

struct TestEnvironment
{
    TestEnvironment()
    {
        // Forced, not defaulted: a desktop session's SDL_VIDEODRIVER (wayland, x11) would put
        // the window tests on a real screen, and SDL_AUDIODRIVER=disk would write its file
        // into the working folder every binary shares.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VARDUNE_SOURCE_DIR", VARDUNE_SOURCE_DIR, 1);
        setenv("VARDUNE_GAME_DIR", VARDUNE_GAME_DIR, 1);

        try
        {
            home = freshTestFolder("test-home").string();
            owner = getpid();
            setenv("HOME", home.c_str(), 1);
        }
        catch (const std::exception&)
        {
            // Without a folder of its own the process keeps the caller's HOME.
        }
        unsetenv("XDG_DATA_HOME");
        ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreAfterEachTest);
    }
    ~TestEnvironment()
    {
        // A forked death-test child leaves the folder to the process that made it.
        if (!home.empty() && getpid() == owner)
        {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }

    std::string home;
    pid_t owner = 0;
};

const TestEnvironment testEnvironment;

} // namespace
