// Every test binary runs without a display or a sound card, knows where the sources and the game
// folder are, whatever runs it (CTest, a debugger, a shell), and keeps its user folder (the log,
// "cp.cfg") to itself: CTest runs binaries side by side, and the first log line of each process
// empties "log.txt", so a shared folder would let one test wipe another's log.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct TestEnvironment
{
    TestEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("VARDUNE_SOURCE_DIR", VARDUNE_SOURCE_DIR, 1);
        setenv("VARDUNE_GAME_DIR", VARDUNE_GAME_DIR, 1);

        std::string pattern =
            (std::filesystem::temp_directory_path() / "vardune-test-home-XXXXXX").string();
        if (mkdtemp(pattern.data()))
        {
            home = pattern;
            owner = getpid();
            setenv("HOME", home.c_str(), 1);
        }
        unsetenv("XDG_DATA_HOME");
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

}  // namespace
