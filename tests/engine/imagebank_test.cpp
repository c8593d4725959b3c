/*
 * Checks ImageBank from end to end: small banks are built in memory, packed or written as
 * description text plus data file, loaded in raw or converted mode, and the resulting pictures,
 * palettes, masks and log lines are compared with what was stored. Raw mode is expected to keep
 * the stored bytes, while converted mode is compared with colours packed afresh from the source
 * picture. The helpers at the top build the sources and read pixels back; the fixture supplies a
 * scratch folder, the log and a bank. Later tests feed in malformed descriptions, extreme numbers,
 * oversized data and FIFOs, and expect a refusal or the loss of the affected picture. Tests that
 * could hang or measure memory do their loading in a child process.
 */
#include "engine/imagebank.h"
#include "engine/spanlist.h"
#include "platform/mathutil.h"

#include "tests/engine/bankfiles.h"
#include "tests/engine/pixeltest.h"
#include "tests/support/child_process.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

// The two targets differ in depth and in bits per channel: 8-8-8 in 32 bits, and 5-6-5 in 16 bits.
// Tests that use both would therefore notice pixels left over from the other format.
const PixelFormat kFormat32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF);
const PixelFormat kFormat16 = makeFormat(16, 0xF800, 0x7E0, 0x1F);

// Reads bytes one by one, lowest first, so no alignment is needed and the host's byte order
// doesn't matter. The result is the packed value, comparable with packRGB. With 16 bits and a
// pitch of 8, pixel (2, 1) starts at byte 1 * 8 + 2 * 2 = 12.
uint32_t pixelAt(const Image& image, int x, int y)
{
    const uint8_t* at = image.pixels + y * image.pitch + x * (image.format.bitsPerPixel / 8);
    switch (image.format.bitsPerPixel)
    {
    case 8:
        return at[0];
    case 16:
        return uint32_t(at[0] | at[1] << 8);
    case 24:
        return uint32_t(at[0] | at[1] << 8 | at[2] << 16);
    default:
        // The top byte is cast before the shift because it would otherwise be promoted to a signed
        // int, where a value of 128 or more shifted by 24 doesn't fit.
        return uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24);
    }
}

// The colour a stored 32-bit picture pixel (bytes blue, green, red, alpha) packs to.
uint32_t expectedFrom32(const BankPicture& picture, const PixelFormat& target, int x, int y)
{
    // Steps by the stored pitch, not by width * 4, since rows may be padded. Alpha at offset 3 is
    // left out: it is compared with the automatic mask instead.
    const uint8_t* at = picture.data.data() + y * picture.pitch + x * 4;
    return packRGB(target, at[2], at[1], at[0]);
}

// Two 8-bit pictures, a named mask, a 32-bit picture with alpha and a 24-bit one.
Bank mixedBank()
{
    // The order of the pictures matters: tests index source.pictures directly, with 0 for glyph, 1
    // for ship and 2 for tank. Append new pictures at the end, or those tests compare against the
    // wrong source.
    Bank bank;
    bank.dataFile = "mixed.dat";
    bank.palettes.push_back(rampPalette("white", 255, 255, 255));
    bank.palettes.push_back(rampPalette("red", 255, 0, 0));
    bank.pictures.push_back(bankPicture("glyph", 8, 5, 3, 0));
    bank.pictures.push_back(bankPicture("ship", 8, 6, 4, 1, 0, 7));
    BankPicture tank = bankPicture("tank", 32, 3, 2, -1, 10, 17);
    // Byte 3 is the alpha of pixel (0, 0). The reformat test relies on it when it expects the
    // automatic mask to be 0 there.
    tank.data[3] = 0; // the first pixel fully transparent
    bank.pictures.push_back(tank);
    bank.pictures.push_back(bankPicture("sky", 24, 3, 2, -1));
    BankPicture mask = bankPicture("mask_ship", 8, 6, 4, -1, 0, 0);
    // Gives the mask a first byte that can be recognised: the converted load must hand back 255
    // here, which shows that the mask's bytes did not go through a palette.
    mask.data[0] = 255;
    bank.pictures.push_back(mask);
    return bank;
}

// Pitch and data size are taken as given and not worked out from the width and depth, so a caller
// can describe a picture whose numbers contradict each other. The original size simply repeats the
// width and height.
std::string imageTag(const std::string& name, int bpp, int width, int height, int pitch,
                     int dataSize, int paletteNumber)
{
    return "<IMAGE name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" pitch=\"" + std::to_string(pitch) + "\" originalWidth=\"" +
           std::to_string(width) + "\" originalHeight=\"" + std::to_string(height) +
           "\" dataSize=\"" + std::to_string(dataSize) + "\" paletteNumber=\"" +
           std::to_string(paletteNumber) + "\" bpp=\"" + std::to_string(bpp) + "\"/>\n";
}

// The named picture of a loaded bank; a missing one fails the test instead of crashing it.
Image& picture(const ImageBank& bank, const char* name)
{
    // The reference points at the bank's own record, so it is good only while the bank keeps that
    // picture; loading the bank again calls for a new lookup.
    Image* found = bank.Find(name);
    if (!found)
        throw std::runtime_error(std::string("no picture \"") + name + "\" in the bank");
    return *found;
}

// An IMAGE tag of a 4x1 8-bit picture on palette 0, with some attributes given other values
// (as written, so that numbers past the 32-bit range can be tried).
std::string tagWith(const std::string& name, const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> fields = {
        {"width", "4"},          {"height", "1"},  {"pitch", "4"},   {"originalWidth", "4"},
        {"originalHeight", "1"}, {"xOffset", "0"}, {"yOffset", "0"}, {"dataSize", "4"},
        {"paletteNumber", "0"},  {"bpp", "8"}};
    // A change replaces the default of the same key, and a key without a default is added. As the
    // map is sorted, the attributes come out in alphabetical order, not in the order written
    // above.
    for (const auto& [key, value] : changes)
        fields[key] = value;
    std::string tag = "<IMAGE name=\"" + name + "\"";
    for (const auto& [key, value] : fields)
        tag += " " + key + "=\"" + value + "\"";
    return tag + "/>\n";
}

class ImageBankTest : public BankFilesTest
{
protected:
    std::string log() const { return readFile(folder / "Vardune Plenar/log.txt"); }

    // GoogleTest builds a new fixture for each test, so the bank starts empty. Several tests call
    // Load on it more than once and count on the new content replacing the old.
    ImageBank bank;
};

} // namespace

// A target format is passed although the mode is raw: the pixels must still match the stored
// bytes, and only the palettes are packed for the target.
TEST_F(ImageBankTest, RawLoadKeepsStoredBytesAndConvertsPalettes)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeRaw, &kFormat32), 1);
    EXPECT_EQ(bank.mode, kBankModeRaw);
    ASSERT_EQ(bank.images.size(), source.pictures.size());
    for (const BankPicture& stored : source.pictures)
    {
        // This local hides the helper function picture() until the loop ends, so the loop has to
        // go through Find itself.
        const Image* picture = bank.Find(stored.name.c_str());
        ASSERT_NE(picture, nullptr) << stored.name;
        EXPECT_EQ(picture->borrowedPixels, 1);
        EXPECT_EQ(picture->pitch, stored.pitch);
        EXPECT_EQ(0, memcmp(picture->pixels, stored.data.data(), stored.data.size()))
            << stored.name;
    }
    const Image* glyph = &picture(bank, "glyph");
    ASSERT_FALSE(bank.palettes.empty());
    EXPECT_EQ(glyph->sourcePalette, bank.palettes[0]);
    ASSERT_NE(glyph->defaultPalette, nullptr);
    EXPECT_EQ(glyph->activePalette, glyph->defaultPalette);
    EXPECT_EQ(glyph->defaultPalette->convertedPixels[255], packRGB(kFormat32, 255, 255, 255));
    // Glyph uses palette 0 and ship palette 1. Entry 255 is the brightest of each ramp, so white
    // against red shows that every picture got its own palette.
    EXPECT_EQ(picture(bank, "ship").defaultPalette->convertedPixels[255],
              packRGB(kFormat32, 255, 0, 0));
    // An 8-bit picture is its own mask, unless a named mask wins.
    EXPECT_EQ(glyph->mask, glyph);
    EXPECT_EQ(picture(bank, "ship").mask, bank.Find("mask_ship"));
    EXPECT_EQ(picture(bank, "ship").defaultMask, bank.Find("mask_ship"));
    // Tank has an alpha channel, yet in raw mode no mask is drawn out of it; the converted load
    // below does build one.
    EXPECT_EQ(picture(bank, "tank").hasMask, 0);
    EXPECT_EQ(picture(bank, "tank").autoMask, nullptr);
}

// The same bank goes to 16 bits. Colours are checked against the stored picture, and masks against
// the stored alpha or palette index.
TEST_F(ImageBankTest, ConvertedLoadBuildsAutomaticMasks)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat16), 1);
    EXPECT_EQ(bank.mode, kBankModeConverted);

    const Image* tank = bank.Find("tank");
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->format.bitsPerPixel, 16);
    // Three pixels of 2 bytes take 6 bytes, and the row is padded to 8. Reading the second row at
    // byte 6 would give wrong pixels.
    EXPECT_EQ(tank->pitch, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*tank, x, y), expectedFrom32(source.pictures[2], kFormat16, x, y));
    ASSERT_NE(tank->autoMask, nullptr);
    EXPECT_STREQ(tank->autoMask->name, "autoMaskImage-tank");
    EXPECT_EQ(tank->mask, tank->autoMask);
    EXPECT_EQ(tank->autoMask->format.bitsPerPixel, 8);
    // Mask values must equal the alpha bytes themselves, found at x * 4 + 3 in the stored row;
    // they are not reduced to 0 or 255 as they are for an 8-bit picture.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*tank->autoMask, x, y),
                      source.pictures[2].data[size_t(y * source.pictures[2].pitch + x * 4 + 3)]);

    // An 8-bit picture converts through its palette; its mask marks every non-zero byte.
    const Image* glyph = bank.Find("glyph");
    ASSERT_NE(glyph, nullptr);
    const BankPicture& storedGlyph = source.pictures[0];
    // The literal 4, 4, 4 follows from the byte that bankPicture puts at x = 1 and from the white
    // ramp of rampPalette. Changing either helper changes this number.
    EXPECT_EQ(pixelAt(*glyph, 1, 0), packRGB(kFormat16, 4, 4, 4));
    ASSERT_NE(glyph->autoMask, nullptr);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(pixelAt(*glyph->autoMask, x, 0), storedGlyph.data[size_t(x)] ? 255u : 0u);

    // A 24-bit picture has no alpha byte and no index to derive a mask from, so it stays without
    // one.
    EXPECT_EQ(picture(bank, "sky").autoMask, nullptr);
    EXPECT_EQ(picture(bank, "sky").hasMask, 0);
    // The named mask keeps its bytes and wins over the automatic mask.
    const Image* mask = bank.Find("mask_ship");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->format.bitsPerPixel, 8);
    EXPECT_EQ(pixelAt(*mask, 0, 0), 255u);
    EXPECT_EQ(picture(bank, "ship").mask, mask);
}

// Both files are compressed, but Load still gets the plain name, and the description still names
// mixed.dat. Either mode must read the same content as from plain files.
TEST_F(ImageBankTest, GzipFilesAreFoundUnderTheirPlainNames)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    gzipFile("mixed.bbk");
    gzipFile("mixed.dat");
    // Raw mode accepts a null target format, as nothing but the palettes would be converted.
    // Converted mode refuses it, as the name rules test shows.
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeRaw, nullptr), 1);
    const Image* ship = bank.Find("ship");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(0,
              memcmp(ship->pixels, source.pictures[1].data.data(), source.pictures[1].data.size()));
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    EXPECT_EQ(pixelAt(picture(bank, "tank"), 2, 1),
              expectedFrom32(source.pictures[2], kFormat32, 2, 1));
}

TEST_F(ImageBankTest, ReformatConvertsAgainAndKeepsTheRecords)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    // These pointers are taken once and used after each Reformat. The records have to stay at
    // their addresses, because callers hold such pointers, while the pixels and masks behind them
    // may be replaced.
    Image* tank = &picture(bank, "tank");
    Image* ship = &picture(bank, "ship");
    // The bank begins at 32 bits, goes to 16 and returns to 32. The expected colours come from the
    // stored picture both times, so any bits dropped by the 16-bit step must not carry over into
    // the last one.
    for (const PixelFormat* target : {&kFormat16, &kFormat32})
    {
        ASSERT_EQ(bank.Reformat(*target), 1);
        EXPECT_EQ(bank.Find("tank"), tank);
        EXPECT_EQ(tank->format.bitsPerPixel, target->bitsPerPixel);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixelAt(*tank, x, y), expectedFrom32(source.pictures[2], *target, x, y));
        ASSERT_NE(tank->autoMask, nullptr);
        EXPECT_EQ(pixelAt(*tank->autoMask, 0, 0), 0u);
        EXPECT_EQ(ship->mask, bank.Find("mask_ship"));
    }

    ImageBank raw;
    ASSERT_EQ(raw.Load(path("mixed.bbk").c_str(), kBankModeRaw, &kFormat32), 1);
    // In a raw bank Reformat leaves the pixel pointer as it is and only packs the palettes again.
    // The 16-bit entries are then read from convertedPixels16 and not from convertedPixels.
    const uint8_t* rawPixels = picture(raw, "glyph").pixels;
    ASSERT_EQ(raw.Reformat(kFormat16), 1);
    EXPECT_EQ(picture(raw, "glyph").pixels, rawPixels);
    ASSERT_EQ(raw.paletteBlocks.size(), 2u);
    ASSERT_NE(raw.paletteBlocks[1], nullptr);
    EXPECT_EQ(raw.paletteBlocks[1]->convertedPixels16[255], packRGB(kFormat16, 255, 0, 0));
}

// Only ReadDescription is called and no art.dat is ever written, so working out the path does not
// depend on the data file being there.
TEST_F(ImageBankTest, DataPathSitsBesideTheDescription)
{
    std::filesystem::create_directories(folder / "data");
    writeDescription("data/art.bbk", "<BANK datafile=\"art.dat\">");
    // The path mixes both separators, and the last one is a backslash. The folder part must be cut
    // there and kept as written: cutting at the last forward slash would lose the data folder.
    const std::string windowsStyle = folder.string() + "/data\\art.bbk";
    ASSERT_EQ(bank.ReadDescription(windowsStyle.c_str()), 1);
    EXPECT_EQ(std::string(bank.dataPath), folder.string() + "/data\\art.dat");

    writeDescription("art.bbk", "<BANK datafile=\"art.dat\">");
    // The working directory belongs to the whole process, so it is put back before the test goes
    // on. The check in between is an EXPECT, since a failing ASSERT would return before the
    // restore.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    EXPECT_EQ(bank.ReadDescription("art.bbk"), 1);
    std::filesystem::current_path(before);
    EXPECT_STREQ(bank.dataPath, "art.dat");
}

// The game's own names and the data file's name are matched to the files in either case.
TEST_F(ImageBankTest, BankFilesAreFoundWhateverTheirCase)
{
    Bank source;
    source.dataFile = "Art.DAT";
    source.palettes.push_back(rampPalette("white", 255, 255, 255));
    source.pictures.push_back(bankPicture("dot", 8, 2, 2, 0));
    std::filesystem::create_directories(folder / "Data");
    packBank(source, "Data/Art.bbk");
    // After the rename the description says Art.DAT while the disk holds art.dat, so the data file
    // too can only be found by ignoring case.
    std::filesystem::rename(folder / "Data/Art.DAT", folder / "Data/art.dat");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The result is kept and asserted after the working directory is restored, because a failing
    // ASSERT leaves the test at once.
    const int loaded = bank.Load("data\\ART.BBK", kBankModeRaw, &kFormat32);
    std::filesystem::current_path(before);
    ASSERT_EQ(loaded, 1);
    // The path is made from the folder as the caller wrote it and the name as the description
    // wrote it, not from the spelling found on disk.
    EXPECT_STREQ(bank.dataPath, "data\\Art.DAT");
    ASSERT_NE(bank.Find("dot"), nullptr);
    EXPECT_EQ(picture(bank, "dot").pixels[0], 1);
}

TEST_F(ImageBankTest, DataFileStaysInsideTheGameFolder)
{
    // A relative path below the bank's folder is accepted with either separator. A leading
    // separator, a climb by .. and an empty name are refused. The path sub/../../art.dat goes down
    // one level and up two, so looking at the first component alone would not catch it.
    const struct
    {
        const char* dataFile;
        int expect;
    } cases[] = {
        {"sub\\art.dat", 1}, {"/art.dat", 0},          {"\\art.dat", 0},
        {"..\\art.dat", 0},  {"sub/../../art.dat", 0}, {"", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataFile);
        writeDescription("art.bbk", std::string("<BANK datafile=\"") + c.dataFile + "\">");
        EXPECT_EQ(bank.ReadDescription(path("art.bbk").c_str()), c.expect);
    }

    // A data file that exists outside the bank's folder is still refused.
    Bank source;
    source.dataFile = "out.dat";
    source.palettes.push_back(rampPalette("white", 255, 255, 255));
    source.pictures.push_back(bankPicture("dot", 8, 2, 2, 0));
    packBank(source, "out.bbk");
    std::filesystem::create_directories(folder / "sub");
    std::vector<uint8_t> text;
    {
        std::ifstream in(path("out.bbk"), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The packed description has to be turned back to plain text before its data file name can be
    // edited; writeDescription then writes the changed text as a bank in sub. The 7 below is the
    // length of out.dat.
    descrambleFile(text.data(), int32_t(text.size()));
    std::string plain(text.begin(), text.end());
    plain.replace(plain.find("out.dat"), 7, "..\\out.dat");
    writeDescription("sub/in.bbk", plain);
    // Seen from sub, ..\out.dat leads to the real out.dat packed above. The load therefore fails
    // because of the path, not because there is nothing to open.
    EXPECT_EQ(bank.Load(path("sub/in.bbk").c_str(), kBankModeRaw, &kFormat32), 0);
    EXPECT_EQ(bank.Find("dot"), nullptr);
}

// Covers a repeated name, a mask prefix with nothing after it, lookups that find nothing, and the
// layout of a parsed palette.
TEST_F(ImageBankTest, DescriptionRulesByName)
{
    writeDescription("names.bbk",
                     "<BANK datafile=\"names.dat\"><LIST>" + imageTag("twin", 8, 1, 1, 4, 4, 0) +
                         imageTag("mask_", 8, 1, 1, 4, 4, 0) + imageTag("twin", 8, 1, 1, 4, 4, 0) +
                         "</LIST><PALETTELIST><PALETTE colorsUsed=\"2\">255 0 0 0 "
                         "255 0</PALETTE></PALETTELIST>");
    writeFile("names.dat", std::vector<uint8_t>(12, 7));
    ASSERT_EQ(bank.Load(path("names.bbk").c_str(), kBankModeRaw, nullptr), 1);
    ASSERT_EQ(bank.images.size(), 3u);
    // Of two pictures with one name the later wins the lookup, though both records stay in images.
    EXPECT_EQ(bank.Find("twin"), bank.images[2]);
    EXPECT_EQ(picture(bank, "mask_").namedMask, 0);
    EXPECT_EQ(bank.Find(nullptr), nullptr);
    EXPECT_EQ(bank.Find("ghost"), nullptr);
    ASSERT_EQ(bank.palettes.size(), 1u);
    const uint8_t* palette = bank.palettes[0];
    // The text lists three numbers per colour, but entries are stored in four bytes with a zero
    // fourth: 255 0 0 and 0 255 0 become 255 0 0 0 and 0 255 0 0.
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + 8),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 0}));
    EXPECT_EQ(picture(bank, "twin").sourcePalette, palette);

    EXPECT_EQ(bank.Load(path("names.bbk").c_str(), kBankModeConverted, nullptr), 0);
}

// The picture asks for palette 0 while there is no list at all. A raw load accepts that and leaves
// both palette pointers null, so users of a raw picture have to check them.
TEST_F(ImageBankTest, BankWithoutPaletteListLoads)
{
    writeDescription("plain.bbk", "<BANK datafile=\"plain.dat\"><LIST>" +
                                      imageTag("dot", 8, 2, 1, 4, 4, 0) + "</LIST>");
    writeFile("plain.dat", {9, 9, 0, 0});
    ASSERT_EQ(bank.Load(path("plain.bbk").c_str(), kBankModeRaw, &kFormat32), 1);
    EXPECT_EQ(picture(bank, "dot").sourcePalette, nullptr);
    EXPECT_EQ(picture(bank, "dot").defaultPalette, nullptr);
}

TEST_F(ImageBankTest, ScreenPaletteComesFromTheArtBank)
{
    // The fill value is a marker: when no picture is there to take a palette from,
    // loadScreenPalette must return 0 and leave these bytes alone. artBank is shared by the whole
    // process, so it is emptied before the test and again at its end.
    memset(currentPalette, 0x55, sizeof currentPalette);
    artBank.FreeAll();
    EXPECT_EQ(loadScreenPalette(), 0);
    EXPECT_EQ(currentPalette[0], 0x55);

    Bank source;
    source.dataFile = "art.dat";
    source.palettes.push_back(rampPalette("blue", 0, 0, 200));
    source.pictures.push_back(bankPicture("palette", 8, 16, 16, 0));
    packBank(source, "art.bbk");
    ASSERT_EQ(artBank.Load(path("art.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    EXPECT_EQ(loadScreenPalette(), 1);
    // Entries are 4 bytes, so colour 255 starts at byte 1020. Its blue part is the third byte,
    // 1022, and holds the ramp's peak of 200.
    EXPECT_EQ(currentPalette[255 * 4 + 2], 200);
    EXPECT_EQ(currentPalette[255 * 4 + 0], 0);
    artBank.FreeAll();
}

// Broken banks: each is refused or loses the broken part, never more, with no overrun.
TEST_F(ImageBankTest, BrokenBanksAreRefusedSafely)
{
    const std::string head = "<BANK datafile=\"bad.dat\"><LIST>";
    // The control picture is 24-bit, so it needs no palette and can be found even in banks whose
    // palettes are unusable. Its two rows of 8 bytes take 16 bytes of data.
    const std::string good = imageTag("good", 24, 2, 2, 8, 16, 0);
    const std::string palette = "<PALETTELIST><PALETTE colorsUsed=\"1\">1 2 3</PALETTE>";
    // Impossible sizes, depths or pitches spoil the layout, so the whole bank is refused and good
    // goes too. A pitch of 8 for four 32-bit pixels is such a case, as a row needs 16. Other
    // faults cost one picture: with 20 data bytes, good takes 16 and late, needing 16 more, is
    // dropped.
    const struct
    {
        const char* what;
        std::string description;
        size_t dataBytes;
        int32_t mode;
        // Not the same question as goodLoads. In converted mode a data file that ends too soon
        // makes Load return 0, yet the pictures read before that point can still be found.
        int expectLoad;
        bool goodLoads;
        const char* missing; // a picture that must not be found
    } cases[] = {
        {"no datafile", "<BANK><LIST>" + good + "</LIST>", 16, kBankModeRaw, 0, false, nullptr},
        {"empty text", "", 0, kBankModeRaw, 0, false, nullptr},
        {"cut inside a tag", head + good + "<IMAGE name=\"cut", 16, kBankModeRaw, 0, false,
         nullptr},
        {"negative width", head + good + imageTag("neg", 8, -4, 2, 4, 8, 0) + "</LIST>", 24,
         kBankModeRaw, 0, false, nullptr},
        {"huge height", head + good + imageTag("tall", 8, 4, 2000000000, 4, 4, 0) + "</LIST>", 24,
         kBankModeRaw, 0, false, nullptr},
        {"pitch shorter than a row", head + good + imageTag("thin", 32, 4, 2, 8, 16, -1), 32,
         kBankModeConverted, 0, false, nullptr},
        {"unknown depth", head + imageTag("odd", 12, 2, 2, 4, 8, 0), 8, kBankModeRaw, 0, false,
         nullptr},
        {"block past the end of the data",
         head + good + imageTag("late", 8, 4, 4, 4, 16, 0) + "</LIST>" + palette, 20, kBankModeRaw,
         1, true, "late"},
        {"data file shorter than a picture", head + good + imageTag("late", 8, 4, 4, 4, 16, 0), 20,
         kBankModeConverted, 0, true, "late"},
        {"zero data size", head + good + imageTag("none", 8, 4, 1, 4, 0, 0), 20, kBankModeConverted,
         0, true, "none"},
        {"data size below its rows",
         head + imageTag("short", 8, 4, 4, 4, 8, 0) + good + "</LIST>" + palette, 24,
         kBankModeConverted, 1, true, "short"},
        {"8-bit picture without its palette",
         head + imageTag("lost", 8, 4, 1, 4, 4, 3) + good + "</LIST>" + palette, 20,
         kBankModeConverted, 1, true, "lost"},
        {"empty palette",
         head + imageTag("grey", 8, 4, 1, 4, 4, 0) + good +
             "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\"></PALETTE></PALETTELIST>",
         20, kBankModeConverted, 1, true, "grey"},
        {"self-closing palette",
         head + imageTag("grey", 8, 4, 1, 4, 4, 0) + good +
             "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\"/></PALETTELIST>",
         20, kBankModeConverted, 1, true, "grey"},
        {"palette of 300 colours",
         head + imageTag("grey", 8, 4, 1, 4, 4, 0) + good +
             "</LIST><PALETTELIST><PALETTE colorsUsed=\"300\">1 2 3</PALETTE></PALETTELIST>",
         20, kBankModeConverted, 1, true, "grey"},
        {"named mask larger than its rows",
         head + imageTag("mask_good", 8, 2, 2, 4, 40, -1) + good + "</LIST>", 56,
         kBankModeConverted, 1, true, nullptr},
        {"mask smaller than its picture",
         head + good + imageTag("mask_good", 8, 1, 1, 4, 4, -1) + "</LIST>", 20, kBankModeConverted,
         1, true, nullptr},
        {"name longer than its field",
         head + imageTag(std::string(80, 'n'), 8, 4, 1, 4, 4, 0) + good + "</LIST>" + palette, 20,
         kBankModeConverted, 1, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeDescription("bad.bbk", c.description);
        std::vector<uint8_t> data(c.dataBytes);
        // Multiplying by the odd number 13 makes the bytes of a file all different, and at these
        // sizes, up to 56 bytes, none of them is zero. Pixels read from a wrong place would thus
        // not look like blank ones.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13 + 1);
        writeFile("bad.dat", data);
        ImageBank broken;
        EXPECT_EQ(broken.Load(path("bad.bbk").c_str(), c.mode, &kFormat32), c.expectLoad);
        EXPECT_EQ(broken.Find("good") != nullptr, c.goodLoads);
        if (c.missing)
        {
            EXPECT_EQ(broken.Find(c.missing), nullptr);
        }
        // Walks every record, including pictures that Find no longer returns, and checks that each
        // name ends within its array.
        for (const Image* picture : broken.images)
            EXPECT_LT(strlen(picture->name), sizeof picture->name);
    }
}

// A named mask narrower than its picture shapes it still: the draws end where the mask does.
TEST_F(ImageBankTest, MaskSmallerThanItsPictureIsLinkedAndCutsTheDraw)
{
    std::string wideTag = imageTag("wide", 32, 8, 1, 32, 32, -1);
    // imageTag has no parameters for channel masks, so they are inserted before the closing of the
    // tag. The decimal values are 0xFF0000, 0xFF00 and 0xFF, the same channels as kFormat32.
    wideTag.insert(wideTag.find("/>"),
                   " redMask=\"16711680\" greenMask=\"65280\" blueMask=\"255\"");
    writeDescription("masks.bbk", "<BANK datafile=\"masks.dat\"><LIST>" + wideTag +
                                      imageTag("mask_wide", 8, 4, 1, 4, 4, -1) + "</LIST>");
    std::vector<uint8_t> data(32, 0x80); // eight grey, opaque pixels
    data.insert(data.end(), 4, 255);
    writeFile("masks.dat", data);
    ASSERT_EQ(bank.Load(path("masks.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    const Image& wide = picture(bank, "wide");
    EXPECT_EQ(wide.mask, bank.Find("mask_wide"));
    EXPECT_EQ(wide.defaultMask, bank.Find("mask_wide"));
    std::vector<uint32_t> target(8, 0);
    wide.BlitMasked(reinterpret_cast<uint8_t*>(target.data()), 32, 0, 0, &kFormat32);
    const uint32_t grey = packRGB(kFormat32, 0x80, 0x80, 0x80);
    // The mask covers x = 0 to 3 and the picture runs to x = 7. Pixels 4 to 7 keep the target's
    // zero, so the area outside the mask counts as transparent.
    EXPECT_EQ(target, (std::vector<uint32_t>{grey, grey, grey, grey, 0, 0, 0, 0}));
}

// A span list is stored on the image that serves as the mask, which may be the picture itself, a
// named mask or an automatic one.
TEST_F(ImageBankTest, SpanListsBelongToTheDefaultMasks)
{
    packBank(mixedBank(), "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeRaw, nullptr), 1);
    bank.BuildSpanLists();
    const Image* glyph = &picture(bank, "glyph");
    ASSERT_NE(glyph->spanList, nullptr);
    EXPECT_EQ(glyph->spanList->height, 3);
    // The list is as wide as the pitch, not as the 5 visible pixels, so it takes in the padding of
    // each row.
    EXPECT_EQ(glyph->spanList->width, glyph->pitch);
    // Ship is drawn through mask_ship, so the list sits there and ship itself has none.
    EXPECT_EQ(picture(bank, "ship").spanList, nullptr);
    EXPECT_NE(picture(bank, "mask_ship").spanList, nullptr);
    bank.BuildSpanLists(); // built again, not leaked

    ImageBank converted;
    ASSERT_EQ(converted.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    converted.BuildSpanLists();
    ASSERT_NE(picture(converted, "tank").autoMask, nullptr);
    EXPECT_NE(picture(converted, "tank").autoMask->spanList, nullptr);
    EXPECT_EQ(picture(converted, "tank").spanList, nullptr);
    EXPECT_EQ(picture(converted, "sky").spanList, nullptr);
}

// The raw layout is fixed by the description: a picture that is refused or lies past the end
// still takes its block, so the pictures after it keep their own bytes.
TEST_F(ImageBankTest, RawReaderKeepsThePlaceOfLeftOutPictures)
{
    const std::string longName(60, 'n');
    writeDescription("places.bbk", "<BANK datafile=\"places.dat\"><LIST>" + tagWith(longName, {}) +
                                       tagWith("good", {}) +
                                       tagWith("late", {{"height", "4"}, {"dataSize", "16"}}) +
                                       tagWith("after", {}) +
                                       "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\">1 2 "
                                       "3</PALETTE></PALETTELIST>");
    // The file holds bytes 1 to 12. The refused long name keeps bytes 0 to 3, so good starts at 4
    // and reads 5, 6, 7, 8. Late starts at 8 and needs 16 bytes, which puts after at 24, beyond
    // the end. Four bytes are left at 8 and would fit after, but they belong to late.
    std::vector<uint8_t> data(12);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    writeFile("places.dat", data);
    ASSERT_EQ(bank.Load(path("places.bbk").c_str(), kBankModeRaw, nullptr), 1);
    const Image& good = picture(bank, "good");
    EXPECT_EQ(std::vector<uint8_t>(good.pixels, good.pixels + 4),
              (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(bank.Find("late"), nullptr);
    EXPECT_EQ(bank.Find("after"), nullptr) << "read from the place of the picture before it";
    // A 60-character name must not answer to its first 49 characters either, which would happen if
    // it were cut to fit.
    EXPECT_EQ(bank.Find(longName.substr(0, 49).c_str()), nullptr);
}

// A name longer than its field is refused, not cut: two cut names would collide.
TEST_F(ImageBankTest, NamesLongerThanTheirFieldAreRefusedWithALine)
{
    // 49 characters is the longest name accepted. The first two names add one more and differ only
    // in that last letter; the fourth, with solo in front, has 53.
    const std::string stem(49, 'n');
    writeDescription("names.bbk", "<BANK datafile=\"names.dat\"><LIST>" + tagWith(stem + "A", {}) +
                                      tagWith(stem + "B", {}) + tagWith(stem, {}) +
                                      tagWith("solo" + stem, {}) +
                                      "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\">1 2 "
                                      "3</PALETTE></PALETTELIST>");
    writeFile("names.dat", std::vector<uint8_t>(16, 9));
    for (const int32_t mode : {kBankModeRaw, kBankModeConverted})
    {
        SCOPED_TRACE(mode);
        ASSERT_EQ(bank.Load(path("names.bbk").c_str(), mode, &kFormat32), 1);
        // The 49-character name is whole, and its own picture (the third) answers to it.
        EXPECT_EQ(bank.Find(stem.c_str()), bank.images.at(2));
        // Refused pictures keep their record in images, which is why the third one is at index 2,
        // but they don't enter the name index. The count also shows that the second load started a
        // new index.
        EXPECT_EQ(bank.nameIndex.size(), 1u);
    }
    const std::string text = log();
    // The refused name is itself cut to 49 characters in the log, so the line quotes the stem
    // without the letter A. All three refusals share this one line.
    EXPECT_NE(text.find("Bank " + path("names.bbk") +
                        ": 3 pictures refused: name longer "
                        "than 49 characters, the first \"" +
                        stem + "\"\n"),
              std::string::npos)
        << text;
}

// Each field set to each extreme: the bank or the picture is refused with its line, never an
// overflow (the sanitizer build checks the arithmetic), and what is found draws safely.
TEST_F(ImageBankTest, ExtremeFieldValuesAreRefusedSafely)
{
    // The values 8193 and -8193 lie one step beyond the limit of 8192; the others reach the ends
    // of the 32-bit range, and the last one exceeds it.
    const char* values[] = {"-2147483648", "-2147483647", "-8193",      "-1",
                            "8193",        "2147483647",  "99999999999"};
    const char* fields[] = {
        "width",          "height",  "pitch",   "dataSize",      "originalWidth",
        "originalHeight", "xOffset", "yOffset", "paletteNumber", "bpp"};
    const std::string good = tagWith("good", {});
    const std::string palette =
        "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\">1 2 3</PALETTE></PALETTELIST>";
    for (const char* field : fields)
        for (const char* value : values)
        {
            SCOPED_TRACE(std::string(field) + "=" + value);
            writeDescription("odd.bbk", "<BANK datafile=\"odd.dat\"><LIST>" +
                                            tagWith("odd", {{field, value}}) + good + palette);
            writeFile("odd.dat", std::vector<uint8_t>(64, 3));
            // Draw offsets and logical sizes leave the layout alone: only the picture goes.
            const long long number = strtoll(value, nullptr, 10);
            const bool original = strncmp(field, "original", 8) == 0;
            const bool offset = strcmp(field, "xOffset") == 0 || strcmp(field, "yOffset") == 0;
            // The two kinds have different ranges: original sizes run from 0 to 8192, draw offsets
            // from -8192 to 8192. So -1 gets the picture refused as originalWidth but is accepted
            // as xOffset.
            const bool placement = (original && (number < 0 || number > 8192)) ||
                                   (offset && (number < -8192 || number > 8192));
            for (const int32_t mode : {kBankModeRaw, kBankModeConverted})
            {
                ImageBank odd;
                const int loaded = odd.Load(path("odd.bbk").c_str(), mode, &kFormat32);
                // For the remaining fields no fixed result is demanded, since some values are
                // harmless and others spoil the bank. Whatever can still be found must keep to the
                // size limit and survive the draws.
                if (placement)
                {
                    EXPECT_EQ(loaded, 1);
                    EXPECT_EQ(odd.Find("odd"), nullptr);
                    EXPECT_NE(odd.Find("good"), nullptr);
                }
                // A target of 16 by 4 pixels with 4 bytes each, hence the pitch of 64 in the draws
                // below. The clip corner 15, 3 is its last pixel.
                std::vector<uint32_t> target(16 * 4, 0);
                const Rect clip = {0, 0, 15, 3};
                for (const char* name : {"odd", "good"})
                    if (const Image* found = odd.Find(name))
                    {
                        EXPECT_LE(found->width, kMaxBankPictureSide);
                        EXPECT_LE(found->height, kMaxBankPictureSide);
                        found->BlitClipped(reinterpret_cast<uint8_t*>(target.data()), 64, 3, 1,
                                           clip, &kFormat32);
                        // At x = INT_MAX - 2 a picture 4 pixels wide has its right edge past the
                        // int range, and y sits near the other end, so clipping has to cope with
                        // sums that don't fit in an int.
                        found->BlitMaskedClipped(reinterpret_cast<uint8_t*>(target.data()), 64,
                                                 INT_MAX - 2, INT_MIN + 2, clip, &kFormat32);
                    }
            }
            if (placement)
            {
                EXPECT_NE(log().find("picture \"odd\" refused: "), std::string::npos);
            }
        }
}

// Two kinds of refusal alternate, 1000 pictures each. The log must hold exactly one line per kind
// with a count and the first name, however the kinds are mixed, so a damaged bank can't flood it.
TEST_F(ImageBankTest, ManyBadPicturesMakeOneLinePerKind)
{
    std::string description = "<BANK datafile=\"many.dat\"><LIST>";
    for (int i = 0; i < 1000; ++i)
        description += tagWith("far" + std::to_string(i), {{"xOffset", "2000000000"}}) +
                       tagWith(std::string(50, 'n') + std::to_string(i), {});
    description += "</LIST>";
    writeDescription("many.bbk", description);
    writeFile("many.dat", std::vector<uint8_t>(4000, 1));
    ASSERT_EQ(bank.Load(path("many.bbk").c_str(), kBankModeRaw, nullptr), 1);
    const std::string text = log();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find(": 1000 pictures refused: draw offsets out of range, the first \"far0\""),
              std::string::npos);
    EXPECT_NE(text.find(": 1000 pictures refused: name longer than 49 characters"),
              std::string::npos);
}

// A description that stops between tags still loads the pictures read so far and leaves a line in
// the log. Ending after the closed picture list counts as complete, because palettes are optional.
TEST_F(ImageBankTest, ADescriptionCutShortLoadsWithALine)
{
    const std::string head = "<BANK datafile=\"cut.dat\"><LIST>";
    writeFile("cut.dat", std::vector<uint8_t>(16, 1));
    const struct
    {
        const char* what;
        std::string text;
        bool line;
    } cases[] = {
        {"between pictures", head + tagWith("a", {}) + tagWith("b", {}), true},
        {"inside the palettes",
         head + tagWith("a", {}) + tagWith("b", {}) +
             "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\">1 2 3</PALETTE>",
         true},
        {"whole, without palettes", head + tagWith("a", {}) + tagWith("b", {}) + "</LIST>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeDescription("cut.bbk", c.text);
        // Remembers where the log ends, since the first two cases write the very same line and the
        // last one must not find theirs.
        const size_t before = log().size();
        ASSERT_EQ(bank.Load(path("cut.bbk").c_str(), kBankModeRaw, nullptr), 1);
        EXPECT_NE(bank.Find("b"), nullptr);
        const std::string line = "Bank " + path("cut.bbk") + " ends early after 2 pictures\n";
        EXPECT_EQ(log().find(line, before) != std::string::npos, c.line);
    }
}

// What a bank costs follows what its data file holds, never what its description promises.
TEST_F(ImageBankTest, MemoryFollowsTheDataFileNotTheDescription)
{
    // Writes blocks of 1 MiB and a shorter last one, so 1024 bytes take a single write. Zeros
    // shrink to a small file even for the largest case. An ASSERT in here leaves only the lambda,
    // not the test.
    const auto writeZeros = [&](const std::string& name, size_t bytes)
    {
        gzFile out = gzopen(path(name).c_str(), "wb1");
        ASSERT_NE(out, nullptr);
        const std::vector<uint8_t> block(1 << 20, 0);
        for (size_t done = 0; done < bytes; done += block.size())
            ASSERT_GT(gzwrite(out, block.data(), unsigned(std::min(block.size(), bytes - done))),
                      0);
        gzclose(out);
    };
    // The measurements are in kilobytes, so one MiB is 1024 of them.
    constexpr long kMiB = 1024;
    const struct
    {
        const char* what;
        std::string picture;
        size_t dataBytes; // gzipped zeros
        int32_t mode;
        int loads;
        // Each bound lies well under the cost of the behaviour it rules out: 8 MiB against 32
        // promised by the description, 60 against two copies of 48, and 8 against the 65 in the
        // file.
        long mostKilobytes;
    } cases[] = {
        // 32 MiB promised, 1 KB there: nothing is set aside for the rest.
        {"converted, short data",
         tagWith("big", {{"bpp", "32"},
                         {"width", "2048"},
                         {"height", "4096"},
                         {"pitch", "8192"},
                         {"dataSize", "33554432"}}),
         1024, kBankModeConverted, 0, 8 * kMiB},
        // 48 MiB inflated from a small file is held once.
        {"raw, large data",
         tagWith("big", {{"width", "8192"}, {"height", "6144"}, {"pitch", "8192"}}),
         size_t(48) << 20, kBankModeRaw, 1, 60 * kMiB},
        // Past the cap the data is counted, not kept.
        {"raw, data past the cap", tagWith("big", {}), size_t(65) << 20, kBankModeRaw, 0, 8 * kMiB},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeDescription("big.bbk", "<BANK datafile=\"big.dat\"><LIST>" + c.picture +
                                        "</LIST><PALETTELIST><PALETTE colorsUsed=\"1\">1 2 "
                                        "3</PALETTE></PALETTELIST>");
        std::filesystem::remove(path("big.dat.gz"));
        writeZeros("big.dat.gz", c.dataBytes);
        int loaded = -1;
        const long added = peakKilobytesAdded(
            [&]
            {
                ImageBank big;
                loaded = big.Load(path("big.bbk").c_str(), c.mode, &kFormat32);
                // The load runs in a child process, so its value of loaded doesn't reach the
                // parent, and a wrong result has to be passed on as an exit code. _exit ends the
                // child without running the test program's own cleanup.
                if (loaded != c.loads)
                    _exit(2);
            });
        EXPECT_GE(added, 0) << "the child failed or loaded otherwise than expected";
        EXPECT_LT(added, c.mostKilobytes);
    }
}

// Something that is no file in a bank's place (a FIFO would block the open until a writer
// came) is refused with a line.
TEST_F(ImageBankTest, AFifoInPlaceOfABankFileIsRefusedAtOnce)
{
    packBank(mixedBank(), "mixed.bbk");
    for (const char* name : {"mixed.dat", "mixed.bbk"})
    {
        SCOPED_TRACE(name);
        std::filesystem::remove(path(name));
        ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0);
        const ChildOutcome outcome = runInChild(
            [&]
            {
                // The result of Load becomes the child's exit code, so 0 means the bank was
                // refused. Should the open block after all, the limit of 10 ends the wait and
                // exited is false, instead of the whole test run hanging.
                ImageBank blocked;
                return blocked.Load(path("mixed.bbk").c_str(), kBankModeRaw, nullptr);
            },
            10);
        EXPECT_TRUE(outcome.exited) << "the open waited on the FIFO";
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(log().find(path(name) + " is not a regular file\n"), std::string::npos);
        // The FIFO goes first, as opening it for writing would wait for a reader. Packing again
        // restores both files, so that in the second round the description is the only FIFO.
        std::filesystem::remove(path(name));
        packBank(mixedBank(), "mixed.bbk");
    }
}
