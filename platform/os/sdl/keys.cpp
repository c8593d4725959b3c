/*
 * Translates SDL scancodes to Windows virtual-key codes through a table built at compile time.
 * Runs of neighbouring keys are filled by loops and the rest come from a list of pairs, so a
 * lookup is one bounds check and one array read. A result of 0 means the key has no translation.
 */
#include "platform/os/keys.h"
#include "platform/os/sdl/translate.h"

#include <array>

namespace os {

namespace {

// One entry for a key outside the regular runs. Several scancodes may share a virtual key, as left
// and right Shift do, so the mapping cannot be reversed.
struct KeyPair
{
    SDL_Scancode scancode;
    int virtualKey;
};

// Keys by position, so the game's keys stay where a US keyboard has them on any layout.
constexpr KeyPair kNamedKeys[] = {
    {SDL_SCANCODE_RETURN, kVkReturn},
    {SDL_SCANCODE_ESCAPE, kVkEscape},
    {SDL_SCANCODE_BACKSPACE, kVkBack},
    {SDL_SCANCODE_TAB, kVkTab},
    {SDL_SCANCODE_SPACE, kVkSpace},
    {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_NONUSHASH, 220},
    {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, 222},
    {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_ENTER, kVkReturn},
    {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_LCTRL, kVkControl},
    {SDL_SCANCODE_RCTRL, kVkControl},
    {SDL_SCANCODE_LSHIFT, kVkShift},
    {SDL_SCANCODE_RSHIFT, kVkShift},
    {SDL_SCANCODE_LALT, kVkMenu},
    {SDL_SCANCODE_RALT, kVkMenu},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
};

constexpr std::array<int, SDL_NUM_SCANCODES> buildKeyTable()
{
    // Zero-filled, so any scancode not set below stays untranslated.
    std::array<int, SDL_NUM_SCANCODES> table{};
    // SDL numbers the letters in alphabetical order without gaps, as the virtual keys are, so A +
    // 2 gives 'C'.
    for (int i = 0; i < 26; ++i)
        table[SDL_SCANCODE_A + i] = 'A' + i;
    for (int i = 0; i < 9; ++i)
        table[SDL_SCANCODE_1 + i] = '1' + i;
    // SDL places 0 after 9, while the character codes place it before 1, so it cannot join the
    // loop above.
    table[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i)
        table[SDL_SCANCODE_F1 + i] = kVkF1 + i;
    // SDL's F13 does not directly follow F12, though the virtual keys run on: F13 is kVkF1 + 12
    // and F24 is kVkF1 + 23.
    for (int i = 0; i < 12; ++i)
        table[SDL_SCANCODE_F13 + i] = kVkF1 + 12 + i;
    // Keypad 1 to 9 become 97 to 105. Keypad 0 comes last in SDL's order, so its 96 is in the pair
    // list.
    for (int i = 0; i < 9; ++i)
        table[SDL_SCANCODE_KP_1 + i] = 97 + i;
    // The pairs are written last, so an entry here would override a value set by the loops.
    for (const KeyPair& pair : kNamedKeys)
        table[pair.scancode] = pair.virtualKey;
    return table;
}

constexpr std::array<int, SDL_NUM_SCANCODES> kKeyTable = buildKeyTable();

} // namespace

int virtualKeyForScancode(int scancode)
{
    // The scancode is a plain int from the caller, so both ends are checked before it is used as
    // an index.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return kKeyTable[size_t(scancode)];
}

} // namespace os
