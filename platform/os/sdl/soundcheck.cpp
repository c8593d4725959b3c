#include "platform/os/sdl/soundcheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace os {

namespace {

uint16_t le16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

uint32_t le32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool startsWith(const uint8_t* head, size_t size, size_t at, const char* text)
{
    const size_t length = strlen(text);
    return size >= at + length && memcmp(head + at, text, length) == 0;
}

// Tags a four-channel or multi-channel ProTracker-style module carries at byte 1080.
bool knownModTag(const uint8_t* tag)
{
    static const char* const kTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4",
                                        "FLT8", "CD81", "OKTA", "OCTA"};
    for (const char* known : kTags)
        if (memcmp(tag, known, 4) == 0)
            return true;
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (digit(tag[0]) && memcmp(tag + 1, "CHN", 3) == 0) // "4CHN" .. "9CHN"
        return true;
    return digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N');
}

} // namespace

WaveFacts readWaveFacts(const uint8_t* head, size_t size)
{
    WaveFacts facts;
    // RF64 keeps its real sizes elsewhere and writes all ones here: too long, so refused.
    if ((!startsWith(head, size, 0, "RIFF") && !startsWith(head, size, 0, "RF64")) ||
        !startsWith(head, size, 8, "WAVE"))
        return facts;
    facts.wave = true;
    size_t at = 12;
    while (at + 8 <= size && !facts.data)
    {
        const uint8_t* chunk = head + at;
        const uint32_t length = le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && at + 8 + 16 <= size)
        {
            facts.format = true;
            facts.formatTag = le16(chunk + 8);
            facts.channels = le16(chunk + 10);
            facts.rate = le32(chunk + 12);
            facts.blockAlign = le16(chunk + 20);
            facts.bitsPerSample = le16(chunk + 22);
        }
        else if (memcmp(chunk, "data", 4) == 0)
        {
            facts.data = true;
            facts.dataBytes = length;
        }
        at += 8 + uint64_t(length) + (length & 1); // chunks are padded to even sizes
    }
    return facts;
}

bool soundFormatFits(const WaveFacts& facts)
{
    return facts.wave && facts.format && facts.channels >= 1 && facts.channels <= 2 &&
           facts.rate >= uint32_t(kMinSoundRate) && facts.rate <= uint32_t(kMaxSoundRate) &&
           facts.blockAlign > 0 && facts.bitsPerSample > 0;
}

uint64_t convertedBytes(const WaveFacts& facts, int outRate, int outChannels, int outSampleBytes)
{
    if (!soundFormatFits(facts) || outRate <= 0 || outChannels <= 0 || outSampleBytes <= 0)
        return UINT64_MAX;
    // The larger of two counts of frames: by whole blocks, and by the bits of a sample (which
    // is the larger for compressed formats that pack many frames into a block).
    const uint64_t byBlocks = facts.dataBytes / facts.blockAlign;
    const uint64_t byBits = facts.dataBytes * 8 / (uint64_t(facts.bitsPerSample) * facts.channels);
    const uint64_t frames = std::max(byBlocks, byBits);
    const uint64_t outFrames = frames * uint64_t(outRate) / facts.rate + 1;
    return outFrames * uint64_t(outChannels) * uint64_t(outSampleBytes);
}

bool moduleSignatureFits(const std::string& extension, const uint8_t* head, size_t size)
{
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == ".it")
        return startsWith(head, size, 0, "IMPM");
    if (lower == ".xm")
        return startsWith(head, size, 0, "Extended Module: ");
    if (lower == ".s3m")
        return startsWith(head, size, 44, "SCRM");
    if (lower == ".mod")
        return size >= 1084 && knownModTag(head + 1080);
    return false;
}

bool isOgg(const uint8_t* head, size_t size)
{
    return startsWith(head, size, 0, "OggS");
}

bool oggVorbisFits(const uint8_t* head, size_t size)
{
    // The first page carries the identification packet: "\x01vorbis", a 4-byte version, then
    // the channel count and the rate, which must be a sound the mixer can convert.
    if (!isOgg(head, size) || size < 27)
        return false;
    const size_t packet = 27 + size_t(head[26]);
    if (!startsWith(head, size, packet, "\x01vorbis") || size < packet + 16)
        return false;
    const uint8_t channels = head[packet + 11];
    const uint32_t rate = le32(head + packet + 12);
    return channels >= 1 && channels <= 2 && rate >= uint32_t(kMinSoundRate) &&
           rate <= uint32_t(kMaxSoundRate);
}

StreamKind streamKind(const uint8_t* head, size_t size)
{
    if (oggVorbisFits(head, size))
        return StreamKind::OggVorbis;
    return soundFormatFits(readWaveFacts(head, size)) ? StreamKind::Wave : StreamKind::Unknown;
}

} // namespace os
