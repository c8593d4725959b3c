/*
 * Builds a picture bank from a text source: a data file of raw pixel rows and a scrambled
 * description of the pictures and palettes. Reading goes from readBankSource through
 * parseBankSource to SourceReader, which fills one Bank line by line, following includes, and
 * turns palette names into numbers at the end. Writing goes through checkBank first, then stores
 * the pixels and the description tags in the same picture order. The tags carry sizes but no
 * offsets, so that shared order is what ties the two files together. Failures travel back as false
 * with a text that says where the fault lies.
 */
#include "tools/bankpacker.h"

#include "platform/paths.h"
#include "platform/scramble.h"
#include "tools/pngfile.h"
#include "tools/textfile.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr int kMaxNameLength = 49; // attribute values hold 49 characters
// Also keeps the int arithmetic in range: the largest picture, 4096 x 4096 at 32 bits, takes
// 67,108,864 bytes.
constexpr int kMaxPictureSide = 4096;
// The top source has depth 0, so eight levels of include can be opened below it. The limit is what
// ends a source that includes itself.
constexpr int kMaxIncludeDepth = 8;

// The families the game walks by index from their first picture.
const BankFamily kGameFamilies[] = {
    {"turret0001", 360, false},
    {"graytank0001", 72, false},
    {"blacktank0001", 72, false},
    {"smallboing0001", 210, false},
};

// The glyph prefixes of the six fonts.
const char* const kGlyphPrefixes[] = {"st_sfont_", "vd_font_", "vd_mfont_",
                                      "treb11_",   "treb20_",  "icon_"};

// isNamedMask and checkBank count on this being five characters long; change their 5 along with
// it.
const char kNamedMaskPrefix[] = "mask_";
const char kAutoMaskPrefix[] = "autoMaskImage-";

// A text shorter than the prefix compares as different, so callers need no length check first.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Accepts a text only if the whole of it is a number that fits an int. "-5" passes, while "+5",
// "12x", an empty text and an overflowing number fail. After a failure value may have changed,
// since "12x" still stores 12.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// A '#' starts a comment wherever it stands, even inside a word, and there is no quoting. Names
// and paths in a source can therefore hold neither '#' nor spaces. A blank or comment line gives
// an empty list.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// A bare file name gives "", which findFile then takes as the current directory.
std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// Beside the naming source first, then the search folders in order.
bool findFile(const std::string& name, const std::string& nearFolder,
              const std::vector<std::string>& searchFolders, std::string& found)
{
    std::vector<std::string> folders{nearFolder};
    folders.insert(folders.end(), searchFolders.begin(), searchFolders.end());
    // An absolute name is tried once as it stands: joining it to an empty folder leaves it
    // unchanged.
    if (std::filesystem::path(name).is_absolute())
        folders = {""};
    for (const std::string& folder : folders)
    {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // A directory that happens to have the wanted name is passed over and the search goes on.
        if (std::filesystem::is_regular_file(candidate))
        {
            found = candidate.string();
            return true;
        }
    }
    return false;
}

// Reads three numbers from 0 to 255 beginning at `first`. Words after them are not looked at, so
// callers check the word count, and a failure may leave the colour partly filled.
bool parseColour(const std::vector<std::string>& words, size_t first,
                 std::array<uint8_t, 3>& colour)
{
    for (size_t i = 0; i < 3; ++i)
    {
        int value = 0;
        if (first + i >= words.size() || !parseInt(words[first + i], value) || value < 0 ||
            value > 255)
            return false;
        colour[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Adds count colours with both ends included. For three steps from 0 to 255 the span is 2 and the
// middle value is (0 + 255 * 2 + 2) / 4 = 128, which is 127.5 rounded up.
void appendRamp(std::vector<std::array<uint8_t, 3>>& colours, int count,
                const std::array<uint8_t, 3>& from, const std::array<uint8_t, 3>& to)
{
    // A ramp of one colour would otherwise divide by zero; with a span of 1 it yields just the
    // starting colour.
    const int span = count > 1 ? count - 1 : 1;
    for (int i = 0; i < count; ++i)
    {
        std::array<uint8_t, 3> colour{};
        for (size_t c = 0; c < 3; ++c) // rounded to the nearest step
            colour[c] = static_cast<uint8_t>((from[c] * (span - i) * 2 + to[c] * i * 2 + span) /
                                             (2 * span));
        colours.push_back(colour);
    }
}

// "ramp r g b r g b" after the word at `first`, with the entry count given.
bool parseRamp(const std::vector<std::string>& words, size_t first, int count,
               std::vector<std::array<uint8_t, 3>>& colours)
{
    std::array<uint8_t, 3> from{}, to{};
    // The exact word count makes a stray word at the end of the line an error.
    if (words.size() != first + 6 || !parseColour(words, first, from) ||
        !parseColour(words, first + 3, to))
        return false;
    appendRamp(colours, count, from, to);
    return true;
}

// Takes one colour or one ramp a line. Colours read before a fault stay in the list, so a caller
// has to drop it on failure. A file without colours is accepted here and refused later by
// checkBank.
bool readPaletteFile(const std::string& path, std::vector<std::array<uint8_t, 3>>& colours,
                     std::string& error)
{
    std::string text;
    if (!readTextFile(path, text))
    {
        error = "cannot read palette " + path;
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const std::vector<std::string> words = splitWords(line);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (words.empty())
            continue;
        std::array<uint8_t, 3> colour{};
        int count = 0;
        // In a palette file the ramp has a count. "ramp 4 0 0 0 255 255 255" gives the greys 0,
        // 85, 170 and 255.
        if (words[0] == "ramp")
        {
            if (words.size() < 2 || !parseInt(words[1], count) || count < 1 ||
                !parseRamp(words, 2, count, colours))
            {
                error = where + "expected: ramp COUNT r g b r g b";
                return false;
            }
        }
        else if (words.size() == 3 && parseColour(words, 0, colour))
            colours.push_back(colour);
        else
        {
            error = where + "expected three numbers 0..255 or a ramp";
            return false;
        }
        // Tested after each line that adds colours, so the message points at the line that went
        // over the limit.
        if (colours.size() > 256)
        {
            error = where + "more than 256 colours";
            return false;
        }
    }
    return true;
}

// The key=value words of an image line. The starting values double as "not given": a bpp of 0 is
// refused by readImage, which makes that key compulsory, and w and h matter only to an index grid.
struct ImageOptions
{
    int bpp = 0;
    std::string palette;
    // Kept apart from the name because "palette=" with nothing after it still counts as given, and
    // is refused for a colour picture.
    bool hasPalette = false;
    int x = 0;
    int y = 0;
    // A negative value means the original size is taken from the picture itself; 0 is a real value
    // and is kept.
    int ow = -1;
    int oh = -1;
    int w = 0;
    int h = 0;
};

bool parseImageOptions(const std::vector<std::string>& words, ImageOptions& options,
                       std::string& error)
{
    // Words 0 to 2 are the keyword, the picture name and its source. When a key is repeated the
    // last value wins.
    for (size_t i = 3; i < words.size(); ++i)
    {
        const size_t equals = words[i].find('=');
        if (equals == std::string::npos)
        {
            error = "expected key=value, found " + words[i];
            return false;
        }
        // The split is at the first '=', so a value may contain further ones.
        const std::string key = words[i].substr(0, equals);
        const std::string value = words[i].substr(equals + 1);
        if (key == "palette")
        {
            options.palette = value;
            options.hasPalette = true;
            continue;
        }
        // The remaining keys all hold whole numbers, so choosing the target field here lets one
        // parse and one error message serve them.
        int* target = key == "bpp"  ? &options.bpp
                      : key == "x"  ? &options.x
                      : key == "y"  ? &options.y
                      : key == "ow" ? &options.ow
                      : key == "oh" ? &options.oh
                      : key == "w"  ? &options.w
                      : key == "h"  ? &options.h
                                    : nullptr;
        if (target == nullptr)
        {
            error = "unknown key " + key;
            return false;
        }
        if (!parseInt(value, *target))
        {
            error = "not a number: " + words[i];
            return false;
        }
    }
    return true;
}

// True when red, green and blue match in every pixel and nothing is transparent. Pictures that are
// already grey or indexed give false, since they need no conversion.
bool isOpaqueGrey(const PngPicture& png)
{
    if (png.kind != PngKind::Rgb && png.kind != PngKind::Rgba)
        return false;
    const size_t channels = static_cast<size_t>(png.channels());
    for (size_t i = 0; i + channels <= png.pixels.size(); i += channels)
    {
        const uint8_t* p = &png.pixels[i];
        if (p[0] != p[1] || p[0] != p[2] || (channels == 4 && p[3] != 255))
            return false;
    }
    return true;
}

// Keeps the first channel of each pixel, which loses nothing only after isOpaqueGrey has said yes.
void toGrey(PngPicture& png)
{
    const size_t channels = static_cast<size_t>(png.channels());
    std::vector<uint8_t> grey;
    grey.reserve(png.pixels.size() / channels);
    for (size_t i = 0; i + channels <= png.pixels.size(); i += channels)
        grey.push_back(png.pixels[i]);
    png.pixels = std::move(grey);
    png.kind = PngKind::Grey;
}

// Lays the source pixels out as the data file holds them: rows of `pitch` bytes, padding 0.
bool convertPicture(const PngPicture& png, BankPicture& picture, std::string& error)
{
    // Comes before the allocation below, so an oversized picture costs no memory here.
    if (png.width < 1 || png.height < 1 || png.width > kMaxPictureSide ||
        png.height > kMaxPictureSide)
    {
        error = "size " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                " is outside 1..4096";
        return false;
    }
    picture.width = png.width;
    picture.height = png.height;
    // Uses the bpp the caller has already put into the picture; the loop below depends on it too.
    picture.pitch = bankPitch(png.width, picture.bpp);
    picture.data.assign(static_cast<size_t>(picture.pitch) * static_cast<size_t>(png.height), 0);
    const int channels = png.channels();
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
        {
            // Source rows are packed without padding, so pixels must hold width * height *
            // channels bytes. The output offset uses the pitch instead.
            const uint8_t* in =
                &png.pixels[(static_cast<size_t>(y) * static_cast<size_t>(png.width) +
                             static_cast<size_t>(x)) *
                            static_cast<size_t>(channels)];
            uint8_t* out =
                &picture.data[static_cast<size_t>(y) * static_cast<size_t>(picture.pitch) +
                              static_cast<size_t>(x * picture.bpp / 8)];
            // The byte is copied as it is, whether it is a grey level or a palette index.
            if (picture.bpp == 8)
            {
                out[0] = in[0];
                continue;
            }
            // A grey source stored in colour has its one value repeated in red, green and blue.
            const bool grey = channels == 1;
            const uint8_t red = in[0];
            const uint8_t green = grey ? in[0] : in[1];
            const uint8_t blue = grey ? in[0] : in[2];
            const uint8_t alpha = channels == 4 ? in[3] : 255;
            // A 24-bit pixel has no byte for alpha, so the picture is refused rather than losing
            // its transparency unnoticed.
            if (picture.bpp == 24 && alpha != 255)
            {
                error = "has transparent pixels but is stored 24-bit";
                return false;
            }
            // Blue goes first to agree with the masks in appendTag: read as a little-endian
            // number, the third byte falls under 0xFF0000, the red mask.
            out[0] = blue;
            out[1] = green;
            out[2] = red;
            if (picture.bpp == 32)
                out[3] = alpha;
        }
    return true;
}

bool makeIndexGrid(const ImageOptions& options, PngPicture& png, std::string& error)
{
    if (options.w < 1 || options.h < 1 || options.w > kMaxPictureSide ||
        options.h > kMaxPictureSide)
    {
        error = "indexgrid needs w= and h= in 1..4096";
        return false;
    }
    png.kind = PngKind::Indexed;
    png.width = options.w;
    png.height = options.h;
    png.pixels.resize(static_cast<size_t>(options.w) * static_cast<size_t>(options.h));
    // The count runs on across rows and wraps after 255. In a grid 100 wide, row 2 starts at 200
    // and reaches index 0 again at column 56.
    for (size_t i = 0; i < png.pixels.size(); ++i)
        png.pixels[i] = static_cast<uint8_t>(i & 255);
    return true;
}

// Fills the bank while reading, in the order read() and then finish(). It keeps references to the
// folder list and the bank, so both must outlive it, and the bank should start without pictures
// because m_paletteNames is matched to them by position.
class SourceReader
{
public:
    SourceReader(const std::vector<std::string>& searchFolders, Bank& bank)
        : m_searchFolders(searchFolders), m_bank(bank)
    {
    }

    // Calls itself through readLine for an include, with the included file's path as name.
    // Relative names inside that file are then looked up beside it, and its messages carry its own
    // path and line.
    bool read(const std::string& text, const std::string& name, int depth, std::string& error)
    {
        std::istringstream lines(text);
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number)
        {
            const std::string where = name + ":" + std::to_string(number);
            const std::vector<std::string> words = splitWords(line);
            if (words.empty())
                continue;
            std::string reason;
            if (!readLine(words, name, where, depth, reason))
            {
                // An included source reports its own position.
                error = startsWith(reason, "\x01") ? reason.substr(1) : where + ": " + reason;
                return false;
            }
        }
        return true;
    }

    // Resolves palette names to numbers once every palette is known.
    bool finish(std::string& error)
    {
        if (m_bank.dataFile.empty())
        {
            error = "the source names no datafile";
            return false;
        }
        for (size_t i = 0; i < m_bank.pictures.size(); ++i)
        {
            BankPicture& picture = m_bank.pictures[i];
            const std::string& wanted = m_paletteNames[i];
            // The picture keeps the palette number it was created with; whether it may go without
            // a palette is for checkBank to decide.
            if (wanted.empty())
                continue;
            const auto found = m_paletteIndex.find(wanted);
            if (found == m_paletteIndex.end())
            {
                error = picture.origin + ": no palette named " + wanted;
                return false;
            }
            picture.paletteNumber = found->second;
        }
        return true;
    }

private:
    bool readLine(const std::vector<std::string>& words, const std::string& name,
                  const std::string& where, int depth, std::string& reason)
    {
        const std::string& keyword = words[0];
        if (keyword == "datafile")
        {
            if (words.size() != 2)
            {
                reason = "expected: datafile NAME";
                return false;
            }
            // Included sources fill the same bank, so one datafile line is allowed across the
            // whole set.
            if (!m_bank.dataFile.empty())
            {
                reason = "a second datafile";
                return false;
            }
            m_bank.dataFile = words[1];
            return true;
        }
        if (keyword == "palette")
            return readPalette(words, name, reason);
        if (keyword == "image")
            return readImage(words, name, where, reason);
        if (keyword == "family")
        {
            // The final true marks the family as required: a missing first picture is an error,
            // unlike for the game's own families listed above.
            BankFamily family{words.size() > 1 ? words[1] : "", 0, true};
            if (words.size() != 3 || !parseInt(words[2], family.count) || family.count < 1)
            {
                reason = "expected: family FIRSTNAME COUNT";
                return false;
            }
            m_bank.families.push_back(family);
            return true;
        }
        if (keyword == "include")
        {
            std::string path, text;
            if (words.size() != 2)
            {
                reason = "expected: include FILE";
                return false;
            }
            // Tested before the file is opened.
            if (depth >= kMaxIncludeDepth)
            {
                reason = "includes nested too deeply";
                return false;
            }
            if (!findFile(words[1], folderOf(name), m_searchFolders, path) ||
                !readTextFile(path, text))
            {
                reason = "cannot find " + words[1];
                return false;
            }
            std::string error;
            // The included pictures join the bank at this point in the order, which matters
            // because checkFamily wants a family's pictures next to each other.
            if (!read(text, path, depth + 1, error))
            {
                // The leading \x01 tells the calling read() that the text already has a position.
                // It strips the mark and adds nothing, so "b.txt:3: unknown word x" comes out
                // unchanged through several levels of include.
                reason = "\x01" + error;
                return false;
            }
            return true;
        }
        reason = "unknown word " + keyword;
        return false;
    }

    bool readPalette(const std::vector<std::string>& words, const std::string& name,
                     std::string& reason)
    {
        if (words.size() < 3)
        {
            reason = "expected: palette NAME FILE, or palette NAME ramp r g b r g b";
            return false;
        }
        BankPalette palette{words[1], {}};
        if (m_paletteIndex.count(palette.name))
        {
            reason = "a second palette named " + palette.name;
            return false;
        }
        // A ramp written straight in the source has no count and fills 256 entries. The word is
        // tested before any file lookup, so it cannot serve as a palette file's name.
        if (words[2] == "ramp")
        {
            if (!parseRamp(words, 3, 256, palette.colours))
            {
                reason = "expected: palette NAME ramp r g b r g b (0..255 each)";
                return false;
            }
        }
        else
        {
            std::string path;
            if (words.size() != 3 || !findFile(words[2], folderOf(name), m_searchFolders, path))
            {
                reason = "cannot find palette file " + words[2];
                return false;
            }
            // The reason already names the palette file and line; read() puts the position of the
            // palette line in front of it.
            if (!readPaletteFile(path, palette.colours, reason))
                return false;
        }
        // The size before the push is the index the palette is about to get, and its name has to
        // be used before it is moved away.
        m_paletteIndex[palette.name] = static_cast<int>(m_bank.palettes.size());
        m_bank.palettes.push_back(std::move(palette));
        return true;
    }

    // The picture joins the bank after the last step that can fail, so a refused line leaves
    // neither a picture nor a palette name behind.
    bool readImage(const std::vector<std::string>& words, const std::string& name,
                   const std::string& where, std::string& reason)
    {
        if (words.size() < 3)
        {
            reason = "expected: image NAME SOURCE key=value...";
            return false;
        }
        ImageOptions options;
        if (!parseImageOptions(words, options, reason))
            return false;
        BankPicture picture;
        picture.name = words[1];
        picture.origin = where;
        picture.bpp = options.bpp;
        picture.xOffset = options.x;
        picture.yOffset = options.y;
        if (picture.bpp != 8 && picture.bpp != 24 && picture.bpp != 32)
        {
            reason = "bpp must be 8, 24 or 32";
            return false;
        }
        PngPicture png;
        // This word in place of a file name makes the pixels from w= and h= instead of reading a
        // PNG.
        if (words[2] == "indexgrid")
        {
            if (!makeIndexGrid(options, png, reason))
                return false;
        }
        else
        {
            std::string path;
            if (!findFile(words[2], folderOf(name), m_searchFolders, path))
            {
                reason = "cannot find " + words[2];
                return false;
            }
            if (!readPng(path, png, reason))
                return false;
        }
        // A drawing renderer writes colour pictures: an opaque one in greys alone is read as
        // the grey picture it is.
        if (picture.bpp == 8 && isOpaqueGrey(png))
            toGrey(png);
        // Both kinds have one byte a pixel, but only grey may also be stored in colour. An index
        // means nothing without its palette, so such a PNG is refused at 24 and 32 bits.
        const bool indexBytes = png.kind == PngKind::Grey || png.kind == PngKind::Indexed;
        if (picture.bpp == 8 && !indexBytes)
        {
            reason = "an 8-bit picture needs a grey or palette PNG, or an opaque one in greys";
            return false;
        }
        if (picture.bpp != 8 && png.kind == PngKind::Indexed)
        {
            reason = "a palette PNG can only be stored 8-bit";
            return false;
        }
        if (picture.bpp != 8 && options.hasPalette)
        {
            reason = "only 8-bit pictures take a palette";
            return false;
        }
        if (!convertPicture(png, picture, reason))
            return false;
        picture.originalWidth = options.ow >= 0 ? options.ow : picture.width;
        picture.originalHeight = options.oh >= 0 ? options.oh : picture.height;
        // These two pushes must stay together: finish() takes entry i of the names for picture i.
        m_bank.pictures.push_back(std::move(picture));
        m_paletteNames.push_back(options.palette);
        return true;
    }

    const std::vector<std::string>& m_searchFolders;
    Bank& m_bank;
    std::map<std::string, int> m_paletteIndex;
    std::vector<std::string> m_paletteNames; // per picture, "" for none
};

// The length test leaves out the bare prefix, so cutting five characters off a mask's name gives a
// name that is not empty.
bool isNamedMask(const std::string& name)
{
    return name.size() > 5 && startsWith(name, kNamedMaskPrefix);
}

// Later tests overwrite fault, so a name that breaks several rules is reported with the last one
// found.
bool checkName(const BankPicture& picture, std::string& error)
{
    const std::string& name = picture.name;
    std::string fault;
    if (name.empty() || name.size() > kMaxNameLength)
        fault = "is longer than 49 characters";
    // Quotes and angle brackets would break the tag the name is written into. Bytes above 127 are
    // refused whether char is signed, when they are negative, or unsigned, when they lie beyond
    // '~'.
    for (char c : name)
        if (c <= ' ' || c > '~' || c == '"' || c == '<' || c == '>')
            fault = "holds a character a tag value cannot carry";
    if (startsWith(name, kAutoMaskPrefix))
        fault = "uses the prefix reserved for automatic masks";
    if (name == kNamedMaskPrefix)
        fault = "is only the mask prefix";
    // What follows a glyph prefix must be a plain decimal code. "icon_7" passes, while "icon_07",
    // "icon_256" and "icon_" do not, so a code has a single spelling.
    for (const char* prefix : kGlyphPrefixes)
        if (startsWith(name, prefix))
        {
            const std::string code = name.substr(std::string(prefix).size());
            int value = -1;
            if (!parseInt(code, value) || value < 0 || value > 255 ||
                (code.size() > 1 && code[0] == '0') || code[0] == '+' || code[0] == '-')
                fault = "is a glyph name without a character code 0..255";
            else if (picture.bpp != 8)
                fault = "is a glyph but not 8-bit";
        }
    if (fault.empty())
        return true;
    error = picture.origin + ": picture name \"" + name + "\" " + fault;
    return false;
}

// The trailing decimal number of a name, its digit count and the stem before it.
bool splitNumbered(const std::string& name, std::string& stem, int& number, size_t& digits)
{
    // Walks back over the digits: "turret0001" splits into the stem "turret", the number 1 and 4
    // digits.
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    digits = name.size() - start;
    // Nine digits fit an int, so std::stoi below cannot overflow. A name of digits alone has no
    // stem and is turned down as well.
    if (digits == 0 || digits > 9 || start == 0)
        return false;
    stem = name.substr(0, start);
    number = std::stoi(name.substr(start));
    return true;
}

// The reverse of splitNumbered. With 4 digits 12 becomes "0012"; a number wider than the digit
// count is written in full, so "a9" is followed by "a10".
std::string numbered(const std::string& stem, int number, size_t digits)
{
    std::string text = std::to_string(number);
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    return stem + text;
}

// Demands that the family's pictures stand in the bank one after another in number order, and that
// no other picture looks like a member. It expects picture names to be unique, which checkBank has
// settled before calling it.
bool checkFamily(const Bank& bank, const BankFamily& family, std::string& error)
{
    std::string stem;
    int first = 0;
    size_t digits = 0;
    if (!splitNumbered(family.firstName, stem, first, digits))
    {
        error = "family " + family.firstName + " does not end in a number";
        return false;
    }
    // The picture count stands for "not found", as no picture can have that index.
    size_t start = bank.pictures.size();
    for (size_t i = 0; i < bank.pictures.size(); ++i)
        if (bank.pictures[i].name == family.firstName)
            start = i;
    if (start == bank.pictures.size())
    {
        if (!family.required)
            return true;
        error = "family " + family.firstName + " has no first picture";
        return false;
    }
    std::set<std::string> members;
    for (int k = 0; k < family.count; ++k)
    {
        const std::string expect = numbered(stem, first + k, digits);
        members.insert(expect);
        // Member k has to be k places after the first: with turret0001 at position 5, turret0010
        // must be at 14.
        const size_t at = start + static_cast<size_t>(k);
        if (at >= bank.pictures.size() || bank.pictures[at].name != expect)
        {
            error = "family " + family.firstName + " of " + std::to_string(family.count) +
                    ": expected " + expect + " at position " + std::to_string(at) +
                    (at < bank.pictures.size() ? ", found " + bank.pictures[at].name
                                               : ", found the end of the bank");
            return false;
        }
    }
    // Catches numbers beyond the stated count, such as turret0361 in a family of 360 from
    // turret0001. The digit count has to match, so turret361 is taken as an unrelated name.
    for (const BankPicture& picture : bank.pictures)
    {
        std::string otherStem;
        int number = 0;
        size_t otherDigits = 0;
        if (splitNumbered(picture.name, otherStem, number, otherDigits) && otherStem == stem &&
            otherDigits == digits && !members.count(picture.name))
        {
            error = picture.origin + ": " + picture.name + " lies outside its family " +
                    family.firstName + " of " + std::to_string(family.count);
            return false;
        }
    }
    return true;
}

void appendTag(std::string& out, const BankPicture& picture)
{
    // An 8-bit picture keeps four zero masks, since its bytes are indices or mask levels and have
    // no colour parts.
    uint32_t masks[4] = {0, 0, 0, 0};
    if (picture.bpp >= 24)
    {
        masks[0] = 0xFF0000u;
        masks[1] = 0xFF00u;
        masks[2] = 0xFFu;
        // As a signed number this mask is written as -16777216.
        masks[3] = picture.bpp == 32 ? 0xFF000000u : 0u;
    }
    // Large enough for a name of 49 characters: the fixed text takes under 200 and the fourteen
    // numbers at most 11 each. With a much longer name snprintf would cut the tag short.
    char line[512];
    // Masks go out as signed 32-bit numbers: the reader takes them with a signed conversion.
    std::snprintf(line, sizeof line,
                  "<IMAGE name=\"%s\" width=\"%d\" height=\"%d\" pitch=\"%d\" "
                  "originalWidth=\"%d\" originalHeight=\"%d\" xOffset=\"%d\" yOffset=\"%d\" "
                  "dataSize=\"%d\" paletteNumber=\"%d\" bpp=\"%d\" redMask=\"%d\" "
                  "greenMask=\"%d\" blueMask=\"%d\" alphaMask=\"%d\"/>\n",
                  picture.name.c_str(), picture.width, picture.height, picture.pitch,
                  picture.originalWidth, picture.originalHeight, picture.xOffset, picture.yOffset,
                  picture.pitch * picture.height, picture.paletteNumber, picture.bpp,
                  static_cast<int32_t>(masks[0]), static_cast<int32_t>(masks[1]),
                  static_cast<int32_t>(masks[2]), static_cast<int32_t>(masks[3]));
    out += line;
}

} // namespace

// Bytes in a stored row, rounded up to a multiple of 4. Five pixels at 24 bits take 15 bytes and
// get a pitch of 16. The bits are divided by 8 first, so bpp has to be a multiple of 8.
int bankPitch(int width, int bpp)
{
    return (width * (bpp / 8) + 3) / 4 * 4;
}

bool parseBankSource(const std::string& text, const std::string& name,
                     const std::vector<std::string>& searchFolders, Bank& bank, std::string& error)
{
    // The source is read into a local bank, so a failure leaves the caller's bank as it was. The
    // result has not been through checkBank yet.
    Bank result;
    SourceReader reader(searchFolders, result);
    if (!reader.read(text, name, 0, error) || !reader.finish(error))
        return false;
    bank = std::move(result);
    return true;
}

bool readBankSource(const std::string& path, const std::vector<std::string>& searchFolders,
                    Bank& bank, std::string& error)
{
    std::string text;
    if (!readTextFile(path, text))
    {
        error = "cannot read " + path;
        return false;
    }
    // Passing the path as the name makes the source's own folder the first place its files are
    // looked for.
    return parseBankSource(text, path, searchFolders, bank, error);
}

// Does not rely on the bank having come from a source, so sizes, depth and pitch are tested again
// here. The order counts: names and data sizes are settled before the mask and family rules that
// build on them.
bool checkBank(const Bank& bank, std::string& error)
{
    const std::string& file = bank.dataFile;
    // The name is joined to the description's folder, so path separators, ':' and the two dot
    // names are refused to keep the file in that folder. Quotes and angle brackets would break the
    // BANK tag.
    if (file.empty() || file.size() > kMaxNameLength ||
        file.find_first_of("/\\:\" <>") != std::string::npos || file == "." || file == "..")
    {
        error = "datafile \"" + file + "\" must be a plain file name of 1..49 characters";
        return false;
    }
    std::set<std::string> paletteNames;
    for (const BankPalette& palette : bank.palettes)
    {
        if (palette.colours.empty() || palette.colours.size() > 256)
        {
            error = "palette " + palette.name + " must hold 1..256 colours";
            return false;
        }
        if (!paletteNames.insert(palette.name).second)
        {
            error = "a second palette named " + palette.name;
            return false;
        }
    }
    // Points into bank.pictures, which stays unchanged for the length of this call.
    std::map<std::string, const BankPicture*> byName;
    int64_t totalBytes = 0;
    for (const BankPicture& picture : bank.pictures)
    {
        if (!checkName(picture, error))
            return false;
        if (!byName.emplace(picture.name, &picture).second)
        {
            error = picture.origin + ": a second picture named " + picture.name;
            return false;
        }
        // Original sizes may be 0 and have no upper limit, unlike the stored width and height.
        const bool sizeOk = picture.width >= 1 && picture.height >= 1 &&
                            picture.width <= kMaxPictureSide && picture.height <= kMaxPictureSide &&
                            picture.originalWidth >= 0 && picture.originalHeight >= 0;
        if (!sizeOk)
        {
            error = picture.origin + ": " + picture.name + " has a size outside 1..4096";
            return false;
        }
        if (picture.bpp != 8 && picture.bpp != 24 && picture.bpp != 32)
        {
            error = picture.origin + ": " + picture.name + " must be 8, 24 or 32 bits";
            return false;
        }
        const int rowBytes = picture.width * picture.bpp / 8;
        if (picture.pitch != bankPitch(picture.width, picture.bpp) ||
            picture.data.size() !=
                static_cast<size_t>(picture.pitch) * static_cast<size_t>(picture.height))
        {
            error = picture.origin + ": " + picture.name + " has a wrong pitch or data size";
            return false;
        }
        // Indexes the data by pitch and height, so it has to follow the size test above.
        for (int y = 0; y < picture.height; ++y)
            for (int x = rowBytes; x < picture.pitch; ++x)
                if (picture.data[static_cast<size_t>(y * picture.pitch + x)] != 0)
                {
                    error = picture.origin + ": " + picture.name + " has row padding that is not 0";
                    return false;
                }
        // A mask is 8-bit but is not drawn through a palette, so it may go without one.
        const bool mask = isNamedMask(picture.name);
        const bool paletteOk = picture.paletteNumber >= 0 &&
                               picture.paletteNumber < static_cast<int>(bank.palettes.size());
        if (picture.bpp == 8 && !mask && !paletteOk)
        {
            error = picture.origin + ": 8-bit picture " + picture.name + " needs a palette";
            return false;
        }
        // Colour pictures and masks may have -1 for no palette; another number must still point at
        // a palette in the bank.
        if ((picture.bpp != 8 || mask) && picture.paletteNumber != -1 && !paletteOk)
        {
            error = picture.origin + ": " + picture.name + " names a palette that is not there";
            return false;
        }
        totalBytes += static_cast<int64_t>(picture.data.size());
    }
    // The sum is kept in 64 bits so that it cannot wrap before this test. Thirty-two pictures of
    // the largest size already come to 2,147,483,648 bytes, one more than the limit.
    if (totalBytes > INT32_MAX)
    {
        error = "the data file would pass 2 GB";
        return false;
    }
    // A second pass, because a mask may come before its picture and byName has to be complete.
    for (const BankPicture& picture : bank.pictures)
    {
        if (!isNamedMask(picture.name))
            continue;
        // Drops "mask_", so mask_tree is matched with tree. The result is compared with end()
        // before it is used.
        const auto target = byName.find(picture.name.substr(5));
        if (picture.bpp != 8)
        {
            error = picture.origin + ": mask " + picture.name + " must be 8-bit";
            return false;
        }
        if (target == byName.end())
        {
            error = picture.origin + ": mask " + picture.name + " has no picture " +
                    picture.name.substr(5);
            return false;
        }
        if (target->second->width != picture.width || target->second->height != picture.height)
        {
            error =
                picture.origin + ": mask " + picture.name + " is not the size of " + target->first;
            return false;
        }
    }
    for (const BankFamily& family : kGameFamilies)
        if (!checkFamily(bank, family, error))
            return false;
    for (const BankFamily& family : bank.families)
        if (!checkFamily(bank, family, error))
            return false;
    return true;
}

// Palettes are written without their names: a picture's paletteNumber is the position in this
// list, so the order has to stay that of the bank.
std::string formatDescription(const Bank& bank)
{
    std::string out = "<BANK datafile=\"" + bank.dataFile + "\">\n<IMAGELIST>\n";
    for (const BankPicture& picture : bank.pictures)
        appendTag(out, picture);
    out += "</IMAGELIST>\n<PALETTELIST>\n";
    for (const BankPalette& palette : bank.palettes)
    {
        out += "<PALETTE colorsUsed=\"" + std::to_string(palette.colours.size()) + "\">\n";
        for (size_t i = 0; i < palette.colours.size(); ++i)
        {
            const auto& c = palette.colours[i];
            out += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
            // Breaks the line after 16 colours and after the last one, so a palette of 20 takes a
            // line of 16 and a line of 4.
            out += (i % 16 == 15 || i + 1 == palette.colours.size()) ? "\n" : " ";
        }
        out += "</PALETTE>\n";
    }
    out += "</PALETTELIST>\n</BANK>\n";
    return out;
}

bool writeBank(const Bank& bank, const std::string& descriptionPath, std::string& error)
{
    // Comes before any output, so a bank that breaks a rule leaves existing files untouched.
    if (!checkBank(bank, error))
        return false;
    std::string data;
    // The pixel blocks follow each other with nothing between them, so a picture's start is the
    // sum of the dataSize values before it.
    for (const BankPicture& picture : bank.pictures)
        data.append(picture.data.begin(), picture.data.end());
    std::string description = formatDescription(bank);
    // Works in place on the finished text, so nothing may be added to the description after this.
    scrambleFile(reinterpret_cast<uint8_t*>(description.data()),
                 static_cast<int32_t>(description.size()));
    // The data file goes beside the description, whatever the current directory is.
    const std::filesystem::path dataPath =
        std::filesystem::path(descriptionPath).parent_path() / bank.dataFile;
    // The data file is written first, and the description that names it is replaced only once that
    // has worked.
    for (const auto& [path, bytes] :
         {std::pair{dataPath.string(), &data}, std::pair{descriptionPath, &description}})
        if (!replaceFileContents(path.c_str(), *bytes))
        {
            error = "cannot write " + path;
            return false;
        }
    return true;
}
