// The title over the play field: the volley being played, or the practice.
#include "engine/font.h"
#include "src/core/scenes.h"
#include "src/screens/match.h"
#include "src/screens/matchcontrols.h"
#include "src/screens/turns.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int32_t kTitleX = 400;
constexpr int32_t kTitleY = 5;

} // namespace

void drawVolleyTitle(uint8_t* pixels, int32_t pitch)
{
    const int last = int(std::size(volleyTitles)) - 1;
    const char* title = gameMode == MODE_TARGET_PRACTICE
                            ? "Target Practice"
                            : volleyTitles[std::clamp(volley, 0, last)];
    drawOverlayText(treb11Font, pixels, pitch, title, kTitleX, kTitleY, nullptr);
}
