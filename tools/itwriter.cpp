// Writes an Impulse Tracker module (sample mode, 16-bit samples) from one of our compositions:
//   itwriter SONG.tune OUT.it
// A composition names its samples (synthesiser recipes, pitched so that C5 is middle C), its
// patterns as tracks of notes, and the order in which the patterns play; see data/music/.
#include "tools/synth.h"
#include "tools/textfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each pattern row is allocated this wide and parseTrack rejects higher channel numbers, so
// channel - 1 stays a valid column.
constexpr int kMaxChannels = 16;
// Stored in Cell::note beside real notes. parseNote returns at most 119, so the two cannot
// collide.
constexpr uint8_t kNoteCut = 254;

struct SampleDef
{
    std::string name;
    std::vector<int16_t> pcm;
    int rate = 44100;
    int volume = 64;
};

// One channel's event in one row. A negative note makes packPattern skip the cell, and a cut
// writes the note alone, so sample and volume count only beside a real note.
struct Cell
{
    int note = -1; // -1: nothing in this cell
    int sample = 0;
    int volume = -1;
};

struct Pattern
{
    std::vector<std::vector<Cell>> rows; // [row][channel]
};

struct Song
{
    std::string title;
    int speed = 6;
    int tempo = 125;
    int rows = 64;
    int mixVolume = 48;
    // Highest channel number a track has used, not how many are in use: tracks on 1 and 5 give 5.
    int channels = 0;
    std::vector<SampleDef> samples;
    std::map<std::string, int> sampleIndex; // name -> 1-based number
    std::map<std::string, std::string> macros;
    // These numbers start at 0, unlike those in sampleIndex, because the order list stores them
    // directly.
    std::map<std::string, int> patternIndex;
    std::vector<Pattern> patterns;
    std::vector<int> order;
};

// "C5", "F#3", "A#4" -> the tracker's note number (C-0 = 0, C-5 = 60).
bool parseNote(const std::string& word, int& note)
{
    // A letter's position is its semitone within the octave, and the blanks stand for the sharps:
    // C is 0, D is 2, F is 5, B is 11.
    static const char* const names = "C D EF G A B";
    if (word.size() < 2)
        return false;
    const char* letter = strchr(names, word[0]);
    // A blank would match one of the gaps in the table, so it is turned away separately.
    if (!letter || word[0] == ' ')
        return false;
    int semitone = int(letter - names);
    size_t at = 1;
    if (word[at] == '#')
    {
        ++semitone;
        ++at;
    }
    // Exactly one octave digit must remain. "F#" fails here because nothing follows the sharp.
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '9')
        return false;
    // "F#3" gives 3 * 12 + 6 = 42. "B9" gives 119, the highest note accepted, while "B#9" reaches
    // 120 and is refused.
    note = (word[at] - '0') * 12 + semitone;
    return note >= 0 && note <= 119;
}

std::string folderOf(const std::string& path)
{
    // Recipe paths are relative to the song's folder. A bare file name gives ".", and a file in
    // the root gives an empty string, to which the caller adds the slash.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Expands "$name" words into the macro's words.
bool expandTokens(const Song& song, std::istringstream& words, std::vector<std::string>& tokens,
                  std::string& error)
{
    std::string word;
    while (words >> word)
    {
        if (word[0] != '$')
        {
            tokens.push_back(word);
            continue;
        }
        // Names are looked up when a track uses them, so a macro may mention another that is
        // defined further down, provided both come before the track.
        const auto macro = song.macros.find(word.substr(1));
        if (macro == song.macros.end())
        {
            error = "unknown macro " + word;
            return false;
        }
        std::istringstream inner(macro->second);
        // The nested call appends to the same list, so a macro's words land exactly where its name
        // stood, at whatever depth.
        if (!expandTokens(song, inner, tokens, error))
            return false;
    }
    return true;
}

// "track CHANNEL SAMPLE VOLUME STEP: tokens": one token every STEP rows; a note ("C5", or "x"
// for C5), "." to let the last note ring, "^" to cut it; "NOTE:VOL" sets that note's volume.
bool parseTrack(Song& song, Pattern& pattern, const std::string& line, std::string& error)
{
    // Only the first colon ends the head; later ones belong to "NOTE:VOL" tokens in the body.
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
    {
        error = "track without ':'";
        return false;
    }
    std::istringstream head(line.substr(0, colon));
    std::string keyword, sampleName;
    int channel = 0, volume = 0, step = 0;
    if (!(head >> keyword >> channel >> sampleName >> volume >> step) || channel < 1 ||
        channel > kMaxChannels || volume < 0 || volume > 64 || step < 1)
    {
        error = "track needs CHANNEL(1-16) SAMPLE VOLUME(0-64) STEP";
        return false;
    }
    const auto sample = song.sampleIndex.find(sampleName);
    if (sample == song.sampleIndex.end())
    {
        error = "unknown sample " + sampleName;
        return false;
    }
    std::istringstream body(line.substr(colon + 1));
    std::vector<std::string> tokens;
    if (!expandTokens(song, body, tokens, error))
        return false;
    // The tokens must cover the pattern exactly: with 64 rows and a step of 4 it takes 16 of them,
    // the last landing on row 60.
    if (int(tokens.size()) * step != song.rows)
    {
        error = std::to_string(tokens.size()) + " tokens of " + std::to_string(step) +
                " rows do not fill " + std::to_string(song.rows) + " rows";
        return false;
    }
    song.channels = std::max(song.channels, channel);
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        std::string token = tokens[i];
        // The cell is left as it is, so a second track on the same channel can fill the gaps of
        // the first. Where both place a note, the later track wins.
        if (token == ".")
            continue;
        Cell& cell = pattern.rows[i * size_t(step)][size_t(channel - 1)];
        if (token == "^")
        {
            cell.note = kNoteCut;
            continue;
        }
        int noteVolume = volume;
        if (const size_t at = token.find(':'); at != std::string::npos)
        {
            noteVolume = std::atoi(token.c_str() + at + 1);
            // The volume suffix has to go before the comparison with "x" and before parseNote,
            // which accepts nothing after the octave digit.
            token = token.substr(0, at);
        }
        int note = 60;
        if (token != "x" && !parseNote(token, note))
        {
            error = "bad note '" + token + "'";
            return false;
        }
        // A volume given on the note is clamped, so "C5:80" plays at 64, whereas an out-of-range
        // track volume is an error.
        cell = Cell{note, sample->second, std::min(64, std::max(0, noteVolume))};
    }
    return true;
}

// Reads the song in one pass and resolves names at once, so samples and macros must precede the
// tracks that use them, and patterns the order. The first problem ends the reading.
bool parseSong(const std::string& path, Song& song, std::string& error)
{
    std::string text;
    if (!readTextFile(path, text))
    {
        error = "unreadable";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Points into song.patterns, whose growth can move its elements. The "pattern" branch is the
    // one place that adds to it, and it sets this pointer again right afterwards.
    Pattern* pattern = nullptr;
    // Returns false so callers can write "return fail(...)". The line number is captured by
    // reference and is therefore the current one.
    auto fail = [&](const std::string& what)
    {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line))
    {
        ++number;
        line = synth::withoutComment(line);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        if (key == "title")
            std::getline(words >> std::ws, song.title);
        else if (key == "speed" || key == "tempo" || key == "rows" || key == "mixvolume")
        {
            int value = 0;
            if (!(words >> value))
                return fail("bad " + key);
            (key == "speed"   ? song.speed
             : key == "tempo" ? song.tempo
             : key == "rows"  ? song.rows
                              : song.mixVolume) = value;
        }
        else if (key == "sample")
        {
            SampleDef sample;
            std::string recipePath, recipeText, problem;
            synth::Recipe recipe;
            if (!(words >> sample.name >> recipePath))
                return fail("sample needs NAME RECIPE");
            // The volume is optional: when the line ends here, the extraction leaves the default
            // of 64 alone.
            words >> sample.volume;
            if (!readTextFile(folderOf(path) + "/" + recipePath, recipeText) ||
                !synth::parseRecipe(recipeText, recipe, problem))
                return fail(recipePath + ": " + (problem.empty() ? "unreadable" : problem));
            sample.pcm = synth::render(recipe);
            sample.rate = recipe.rate;
            song.samples.push_back(sample);
            // Taken after the push, so the first sample is number 1. Reusing a name redirects
            // later tracks to the new sample, while earlier tracks keep the old number.
            song.sampleIndex[sample.name] = int(song.samples.size());
        }
        else if (key == "define")
        {
            std::string name;
            words >> name;
            // The rest of the line is stored unexpanded; expandTokens splits it at each use.
            std::getline(words, song.macros[name]);
        }
        else if (key == "pattern")
        {
            std::string name;
            if (!(words >> name) || song.patternIndex.count(name))
                return fail("pattern needs a new name");
            song.patternIndex[name] = int(song.patterns.size());
            song.patterns.emplace_back();
            pattern = &song.patterns.back();
            // The full width is allocated because the song's channel count is unknown until the
            // last track is read. The height is the value of "rows" at this point.
            pattern->rows.assign(size_t(song.rows), std::vector<Cell>(kMaxChannels));
        }
        else if (key == "track")
        {
            if (!pattern)
                return fail("track outside a pattern");
            std::string problem;
            if (!parseTrack(song, *pattern, line, problem))
                return fail(problem);
        }
        else if (key == "order")
        {
            std::string name;
            // Names add to the list, so a long order can be spread over several lines.
            while (words >> name)
            {
                const auto found = song.patternIndex.find(name);
                if (found == song.patternIndex.end())
                    return fail("unknown pattern " + name);
                song.order.push_back(found->second);
            }
        }
        else
            return fail("unknown key '" + key + "'");
    }
    // Settings are checked once the whole text is read, since they may appear in any order; this
    // error therefore carries no line number.
    if (song.order.empty() || song.samples.empty() || song.rows < 32 || song.rows > 200 ||
        song.speed < 1 || song.tempo < 32 || song.tempo > 255)
    {
        error = "a song needs samples, an order, 32-200 rows, speed >= 1, tempo 32-255";
        return false;
    }
    return true;
}

// Writes only the cells that hold something. C5 on channel 1 with sample 2 at volume 64 becomes
// 0x81 0x07 60 2 64, a cut there 0x81 0x01 254, and an empty row is a single 0.
std::vector<uint8_t> packPattern(const Pattern& pattern, int channels)
{
    synth::ByteWriter packed;
    for (const auto& row : pattern.rows)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            const Cell& cell = row[size_t(channel)];
            if (cell.note < 0)
                continue;
            const bool cut = cell.note == kNoteCut;
            // Channels count from 1 here, as 0 ends the row; the high bit announces that a mask
            // byte follows.
            packed.u8((channel + 1) | 0x80);
            packed.u8(cut ? 0x01 : 0x07); // note, or note + sample + volume
            packed.u8(cell.note);
            if (!cut)
            {
                packed.u8(cell.sample);
                packed.u8(cell.volume);
            }
        }
        packed.u8(0); // end of row
    }
    return packed.bytes;
}

// Lays out header, orders, offset table, sample headers, patterns and sample data in that order.
// The buffer starts empty, so its size at any moment is the file offset of the next byte, which is
// what the patches store.
std::vector<uint8_t> writeModule(const Song& song)
{
    synth::ByteWriter out;
    const size_t orderCount = song.order.size() + 1; // with the end marker
    out.tag("IMPM");
    out.text(song.title, 26);
    out.u16(0x1004); // row highlights: every 4th and 16th row
    out.u16(uint32_t(orderCount));
    out.u16(0); // instruments: none, the song plays samples directly
    out.u16(uint32_t(song.samples.size()));
    out.u16(uint32_t(song.patterns.size()));
    out.u16(0x0214); // made with, and needs, the 2.14 format
    out.u16(0x0214);
    out.u16(0x0001 | 0x0008); // stereo, linear slides
    out.u16(0);
    out.u8(128); // global volume
    out.u8(song.mixVolume);
    out.u8(song.speed);
    out.u8(song.tempo);
    out.u8(128); // stereo separation
    out.u8(0);
    out.u16(0); // no message
    out.u32(0);
    out.u32(0);
    // A gentle spread across the stereo field; unused channels are switched off.
    for (int channel = 0; channel < 64; ++channel)
        out.u8(channel < song.channels ? 32 + ((channel % 4) - 1) * 8 : 32 + 128);
    for (int channel = 0; channel < 64; ++channel)
        out.u8(64);
    for (int index : song.order)
        out.u8(index);
    out.u8(255);

    // The table is reserved with zeros, samples first and patterns after them, and filled in as
    // each block's position becomes known.
    const size_t sampleOffsets = out.bytes.size();
    for (size_t i = 0; i < song.samples.size() + song.patterns.size(); ++i)
        out.u32(0);

    std::vector<size_t> sampleHeaders;
    for (const SampleDef& sample : song.samples)
    {
        // sampleHeaders.size() is still this sample's index here, so the patch must come before
        // the push below.
        out.patchU32(sampleOffsets + 4 * sampleHeaders.size(), uint32_t(out.bytes.size()));
        sampleHeaders.push_back(out.bytes.size());
        out.tag("IMPS");
        out.text(sample.name, 12);
        out.u8(0);
        out.u8(64);          // sample global volume
        out.u8(0x01 | 0x02); // has data, 16-bit
        out.u8(sample.volume);
        out.text(sample.name, 26);
        out.u8(0x01); // signed samples
        out.u8(32);   // default pan, not applied
        // Length counts samples, not bytes, although each takes two bytes.
        out.u32(uint32_t(sample.pcm.size()));
        out.u32(0);
        out.u32(0);
        out.u32(uint32_t(sample.rate)); // plays at its own rate on C5
        out.u32(0);
        out.u32(0);
        out.u32(0); // data offset, patched below
        out.u32(0); // no vibrato
    }
    for (size_t i = 0; i < song.patterns.size(); ++i)
    {
        out.patchU32(sampleOffsets + 4 * (song.samples.size() + i), uint32_t(out.bytes.size()));
        const std::vector<uint8_t> packed = packPattern(song.patterns[i], song.channels);
        // The packed size leaves out the eight bytes of this pattern header.
        out.u16(uint32_t(packed.size()));
        out.u16(uint32_t(song.rows));
        out.u32(0);
        out.bytes.insert(out.bytes.end(), packed.begin(), packed.end());
    }
    for (size_t i = 0; i < song.samples.size(); ++i)
    {
        // 0x48 is the place of the data offset in the sample header: 48 bytes up to and including
        // the pan, then six 4-byte fields, 72 in all. Adding or resizing a field above moves it.
        out.patchU32(sampleHeaders[i] + 0x48, uint32_t(out.bytes.size()));
        for (int16_t value : song.samples[i].pcm)
            out.u16(uint16_t(value));
    }
    return out.bytes;
}

} // namespace

// Exits with 2 for wrong usage and 1 for a failure. The output is written only after the song has
// parsed completely, so a faulty song leaves an existing module untouched.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: itwriter SONG.tune OUT.it\n");
        return 2;
    }
    Song song;
    std::string error;
    if (!parseSong(argv[1], song, error))
    {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!synth::writeFile(argv[2], writeModule(song)))
    {
        fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
