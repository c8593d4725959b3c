/*
 * Packs small bank sources held in the tests, reads the result back through bankreader and
 * compares it with values written out by hand. The fixture's helpers put PNG and text inputs into
 * the test's folder; pack() then parses a source and writes test.bbk there, with the pixels in the
 * file that the source's datafile word names. Inputs must therefore be in place before pack()
 * runs. Tests of refused sources look for a fragment of the message in the error string instead.
 */
#include "tests/tools/bankreader.h"
#include "tests/tools/tempfolder.h"
#include "tools/bankpacker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <png.h>

namespace {

// Each test packs in a folder of its own.
class BankPackerTest : public TempFolderTest
{
protected:
    // The pixels are rows laid end to end: a stride of zero makes libpng take the smallest row for
    // the format, so the vector must hold width x height x channels bytes. ASSERT_TRUE needs a
    // function that returns void.
    void writePng(const std::string& name, int width, int height, png_uint_32 format,
                  const std::vector<uint8_t>& pixels)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = format;
        ASSERT_TRUE(
            png_image_write_to_file(&image, path(name).c_str(), 0, pixels.data(), 0, nullptr))
            << image.message;
    }

    void writeText(const std::string& name, const std::string& text)
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // Writing starts only when parsing succeeded, so error comes from the step that failed. The
    // source goes in as text; test.bank is not written here, and its path is the name that faults
    // are reported under.
    bool pack(const std::string& source, std::string& error)
    {
        Bank bank;
        return parseBankSource(source, path("test.bank"), {}, bank, error) &&
               writeBank(bank, path("test.bbk"), error);
    }
};

// 3x2 RGBA: odd width, so every 8-bit row carries padding.
const std::vector<uint8_t> kRgba = {
    255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 1,
};

} // namespace

TEST_F(BankPackerTest, WritesWhatTheGameReads)
{
    writePng("cursor.png", 3, 2, PNG_FORMAT_RGBA, kRgba);
    writePng("opaque.png", 2, 1, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6});
    writePng("glyph.png", 5, 3, PNG_FORMAT_GRAY,
             {0, 64, 128, 192, 255, 1, 2, 3, 4, 5, 9, 8, 7, 6, 5});
    // The ramp line yields two colours, its end points black and red, and the bare line adds
    // green, so this palette holds three.
    writeText("ramp.pal", "# two ramps\nramp 2 0 0 0 255 0 0\n0 255 0\n");
    ASSERT_NO_FATAL_FAILURE();

    std::string error;
    // Palettes are numbered in the order they are declared, ramps 0 and grey 1, and a picture
    // without one gets -1. Only treb11_65 sets an original size, through ow and oh; the others
    // fall back to their width and height.
    ASSERT_TRUE(pack("datafile test.dat\n"
                     "palette ramps ramp.pal\n"
                     "palette grey ramp 0 0 0 255 255 255\n"
                     "image cursor cursor.png bpp=32 x=-10 y=7\n"
                     "image opaque opaque.png bpp=24\n"
                     "image treb11_65 glyph.png bpp=8 palette=grey x=1 y=2 ow=8 oh=13\n"
                     "image grid indexgrid w=3 h=2 bpp=8 palette=ramps  # comment\n"
                     "image mask_grid indexgrid w=3 h=2 bpp=8\n",
                     error))
        << error;

    const bankreader::Bank bank = bankreader::readBank(path("test.bbk"));
    ASSERT_EQ(bank.fault, "");
    EXPECT_EQ(bank.dataFile, "test.dat");
    EXPECT_EQ(bankreader::readAll(path("test.bbk")).find("IMAGE"), std::string::npos)
        << "the description is stored scrambled";
    ASSERT_EQ(bank.pictures.size(), 5u);

    // A row's pitch is its byte count rounded up to a multiple of four: cursor takes 3 x 4 = 12,
    // opaque 2 x 3 = 6 and so 8, the glyph 5 and so 8. The colour masks are 0xFF0000, 0xFF00 and
    // 0xFF, and the alpha mask 0xFF000000 is -16777216 as a signed 32-bit number.
    const struct
    {
        const char* name;
        long width, height, pitch, ow, oh, x, y, palette, bpp, red, green, blue, alpha;
    } expect[] = {
        {"cursor", 3, 2, 12, 3, 2, -10, 7, -1, 32, 16711680, 65280, 255, -16777216},
        {"opaque", 2, 1, 8, 2, 1, 0, 0, -1, 24, 16711680, 65280, 255, 0},
        {"treb11_65", 5, 3, 8, 8, 13, 1, 2, 1, 8, 0, 0, 0, 0},
        {"grid", 3, 2, 4, 3, 2, 0, 0, 0, 8, 0, 0, 0, 0},
        {"mask_grid", 3, 2, 4, 3, 2, 0, 0, -1, 8, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(expect); ++i)
    {
        const auto& e = expect[i];
        const bankreader::Picture& p = bank.pictures[i];
        EXPECT_EQ(p.name(), e.name);
        // Both arrays must list the fields in the same order, since they are compared by index and
        // a failure gives only the position: field 2 is the pitch.
        const long got[] = {
            p.number("width"),         p.number("height"),         p.number("pitch"),
            p.number("originalWidth"), p.number("originalHeight"), p.number("xOffset"),
            p.number("yOffset"),       p.number("paletteNumber"),  p.number("bpp"),
            p.number("redMask"),       p.number("greenMask"),      p.number("blueMask"),
            p.number("alphaMask")};
        const long want[] = {e.width,   e.height, e.pitch, e.ow,    e.oh,   e.x,    e.y,
                             e.palette, e.bpp,    e.red,   e.green, e.blue, e.alpha};
        for (size_t k = 0; k < std::size(got); ++k)
            EXPECT_EQ(got[k], want[k]) << e.name << " field " << k;
    }

    // 32-bit pixels as bytes B, G, R, A; 24-bit as B, G, R and zero padding to the pitch.
    const std::vector<uint8_t> cursor = {0,  0,  255, 255, 0,  255, 0,  128, 255, 0,  0,  0,
                                         30, 20, 10,  255, 60, 50,  40, 255, 90,  80, 70, 1};
    EXPECT_EQ(bank.pictures[0].data, cursor);
    EXPECT_EQ(bank.pictures[1].data, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 0, 0}));
    EXPECT_EQ(bank.pictures[2].data,
              (std::vector<uint8_t>{0, 64, 128, 192, 255, 0, 0, 0, 1, 2, 3, 4,
                                    5, 0,  0,   0,   9,   8, 7, 6, 5, 0, 0, 0}));
    // An indexgrid's pixels count up row by row, so 3x2 gives 0 1 2 and 3 4 5, each row with one
    // byte of padding.
    EXPECT_EQ(bank.pictures[3].data, (std::vector<uint8_t>{0, 1, 2, 0, 3, 4, 5, 0}));

    ASSERT_EQ(bank.palettes.size(), 2u);
    EXPECT_EQ(bank.palettes[0],
              (std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
    // A ramp given in the palette line itself spans 256 entries, unlike the counted ramp in
    // ramp.pal, so from black to white entry 128 is grey 128.
    ASSERT_EQ(bank.palettes[1].size(), 256u);
    EXPECT_EQ(bank.palettes[1][0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(bank.palettes[1][128], (std::array<int, 3>{128, 128, 128}));
    EXPECT_EQ(bank.palettes[1][255], (std::array<int, 3>{255, 255, 255}));
}

// A drawing renderer writes RGBA: an opaque picture in greys alone packs as the grey bytes.
TEST_F(BankPackerTest, AnOpaqueGreyColourPictureIsAnEightBitPicture)
{
    writePng("greys.png", 3, 1, PNG_FORMAT_RGBA,
             {0, 0, 0, 255, 90, 90, 90, 255, 255, 255, 255, 255});
    // Both pixels are grey, but the second has alpha 128, so this one must be refused as an 8-bit
    // picture.
    writePng("seethrough.png", 2, 1, PNG_FORMAT_RGBA, {9, 9, 9, 255, 9, 9, 9, 128});
    ASSERT_NO_FATAL_FAILURE();
    std::string error;
    ASSERT_TRUE(pack("datafile test.dat\npalette p ramp 0 0 0 255 255 255\n"
                     "image g greys.png bpp=8 palette=p\n",
                     error))
        << error;
    const bankreader::Bank bank = bankreader::readBank(path("test.bbk"));
    ASSERT_EQ(bank.fault, "");
    const bankreader::Picture* picture = bank.find("g");
    ASSERT_NE(picture, nullptr);
    ASSERT_GE(picture->data.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(picture->data.begin(), picture->data.begin() + 3),
              (std::vector<uint8_t>{0, 90, 255}));
    EXPECT_FALSE(pack("datafile test.dat\npalette p ramp 0 0 0 255 255 255\n"
                      "image s seethrough.png bpp=8 palette=p\n",
                      error));
    EXPECT_NE(error.find("grey or palette PNG"), std::string::npos) << error;
}

TEST_F(BankPackerTest, RefusesFaultySources)
{
    writePng("translucent.png", 3, 2, PNG_FORMAT_RGBA, kRgba);
    writePng("colour.png", 3, 2, PNG_FORMAT_RGBA, kRgba);
    writeText("short.pal", "0 0 0\n1 2\n");
    // 200 + 57 = 257 colours, one more than a palette takes, and it is the second line that passes
    // the limit.
    writeText("long.pal", "ramp 200 0 0 0 9 9 9\nramp 57 0 0 0 9 9 9\n");
    ASSERT_NO_FATAL_FAILURE();
    const std::string head = "datafile test.dat\npalette p ramp 0 0 0 255 255 255\n";
    // The tail of a picture line, from the space after the name to the line break, so a name goes
    // directly before it. The wide=3 case cuts the line break off to keep its extra key on the
    // same line.
    const std::string grid = " indexgrid w=2 h=2 bpp=8 palette=p\n";
    // Several cases sit just past a limit: a name of 50 letters against 49, a colour of 256
    // against 255, a character code of 256. Code 065 is refused although 65 packs in the test
    // above, so a code has one spelling.
    const struct
    {
        std::string source;
        const char* fault;
    } cases[] = {
        {"palette p ramp 0 0 0 1 1 1\nimage a" + grid, "names no datafile"},
        {"datafile ../up.dat\npalette p ramp 0 0 0 1 1 1\nimage a" + grid, "plain file name"},
        {head + "image " + std::string(50, 'n') + grid, "longer than 49"},
        {head + "image a\"b" + grid, "cannot carry"},
        {head + "image autoMaskImage-a" + grid, "reserved"},
        {head + "image mask_" + grid, "only the mask prefix"},
        {head + "image treb11_256" + grid, "character code 0..255"},
        {head + "image treb11_065" + grid, "character code 0..255"},
        {head + "image icon_x" + grid, "character code 0..255"},
        {head + "image treb11_65 colour.png bpp=32\n", "glyph but not 8-bit"},
        {head + "image a" + grid + "image a" + grid, "a second picture named a"},
        {head + "image a indexgrid w=0 h=2 bpp=8 palette=p\n", "w= and h="},
        {head + "image a indexgrid w=5000 h=2 bpp=8 palette=p\n", "w= and h="},
        {head + "image a indexgrid w=2 h=2 bpp=16 palette=p\n", "bpp must be"},
        {head + "image a indexgrid w=2 h=2 bpp=8\n", "needs a palette"},
        {head + "image a indexgrid w=2 h=2 bpp=8 palette=q\n", "no palette named q"},
        {head + "image a translucent.png bpp=24\n", "transparent pixels"},
        {head + "image a colour.png bpp=8 palette=p\n", "grey or palette PNG"},
        {head + "image a colour.png bpp=32 palette=p\n", "only 8-bit"},
        {head + "image a missing.png bpp=32\n", "cannot find missing.png"},
        {head + "image a" + grid + "image mask_b" + grid, "has no picture b"},
        {head + "image a" + grid + "image mask_a indexgrid w=3 h=2 bpp=8\n", "not the size"},
        {head + "image a colour.png bpp=32\nimage mask_a colour.png bpp=32\n", "must be 8-bit"},
        {head + "image a" + grid.substr(0, grid.size() - 1) + " wide=3\n", "unknown key wide"},
        {head + "image a indexgrid w=two h=2 bpp=8 palette=p\n", "not a number"},
        {head + "palette p ramp 0 0 0 9 9 9\n", "a second palette named p"},
        {head + "palette q ramp 0 0 0 256 0 0\n", "0..255"},
        {head + "palette q short.pal\n", "short.pal:2: expected three numbers"},
        {head + "palette q long.pal\n", "long.pal:2: more than 256 colours"},
        {head + "sprite a" + grid, "unknown word sprite"},
        {head + "include nowhere.bank\n", "cannot find nowhere.bank"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(pack(c.source, error)) << c.source;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.source << "\ngave: " << error;
        // A refusal must leave neither output behind. The cases share one folder, so a file left
        // by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(path("test.bbk"))) << c.source;
        EXPECT_FALSE(std::filesystem::exists(path("test.dat"))) << c.source;
    }
}

TEST_F(BankPackerTest, FaultsNameTheirLineAlsoInIncludedSources)
{
    writeText("fonts.bank", "# baked\nimage treb11_300 indexgrid w=1 h=1 bpp=8 palette=p\n");
    std::string error;
    EXPECT_FALSE(
        pack("datafile test.dat\npalette p ramp 0 0 0 255 255 255\ninclude fonts.bank\n", error));
    EXPECT_NE(error.find(path("fonts.bank") + ":2:"), std::string::npos) << error;

    EXPECT_FALSE(pack("datafile test.dat\n\nimage a indexgrid w=1 h=1 bpp=9\n", error));
    EXPECT_NE(error.find(path("test.bank") + ":3:"), std::string::npos) << error;
}

namespace {

// The extra text goes between the palette and the pictures, so a family is declared ahead of its
// members; it must bring its own line break. Each picture is a single index pixel, as only names
// and order matter here.
std::string familySource(const std::vector<std::string>& names, const std::string& extra = "")
{
    std::string source = "datafile test.dat\npalette p ramp 0 0 0 255 255 255\n" + extra;
    for (const std::string& name : names)
        source += "image " + name + " indexgrid w=1 h=1 bpp=8 palette=p\n";
    return source;
}

// Numbers run from first to first + count - 1, filled with zeros to four digits: stem rock, first
// 2 and count 3 give rock0002, rock0003 and rock0004.
std::vector<std::string> members(const std::string& stem, int first, int count)
{
    std::vector<std::string> names;
    for (int i = first; i < first + count; ++i)
    {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", i);
        names.push_back(stem + number);
    }
    return names;
}

} // namespace

// The graytank sources declare no family and are still held to 72 members in a row, while the rock
// families come from their family line.
TEST_F(BankPackerTest, FamiliesStayConsecutiveAndInOrder)
{
    std::vector<std::string> tanks = members("graytank", 1, 72);
    tanks.insert(tanks.begin(), "before");
    tanks.push_back("mask_before");
    std::string error;
    EXPECT_TRUE(pack(familySource(tanks), error)) << error;

    // Each member is expected right after the one before it. The case of rock01 and rock03 shows
    // that numbers keep the width used in the first name: rock02 is expected, not rock0002.
    const struct
    {
        std::vector<std::string> names;
        std::string declared;
        const char* fault;
    } cases[] = {
        {members("graytank", 1, 71), "", "found the end of the bank"},
        {[]
         {
             auto names = members("graytank", 1, 72);
             // Indexes 3 and 4 are members 0004 and 0005, so 0005 now stands where 0004 is due.
             std::swap(names[3], names[4]);
             return names;
         }(),
         "", "expected graytank0004"},
        {[]
         {
             auto names = members("graytank", 1, 72);
             names.insert(names.begin() + 10, "intruder");
             return names;
         }(),
         "", "found intruder"},
        {[]
         {
             auto names = members("graytank", 1, 72);
             names.push_back("graytank0073");
             return names;
         }(),
         "", "outside its family"},
        {members("rock", 1, 3), "family rock0001 4\n", "found the end of the bank"},
        {members("rock", 2, 3), "family rock0001 3\n", "has no first picture"},
        {{"rock01", "rock03"}, "family rock01 2\n", "expected rock02"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(pack(familySource(c.names, c.declared), error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.fault << "\ngave: " << error;
    }
    EXPECT_TRUE(pack(familySource(members("rock", 1, 4), "family rock0001 4\n"), error)) << error;
}
