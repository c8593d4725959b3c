// The drivers that show nothing open a window only when SDL_VIDEODRIVER names them: started
// without a display, the game must fail rather than run where nobody sees it.
#include "platform/os/sdl/sdlwindow.h"
#include "platform/os/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Unsets a variable for the scope and puts back what it held.
class UnsetVariable
{
public:
    explicit UnsetVariable(const char* name) : m_name(name)
    {
        if (const char* value = getenv(name))
            m_value = value;
        unsetenv(name);
    }
    ~UnsetVariable()
    {
        if (m_value)
            setenv(m_name, m_value->c_str(), 1);
    }
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

} // namespace

TEST(SdlVideoDriver, DriversThatShowNothingServeOnlyWhenNamed)
{
    const UnsetVariable display("DISPLAY");
    const UnsetVariable wayland("WAYLAND_DISPLAY");
    const struct
    {
        const char* asked; // null: SDL_VIDEODRIVER unset
        bool opens;
    } cases[] = {
        {nullptr, false},    {"", false},         {"dummy", true},
        {"offscreen", true}, {"OffScreen", true}, {"x11,offscreen", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked ? c.asked : "(unset)");
        os::destroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (c.asked)
            setenv("SDL_VIDEODRIVER", c.asked, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(os::openWindow(800, 600, "Vardune Plenar"), c.opens);
        EXPECT_EQ(os::sdlWindow() != nullptr, c.opens);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, c.opens);
    }
    os::destroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
