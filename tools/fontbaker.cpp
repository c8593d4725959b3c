// fontbaker FONTS.list FACEFOLDER OUTFOLDER
// Renders the game's six bitmap fonts from DejaVu with FreeType: one 8-bit grey PNG per glyph
// in OUTFOLDER/glyphs (byte = coverage, which the game uses as palette index and alpha) and
// OUTFOLDER/fonts.bank, the bank-source lines that put them into art8.bbk.
//
// FONTS.list, one font to a line ('#' starts a comment):
//   font PREFIX FACE PIXELS RENDER PALETTE CHARACTER...
// FACE is a file of FACEFOLDER, or "-" for a font of drawn glyphs only (its line is PIXELS
// high); RENDER is "mono" (hinted to whole pixels, coverage 0 or 255) or "light" (grey
// coverage, vertical hinting); PALETTE names the art8 palette the glyphs are drawn through.
// CHARACTER words: "A-B" (codes A to B from the same Unicode characters), "N=U+XXXX" (code N
// drawn from another character), "N=SHAPE:WxH+Y" (code N drawn by code: swatch, arrowleft or
// arrowright, W x H pixels, Y pixels below the line top), or "ascent=N" (the baseline N pixels
// below the line top instead of the face's own ascent, for rows packed tighter than the face).
//
// Glyph metrics follow the game's font rules: originalWidth = advance, xOffset = left bearing,
// yOffset = line top (ascent) to bitmap top, originalHeight = ascent + descent (the line cell).
#include "tools/pngfile.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph
{
    int code = 0;
    int width = 0;
    int height = 0;
    int xOffset = 0;
    int yOffset = 0;
    int advance = 0;
    std::vector<uint8_t> coverage; // width x height, rows top-down
};

struct FontLine
{
    std::string prefix;
    std::string face;
    int pixels = 0;
    bool mono = false;
    std::string palette;
    int ascent = -1; // line top to baseline; -1: the face's own ascent
    std::vector<std::string> characters;
};

bool parseNumber(const std::string& text, int& value, int base = 10)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Coverage of a shape sampled 4 x 4 times per pixel.
template <typename Inside> std::vector<uint8_t> sampleShape(int width, int height, Inside inside)
{
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
            coverage[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(hits * 255 / 16);
        }
    return coverage;
}

// Left-pointing arrow: a head over the left half, a shaft over the right.
bool insideLeftArrow(double x, double y, int width, int height)
{
    const double mid = height / 2.0;
    const double headEnd = width * 0.55;
    if (x >= headEnd)
        return x <= width - 1.0 && y >= height * 0.34 && y <= height * 0.66;
    const double halfSpan = (x - 1.0) / (headEnd - 1.0) * (mid - 1.0);
    return x >= 1.0 && y >= mid - halfSpan && y <= mid + halfSpan;
}

bool insideSwatch(double x, double y, int width, int height)
{
    const double radius = std::min(width, height) / 6.0;
    const double cx = std::clamp(x, radius, width - radius);
    const double cy = std::clamp(y, radius, height - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool drawShape(int code, const std::string& word, Glyph& glyph, std::string& error)
{
    // SHAPE:WxH+Y
    const size_t colon = word.find(':');
    const size_t times = word.find('x', colon);
    const size_t plus = word.find('+', times);
    if (colon == std::string::npos || times == std::string::npos || plus == std::string::npos ||
        !parseNumber(word.substr(colon + 1, times - colon - 1), glyph.width) ||
        !parseNumber(word.substr(times + 1, plus - times - 1), glyph.height) ||
        !parseNumber(word.substr(plus + 1), glyph.yOffset) || glyph.width < 1 || glyph.height < 1)
    {
        error = "expected SHAPE:WxH+Y, found " + word;
        return false;
    }
    const std::string shape = word.substr(0, colon);
    const int w = glyph.width;
    const int h = glyph.height;
    if (shape == "swatch")
        glyph.coverage =
            sampleShape(w, h, [&](double x, double y) { return insideSwatch(x, y, w, h); });
    else if (shape == "arrowleft")
        glyph.coverage =
            sampleShape(w, h, [&](double x, double y) { return insideLeftArrow(x, y, w, h); });
    else if (shape == "arrowright")
        glyph.coverage =
            sampleShape(w, h, [&](double x, double y) { return insideLeftArrow(w - x, y, w, h); });
    else
    {
        error = "unknown shape " + shape;
        return false;
    }
    glyph.code = code;
    glyph.advance = w;
    return true;
}

bool renderCharacter(FT_Face face, bool mono, int code, unsigned long character, int ascent,
                     Glyph& glyph, std::string& error)
{
    const FT_UInt index = FT_Get_Char_Index(face, character);
    const FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (index == 0 || FT_Load_Glyph(face, index, flags) != 0)
    {
        error = "the face has no character U+" + std::to_string(character);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.code = code;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.xOffset = slot->bitmap_left;
    glyph.yOffset = ascent - slot->bitmap_top;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (glyph.width < 1 || glyph.height < 1)
    {
        error = "character " + std::to_string(code) + " renders empty";
        return false;
    }
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height), 0);
    for (int y = 0; y < glyph.height; ++y)
    {
        const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x)
        {
            // Mono rows hold one bit a pixel, high bit first; grey rows one byte.
            const uint8_t coverage = bitmap.pixel_mode != FT_PIXEL_MODE_MONO ? row[x]
                                     : ((row[x >> 3] >> (7 - (x & 7))) & 1)  ? 255
                                                                             : 0;
            glyph.coverage[static_cast<size_t>(y * glyph.width + x)] = coverage;
        }
    }
    return true;
}

bool parseFontLine(const std::vector<std::string>& words, FontLine& font, std::string& error)
{
    if (words.size() < 7 || words[0] != "font" || !parseNumber(words[3], font.pixels) ||
        font.pixels < 4 || (words[4] != "mono" && words[4] != "light"))
    {
        error = "expected: font PREFIX FACE PIXELS mono|light PALETTE CHARACTER...";
        return false;
    }
    font.prefix = words[1];
    font.face = words[2];
    font.mono = words[4] == "mono";
    font.palette = words[5];
    for (size_t i = 6; i < words.size(); ++i)
    {
        if (words[i].rfind("ascent=", 0) != 0)
            font.characters.push_back(words[i]);
        else if (!parseNumber(words[i].substr(7), font.ascent) || font.ascent < 1)
        {
            error = "bad " + words[i];
            return false;
        }
    }
    return true;
}

class Baker
{
public:
    Baker(std::string faceFolder, std::string outFolder)
        : m_faceFolder(std::move(faceFolder)), m_outFolder(std::move(outFolder))
    {
    }
    ~Baker()
    {
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    bool start(std::string& error)
    {
        std::filesystem::create_directories(m_outFolder + "/glyphs");
        if (FT_Init_FreeType(&m_library) != 0)
        {
            error = "FreeType did not start";
            return false;
        }
        return true;
    }

    bool bake(const FontLine& font, std::string& error)
    {
        FT_Face face = nullptr;
        int ascent = 0;
        int cellHeight = font.pixels;
        if (font.face != "-")
        {
            const std::string path = m_faceFolder + "/" + font.face;
            if (FT_New_Face(m_library, path.c_str(), 0, &face) != 0 ||
                FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.pixels)) != 0)
            {
                if (face)
                    FT_Done_Face(face);
                error = "cannot open the face " + path;
                return false;
            }
            ascent = font.ascent >= 0 ? font.ascent
                                      : static_cast<int>((face->size->metrics.ascender + 63) >> 6);
            cellHeight = ascent + static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        }
        bool ok = true;
        for (const std::string& word : font.characters)
            if (ok)
                ok = bakeWord(font, face, ascent, cellHeight, word, error);
        if (face)
            FT_Done_Face(face);
        return ok;
    }

    bool finish(std::string& error)
    {
        const std::string path = m_outFolder + "/fonts.bank";
        std::ofstream out(path, std::ios::trunc);
        out << m_bankLines;
        out.close();
        if (!out)
        {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }

private:
    bool bakeWord(const FontLine& font, FT_Face face, int ascent, int cellHeight,
                  const std::string& word, std::string& error)
    {
        const size_t dash = word.find('-');
        const size_t equals = word.find('=');
        int first = 0;
        int last = 0;
        if (equals != std::string::npos)
        {
            if (!parseNumber(word.substr(0, equals), first))
            {
                error = "bad character word " + word;
                return false;
            }
            last = first;
        }
        else if (dash == std::string::npos || !parseNumber(word.substr(0, dash), first) ||
                 !parseNumber(word.substr(dash + 1), last))
        {
            error = "bad character word " + word;
            return false;
        }
        if (first < 0 || last > 255 || first > last)
        {
            error = "character codes run 0..255: " + word;
            return false;
        }
        for (int code = first; code <= last; ++code)
        {
            if (code == ' ')
                continue; // the blank advances by the font's space width, never drawn
            Glyph glyph;
            const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
            int unicode = code;
            bool ok = false;
            if (value.rfind("U+", 0) == 0)
            {
                if (!parseNumber(value.substr(2), unicode, 16))
                {
                    error = "bad character " + value;
                    return false;
                }
            }
            if (!value.empty() && value.rfind("U+", 0) != 0)
                ok = drawShape(code, value, glyph, error);
            else if (face == nullptr)
                error = "a font without a face draws shapes only: " + word;
            else
                ok = renderCharacter(face, font.mono, code, static_cast<unsigned long>(unicode),
                                     ascent, glyph, error);
            if (!ok || !writeGlyph(font, cellHeight, glyph, error))
            {
                error = font.prefix + std::to_string(code) + ": " + error;
                return false;
            }
        }
        return true;
    }

    bool writeGlyph(const FontLine& font, int cellHeight, const Glyph& glyph, std::string& error)
    {
        const std::string name = font.prefix + std::to_string(glyph.code);
        const std::string file = "glyphs/" + name + ".png";
        if (!writeGreyPng(m_outFolder + "/" + file, glyph.width, glyph.height,
                          glyph.coverage.data(), error))
            return false;
        std::ostringstream line;
        line << "image " << name << " " << file << " bpp=8 palette=" << font.palette
             << " x=" << glyph.xOffset << " y=" << glyph.yOffset << " ow=" << glyph.advance
             << " oh=" << cellHeight << "\n";
        m_bankLines += line.str();
        return true;
    }

    std::string m_faceFolder;
    std::string m_outFolder;
    FT_Library m_library = nullptr;
    std::string m_bankLines = "# Baked by fontbaker from the font list; do not edit.\n";
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: fontbaker FONTS.list FACEFOLDER OUTFOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "fontbaker: cannot read %s\n", argv[1]);
        return 1;
    }
    Baker baker(argv[2], argv[3]);
    std::string error;
    if (!baker.start(error))
    {
        std::fprintf(stderr, "fontbaker: %s\n", error.c_str());
        return 1;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::vector<std::string> list;
        for (std::string word; words >> word;)
            list.push_back(word);
        if (list.empty())
            continue;
        FontLine font;
        if (!parseFontLine(list, font, error) || !baker.bake(font, error))
        {
            std::fprintf(stderr, "fontbaker: %s:%d: %s\n", argv[1], number, error.c_str());
            return 1;
        }
    }
    if (!baker.finish(error))
    {
        std::fprintf(stderr, "fontbaker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
