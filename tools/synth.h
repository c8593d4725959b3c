// The small synthesiser behind our sound effects and the music's instruments: a sound is a few
// voices (an oscillator with a pitch sweep, an envelope and filters) mixed and normalised.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

enum class Wave
{
    Sine,
    Square,
    Saw,
    Triangle,
    Noise,
};

struct Voice
{
    Wave wave = Wave::Sine;
    double gain = 1.0;
    double freq = 440.0;
    double freqEnd = 0.0; // 0: no sweep; else reached exponentially at the voice's end
    double at = 0.0;      // start time, seconds
    double attack = 0.001;
    double hold = 0.0;
    double decay = 0.1;
    double curve = 2.0;   // decay shape: (1 - x)^curve
    double lowpass = 0.0; // Hz, 0 = off; swept to lowpassEnd when that is set
    double lowpassEnd = 0.0;
    double highpass = 0.0;
    double duty = 0.5;
    double vibratoRate = 0.0;
    double vibratoDepth = 0.0; // semitones
    double tremoloRate = 0.0;
    double tremoloDepth = 0.0; // 0..1
    double crackle = 0.0;      // grains per second riding on the voice (falling rocks)
    int harmonics = 1;         // sine only: partials k*freq with amplitude k^-rolloff
    double rolloff = 1.0;
    double damping = 0.0; // higher partials die faster: decay / (1 + damping (k - 1))
};

struct Recipe
{
    double length = 0.5; // seconds
    int rate = 44100;
    uint32_t seed = 1;
    double peak = 0.8; // the loudest sample after normalising, 0..1
    std::vector<Voice> voices;
};

// A recipe is text, one setting per line, '#' lines are comments:
//   length SECONDS   rate 22050|44100   seed N   peak 0..1
//   voice sine|square|saw|triangle|noise KEY VALUE...
// with the keys of Voice: gain, freq F [to F2], at, attack, hold, decay, curve,
// lowpass F [to F2], highpass, duty, vibrato RATE SEMITONES, tremolo RATE DEPTH, crackle,
// harmonics, rolloff, damping.
// False with a message naming the line when the text is not a recipe.
bool parseRecipe(const std::string& text, Recipe& recipe, std::string& error);

// The mixed sound, normalised to the recipe's peak and faded out over its last milliseconds.
std::vector<int16_t> render(const Recipe& recipe);

// Little-endian fields, written one by one.
struct ByteWriter
{
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        u8(int(v & 0xFF));
        u8(int(v >> 8 & 0xFF));
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void tag(const char* four) { bytes.insert(bytes.end(), four, four + 4); }
    void text(const std::string& s, size_t width) // zero-padded, cut to leave a terminator
    {
        for (size_t i = 0; i < width; ++i)
            u8(i + 1 < width && i < s.size() ? s[i] : 0);
    }
    void patchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

// Our text sources comment whole lines with '#' (inside a line it is a sharp: "G#4").
std::string withoutComment(const std::string& line);

// Through a temporary file, so an interrupted build never leaves half a file behind.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool writeWav(const std::string& path, int rate, const std::vector<int16_t>& samples);

} // namespace synth
