// Every test binary runs without a display or a sound card, and knows where the sources and the
// game folder are, whatever runs it (CTest, a debugger, a shell).
#include <cstdlib>

namespace {

struct TestEnvironment
{
    TestEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("VARDUNE_SOURCE_DIR", VARDUNE_SOURCE_DIR, 1);
        setenv("VARDUNE_GAME_DIR", VARDUNE_GAME_DIR, 1);
    }
};

const TestEnvironment testEnvironment;

}  // namespace
