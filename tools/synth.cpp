/*
 * Turns the text of a sound recipe into 16-bit mono samples and stores them as a WAV file.
 * parseRecipe reads the general settings and passes voice lines to parseVoice; their range checks
 * are what let the rendering divide and size its buffers without checks of its own. render adds
 * the voices one after another into a shared mix of doubles, then filters, fades and scales that
 * mix as a whole. Each voice has its own random stream and filter state, so voices meet only in
 * the sum.
 */
#include "tools/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Our own generator, so the noise is the same on every machine and library.
struct Random
{
    // Must never be zero: shifts and xors of zero give zero, and the stream would stick at -1.
    uint32_t state;
    double next() // -1..1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483647.5 - 1.0;
    }
    double unit() { return (next() + 1.0) * 0.5; }
};

// `wave` is left unchanged when the word is unknown.
bool parseWave(const std::string& word, Wave& wave)
{
    static const std::map<std::string, Wave> waves = {
        {"sine", Wave::Sine},         {"square", Wave::Square}, {"saw", Wave::Saw},
        {"triangle", Wave::Triangle}, {"noise", Wave::Noise},
    };
    const auto found = waves.find(word);
    if (found == waves.end())
        return false;
    wave = found->second;
    return true;
}

// One voice line: "voice WAVE key value ...", where freq and lowpass may sweep with "to".
bool parseVoice(std::istringstream& line, Voice& voice, std::string& error)
{
    // The words are collected first so that the parser can look ahead for an optional "to" without
    // consuming the next key.
    std::vector<std::string> words;
    for (std::string word; line >> word;)
        words.push_back(word);
    if (words.empty() || !parseWave(words[0], voice.wave))
    {
        error = "unknown wave '" + (words.empty() ? std::string() : words[0]) + "'";
        return false;
    }
    size_t at = 1;
    // Takes the next word as a number and steps past it only on success. strtod must use up the
    // whole word, so "12x" is refused.
    auto number = [&](double& out)
    {
        if (at >= words.size())
            return false;
        char* end = nullptr;
        out = std::strtod(words[at].c_str(), &end);
        if (end == words[at].c_str() || *end != '\0')
            return false;
        ++at;
        return true;
    };
    // Built on each call because it points into this particular voice. A key given twice simply
    // overwrites the earlier value.
    const std::map<std::string, double*> singles = {
        {"gain", &voice.gain},         {"at", &voice.at},           {"attack", &voice.attack},
        {"hold", &voice.hold},         {"decay", &voice.decay},     {"curve", &voice.curve},
        {"highpass", &voice.highpass}, {"duty", &voice.duty},       {"crackle", &voice.crackle},
        {"rolloff", &voice.rolloff},   {"damping", &voice.damping},
    };
    while (at < words.size())
    {
        const std::string key = words[at++];
        bool ok = true;
        if (const auto single = singles.find(key); single != singles.end())
            ok = number(*single->second);
        else if (key == "freq" || key == "lowpass")
        {
            ok = number(key == "freq" ? voice.freq : voice.lowpass);
            // "freq 800 to 200" sets freq to 800 and freqEnd to 200; without "to" the end value
            // keeps its default.
            if (ok && at < words.size() && words[at] == "to")
            {
                ++at;
                ok = number(key == "freq" ? voice.freqEnd : voice.lowpassEnd);
            }
        }
        else if (key == "vibrato")
            ok = number(voice.vibratoRate) && number(voice.vibratoDepth);
        else if (key == "tremolo")
            ok = number(voice.tremoloRate) && number(voice.tremoloDepth);
        else if (key == "harmonics")
        {
            // Read as a double like the other values, then cut to a whole number: 3.7 gives 3
            // harmonics.
            double count = 0;
            ok = number(count) && count >= 1 && count <= 64;
            voice.harmonics = int(count);
        }
        else
        {
            error = "unknown key '" + key + "'";
            return false;
        }
        if (!ok)
        {
            error = "bad value after '" + key + "'";
            return false;
        }
    }
    // decay must be above zero because envelope divides by it and it keeps the voice's span above
    // zero; freq is the divisor of the sweep ratio. Zero attack or hold is fine, as envelope then
    // skips that stage.
    if (voice.freq <= 0 || voice.attack < 0 || voice.hold < 0 || voice.decay <= 0 || voice.at < 0)
    {
        error = "voice needs freq > 0, decay > 0 and no negative times";
        return false;
    }
    return true;
}

// Each stage subtracts its own length from t before the next looks at it. With attack 0.1, hold
// 0.2, decay 0.5 and curve 2, t = 0.55 leaves 0.25 into the decay, so the level is (1 - 0.5)^2 =
// 0.25.
double envelope(const Voice& voice, double t)
{
    if (t < 0)
        return 0.0;
    if (t < voice.attack)
        return t / voice.attack;
    t -= voice.attack;
    if (t < voice.hold)
        return 1.0;
    t -= voice.hold;
    if (t >= voice.decay)
        return 0.0;
    return std::pow(1.0 - t / voice.decay, voice.curve);
}

// Two one-pole low passes in a row and one high pass: enough to turn noise into rumble or hiss.
struct Filter
{
    // Memory carried from sample to sample, so each signal needs its own Filter, run in time
    // order. A cut of zero or less switches that half off.
    double low1 = 0, low2 = 0, highIn = 0, highOut = 0;
    double run(double x, double lowCut, double highCut, int rate)
    {
        if (lowCut > 0)
        {
            // The share of the gap to the input closed per sample: about 0.133 for 1000 Hz at a
            // rate of 44100. The cut is capped at 0.45 of the rate.
            const double a = 1.0 - std::exp(-kTwoPi * std::min(lowCut, rate * 0.45) / rate);
            low1 += a * (x - low1);
            low2 += a * (low1 - low2);
            x = low2;
        }
        if (highCut > 0)
        {
            const double r = std::exp(-kTwoPi * highCut / rate);
            // Only changes of the input get through; for a steady input x - highIn is zero and the
            // output dies away by r each sample.
            highOut = r * (highOut + x - highIn);
            highIn = x;
            x = highOut;
        }
        return x;
    }
};

double oscillator(Wave wave, double phase, double duty, Random& random)
{
    // Phase counts cycles, not radians, and only its fraction matters. The triangle, for instance,
    // runs -1, 0, 1, 0 at p = 0, 0.25, 0.5, 0.75.
    const double p = phase - std::floor(phase);
    switch (wave)
    {
    case Wave::Sine:
        return std::sin(kTwoPi * p);
    case Wave::Square:
        return p < duty ? 1.0 : -1.0;
    case Wave::Saw:
        return 2.0 * p - 1.0;
    case Wave::Triangle:
        return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    case Wave::Noise:
        return random.next();
    }
    return 0.0;
}

void addVoice(const Voice& voice, int rate, uint32_t seed, std::vector<double>& mix)
{
    Random random{seed ? seed : 1u};
    Filter filter;
    const double span = voice.attack + voice.hold + voice.decay;
    // A voice that starts past the end of the mix adds nothing, as the loop below never runs.
    const size_t first = size_t(voice.at * rate);
    std::vector<double> phases(size_t(voice.harmonics), 0.0);
    double grain = 0.0;
    for (size_t i = first; i < mix.size(); ++i)
    {
        const double t = double(i - first) / rate;
        if (t > span)
            break;
        const double along = t / span;
        double freq = voice.freq;
        // The sweep moves by equal ratios in equal times, as pitch is heard: 800 to 200 passes 400
        // halfway, not 500.
        if (voice.freqEnd > 0)
            freq *= std::pow(voice.freqEnd / voice.freq, along);
        // Depth is in semitones: 12 would swing the pitch a full octave each way.
        if (voice.vibratoDepth != 0)
            freq *=
                std::pow(2.0, voice.vibratoDepth * std::sin(kTwoPi * voice.vibratoRate * t) / 12.0);
        double value = 0.0;
        for (int k = 1; k <= voice.harmonics; ++k)
        {
            double& phase = phases[size_t(k - 1)];
            // Phase is accumulated rather than computed from t, so a changing freq bends the wave
            // without jumps. It advances even for a partial skipped below, which keeps its place
            // if a sweep brings it back into range.
            phase += freq * k / rate;
            if (freq * k >= rate * 0.5)
                continue; // above what the rate can carry
            Voice partial = voice;
            // Higher partials die sooner: with damping 0.5 the third has decay / 2. Rolloff
            // weakens them as well, a value of 1 giving the second half the weight of the first.
            partial.decay = voice.decay / (1.0 + voice.damping * (k - 1));
            const double weight = std::pow(double(k), -voice.rolloff);
            value +=
                weight * oscillator(voice.wave, phase, voice.duty, random) * envelope(partial, t);
        }
        if (voice.crackle > 0)
        {
            // A grain fades by a factor of e in 8 ms, and new ones start at random, about
            // `crackle` times a second. The 0.25 below keeps some of the voice sounding between
            // grains.
            grain *= std::exp(-1.0 / (0.008 * rate));
            if (random.unit() < voice.crackle / rate)
                grain = 0.3 + 0.7 * random.unit();
            value *= 0.25 + grain;
        }
        // The gain swings between 1 and 1 - depth, never above the plain level.
        if (voice.tremoloDepth > 0)
            value *=
                1.0 - voice.tremoloDepth * 0.5 * (1.0 + std::sin(kTwoPi * voice.tremoloRate * t));
        double cut = voice.lowpass;
        if (voice.lowpass > 0 && voice.lowpassEnd > 0)
            cut *= std::pow(voice.lowpassEnd / voice.lowpass, along);
        value = filter.run(value, cut, voice.highpass, rate);
        mix[i] += voice.gain * value;
    }
}

} // namespace

bool parseRecipe(const std::string& text, Recipe& recipe, std::string& error)
{
    // Starts from the defaults, so nothing of an earlier recipe survives; after a failure the
    // recipe may be partly filled.
    recipe = Recipe{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(withoutComment(line));
        std::string key;
        if (!(words >> key))
            continue;
        bool ok = true;
        std::string problem;
        if (key == "voice")
        {
            Voice voice;
            ok = parseVoice(words, voice, problem);
            recipe.voices.push_back(voice);
        }
        else if (key == "length")
            ok = bool(words >> recipe.length) && recipe.length > 0 && recipe.length <= 60;
        else if (key == "rate")
            ok = bool(words >> recipe.rate) && (recipe.rate == 22050 || recipe.rate == 44100);
        else if (key == "seed")
            ok = bool(words >> recipe.seed);
        else if (key == "peak")
            ok = bool(words >> recipe.peak) && recipe.peak > 0 && recipe.peak <= 1;
        else
            problem = "unknown key '" + key + "'", ok = false;
        if (!ok)
        {
            error = "line " + std::to_string(number) + ": " +
                    (problem.empty() ? "bad " + key : problem);
            return false;
        }
    }
    if (recipe.voices.empty())
    {
        error = "no voice";
        return false;
    }
    return true;
}

std::vector<int16_t> render(const Recipe& recipe)
{
    std::vector<double> mix(size_t(std::lround(recipe.length * recipe.rate)), 0.0);
    uint32_t seed = recipe.seed;
    // Consecutive seeds times an odd constant give each voice a different stream, so two identical
    // noise voices do not just double up. The product wraps at 32 bits, and addVoice replaces a
    // zero.
    for (const Voice& voice : recipe.voices)
        addVoice(voice, recipe.rate, seed++ * 2654435761u, mix);

    // Sweeps leave a slow drift; a gentle high pass keeps the sound centred on zero.
    Filter dcBlock;
    for (double& value : mix)
        value = dcBlock.run(value, 0.0, 15.0, recipe.rate);

    // The last 4 ms, 176 samples at 44100, ramp down to exactly zero so the sound does not end in
    // a click. This follows the filter, which could otherwise lift the end off zero again.
    const size_t fade = std::min(mix.size(), size_t(recipe.rate * 0.004));
    for (size_t i = 0; i < fade; ++i)
        mix[mix.size() - 1 - i] *= double(i) / double(fade);

    double loudest = 0.0;
    for (double value : mix)
        loudest = std::max(loudest, std::fabs(value));
    // Measured after the filter and fade, since both change the loudest sample. With peak at most
    // 1 the result fits 16 bits, and a silent mix gets scale 0 instead of a division by zero.
    const double scale = loudest > 0 ? recipe.peak * 32767.0 / loudest : 0.0;
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = int16_t(std::lround(mix[i] * scale));
    return samples;
}

// Only a line whose first visible character is '#' is dropped; a later '#' stays, and on a voice
// line it is refused as an unknown key.
std::string withoutComment(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    return first != std::string::npos && line[first] == '#' ? std::string() : line;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = path + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed in every case, and its result counts because
    // buffered bytes may fail only then. Renaming last means `path` never shows a half-written
    // file.
    if (fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool writeWav(const std::string& path, int rate, const std::vector<int16_t>& samples)
{
    ByteWriter out;
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    out.tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36. One second at
    // 22050 has 44100 data bytes, so 44136 is stored.
    out.u32(36 + dataSize);
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(1); // PCM
    out.u16(1); // mono
    out.u32(uint32_t(rate));
    // Bytes per second, then bytes per sample frame and bits per sample; all three follow from
    // mono 16-bit and must change together.
    out.u32(uint32_t(rate) * 2);
    out.u16(2);
    out.u16(16);
    out.tag("data");
    out.u32(dataSize);
    for (int16_t sample : samples)
        out.u16(uint16_t(sample));
    return writeFile(path, out.bytes);
}

} // namespace synth
