// What a sound file's first bytes promise, checked before the mixer's decoders see the file:
// the decoders trust their input (a bogus rate or channel count makes them convert without end
// or divide by zero, a file of another format under a module name crashes the module loader).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

constexpr size_t kSoundHeadBytes = 65536; // the part of a file the checks read
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = 192000;
constexpr uint64_t kMaxEffectBytes = uint64_t(16) << 20; // an effect as the mixer holds it

// The fmt and data chunks of a RIFF WAVE file, as far as its head shows them.
struct WaveFacts
{
    bool wave = false; // "RIFF" and "WAVE"
    bool format = false;
    bool data = false;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint64_t dataBytes = 0;
};

WaveFacts readWaveFacts(const uint8_t* head, size_t size);
// A sound the mixer can convert: 1 or 2 channels at 4,000 to 192,000 Hz, whole samples.
bool soundFormatFits(const WaveFacts& facts);
// The most bytes the wave's data can become at the output's rate, channels and sample size.
uint64_t convertedBytes(const WaveFacts& facts, int outRate, int outChannels, int outSampleBytes);

// True when the head holds the signature its module extension (".it", ".xm", ".s3m", ".mod",
// any case) promises.
bool moduleSignatureFits(const std::string& extension, const uint8_t* head, size_t size);

// An Ogg stream ("OggS" at 0), and one whose first packet is Vorbis with 1 or 2 channels at a
// rate the mixer can convert.
bool isOgg(const uint8_t* head, size_t size);
bool oggVorbisFits(const uint8_t* head, size_t size);

enum class StreamKind
{
    Unknown,
    OggVorbis,
    Wave,
};
StreamKind streamKind(const uint8_t* head, size_t size);

} // namespace os
