#include "engine/imagebank.h"
#include "engine/spanlist.h"

#include "tests/engine/bankfiles.h"
#include "tests/engine/pixeltest.h"

#include <cstring>

namespace {

const PixelFormat kFormat32 = makeFormat(32, 0xFF0000, 0xFF00, 0xFF);
const PixelFormat kFormat16 = makeFormat(16, 0xF800, 0x7E0, 0x1F);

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
        return uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24);
    }
}

// The colour a stored 32-bit picture pixel (bytes blue, green, red, alpha) packs to.
uint32_t expectedFrom32(const BankPicture& picture, const PixelFormat& target, int x, int y)
{
    const uint8_t* at = picture.data.data() + y * picture.pitch + x * 4;
    return packRGB(target, at[2], at[1], at[0]);
}

// Two 8-bit pictures, a named mask, a 32-bit picture with alpha and a 24-bit one.
Bank mixedBank()
{
    Bank bank;
    bank.dataFile = "mixed.dat";
    bank.palettes.push_back(rampPalette("white", 255, 255, 255));
    bank.palettes.push_back(rampPalette("red", 255, 0, 0));
    bank.pictures.push_back(bankPicture("glyph", 8, 5, 3, 0));
    bank.pictures.push_back(bankPicture("ship", 8, 6, 4, 1, 0, 7));
    BankPicture tank = bankPicture("tank", 32, 3, 2, -1, 10, 17);
    tank.data[3] = 0; // the first pixel fully transparent
    bank.pictures.push_back(tank);
    bank.pictures.push_back(bankPicture("sky", 24, 3, 2, -1));
    BankPicture mask = bankPicture("mask_ship", 8, 6, 4, -1, 0, 0);
    mask.data[0] = 255;
    bank.pictures.push_back(mask);
    return bank;
}

std::string imageTag(const std::string& name, int bpp, int width, int height, int pitch,
                     int dataSize, int paletteNumber)
{
    return "<IMAGE name=\"" + name + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" pitch=\"" + std::to_string(pitch) + "\" originalWidth=\"" +
           std::to_string(width) + "\" originalHeight=\"" + std::to_string(height) +
           "\" dataSize=\"" + std::to_string(dataSize) + "\" paletteNumber=\"" +
           std::to_string(paletteNumber) + "\" bpp=\"" + std::to_string(bpp) + "\"/>\n";
}

class ImageBankTest : public BankFilesTest
{
protected:
    ImageBank bank;
};

} // namespace

TEST_F(ImageBankTest, RawLoadKeepsStoredBytesAndConvertsPalettes)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeRaw, &kFormat32), 1);
    EXPECT_EQ(bank.mode, kBankModeRaw);
    ASSERT_EQ(bank.images.size(), source.pictures.size());
    for (const BankPicture& stored : source.pictures)
    {
        const Image* picture = bank.Find(stored.name.c_str());
        ASSERT_NE(picture, nullptr) << stored.name;
        EXPECT_EQ(picture->borrowedPixels, 1);
        EXPECT_EQ(picture->pitch, stored.pitch);
        EXPECT_EQ(0, memcmp(picture->pixels, stored.data.data(), stored.data.size()))
            << stored.name;
    }
    const Image* glyph = bank.Find("glyph");
    EXPECT_EQ(glyph->sourcePalette, bank.palettes[0]);
    ASSERT_NE(glyph->defaultPalette, nullptr);
    EXPECT_EQ(glyph->activePalette, glyph->defaultPalette);
    EXPECT_EQ(glyph->defaultPalette->convertedPixels[255], packRGB(kFormat32, 255, 255, 255));
    EXPECT_EQ(bank.Find("ship")->defaultPalette->convertedPixels[255],
              packRGB(kFormat32, 255, 0, 0));
    // An 8-bit picture is its own mask, unless a named mask wins.
    EXPECT_EQ(glyph->mask, glyph);
    EXPECT_EQ(bank.Find("ship")->mask, bank.Find("mask_ship"));
    EXPECT_EQ(bank.Find("ship")->defaultMask, bank.Find("mask_ship"));
    EXPECT_EQ(bank.Find("tank")->hasMask, 0);
    EXPECT_EQ(bank.Find("tank")->autoMask, nullptr);
}

TEST_F(ImageBankTest, ConvertedLoadBuildsAutomaticMasks)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat16), 1);
    EXPECT_EQ(bank.mode, kBankModeConverted);

    const Image* tank = bank.Find("tank");
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->format.bitsPerPixel, 16);
    EXPECT_EQ(tank->pitch, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*tank, x, y), expectedFrom32(source.pictures[2], kFormat16, x, y));
    ASSERT_NE(tank->autoMask, nullptr);
    EXPECT_STREQ(tank->autoMask->name, "autoMaskImage-tank");
    EXPECT_EQ(tank->mask, tank->autoMask);
    EXPECT_EQ(tank->autoMask->format.bitsPerPixel, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*tank->autoMask, x, y),
                      source.pictures[2].data[size_t(y * source.pictures[2].pitch + x * 4 + 3)]);

    // An 8-bit picture converts through its palette; its mask marks every non-zero byte.
    const Image* glyph = bank.Find("glyph");
    const BankPicture& storedGlyph = source.pictures[0];
    EXPECT_EQ(pixelAt(*glyph, 1, 0), packRGB(kFormat16, 4, 4, 4));
    ASSERT_NE(glyph->autoMask, nullptr);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(pixelAt(*glyph->autoMask, x, 0), storedGlyph.data[size_t(x)] ? 255u : 0u);

    EXPECT_EQ(bank.Find("sky")->autoMask, nullptr);
    EXPECT_EQ(bank.Find("sky")->hasMask, 0);
    // The named mask keeps its bytes and wins over the automatic mask.
    const Image* mask = bank.Find("mask_ship");
    EXPECT_EQ(mask->format.bitsPerPixel, 8);
    EXPECT_EQ(pixelAt(*mask, 0, 0), 255u);
    EXPECT_EQ(bank.Find("ship")->mask, mask);
}

TEST_F(ImageBankTest, GzipFilesAreFoundUnderTheirPlainNames)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    gzipFile("mixed.bbk");
    gzipFile("mixed.dat");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeRaw, nullptr), 1);
    const Image* ship = bank.Find("ship");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(0,
              memcmp(ship->pixels, source.pictures[1].data.data(), source.pictures[1].data.size()));
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    EXPECT_EQ(pixelAt(*bank.Find("tank"), 2, 1),
              expectedFrom32(source.pictures[2], kFormat32, 2, 1));
}

TEST_F(ImageBankTest, ReformatConvertsAgainAndKeepsTheRecords)
{
    const Bank source = mixedBank();
    packBank(source, "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    Image* tank = bank.Find("tank");
    Image* ship = bank.Find("ship");
    for (const PixelFormat* target : {&kFormat16, &kFormat32})
    {
        ASSERT_EQ(bank.Reformat(*target), 1);
        EXPECT_EQ(bank.Find("tank"), tank);
        EXPECT_EQ(tank->format.bitsPerPixel, target->bitsPerPixel);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixelAt(*tank, x, y), expectedFrom32(source.pictures[2], *target, x, y));
        EXPECT_EQ(pixelAt(*tank->autoMask, 0, 0), 0u);
        EXPECT_EQ(ship->mask, bank.Find("mask_ship"));
    }

    ImageBank raw;
    ASSERT_EQ(raw.Load(path("mixed.bbk").c_str(), kBankModeRaw, &kFormat32), 1);
    const uint8_t* rawPixels = raw.Find("glyph")->pixels;
    ASSERT_EQ(raw.Reformat(kFormat16), 1);
    EXPECT_EQ(raw.Find("glyph")->pixels, rawPixels);
    EXPECT_EQ(raw.paletteBlocks[1]->convertedPixels16[255], packRGB(kFormat16, 255, 0, 0));
}

TEST_F(ImageBankTest, DataPathSitsBesideTheDescription)
{
    std::filesystem::create_directories(folder / "data");
    writeDescription("data/art.bbk", "<BANK datafile=\"art.dat\">");
    const std::string windowsStyle = folder.string() + "/data\\art.bbk";
    ASSERT_EQ(bank.ReadDescription(windowsStyle.c_str()), 1);
    EXPECT_EQ(std::string(bank.dataPath), folder.string() + "/data\\art.dat");

    writeDescription("art.bbk", "<BANK datafile=\"art.dat\">");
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
    std::filesystem::rename(folder / "Data/Art.DAT", folder / "Data/art.dat");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const int loaded = bank.Load("data\\ART.BBK", kBankModeRaw, &kFormat32);
    std::filesystem::current_path(before);
    ASSERT_EQ(loaded, 1);
    EXPECT_STREQ(bank.dataPath, "data\\Art.DAT");
    ASSERT_NE(bank.Find("dot"), nullptr);
    EXPECT_EQ(bank.Find("dot")->pixels[0], 1);
}

TEST_F(ImageBankTest, DataFileStaysInsideTheGameFolder)
{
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
    descrambleFile(text.data(), int32_t(text.size()));
    std::string plain(text.begin(), text.end());
    plain.replace(plain.find("out.dat"), 7, "..\\out.dat");
    writeDescription("sub/in.bbk", plain);
    EXPECT_EQ(bank.Load(path("sub/in.bbk").c_str(), kBankModeRaw, &kFormat32), 0);
    EXPECT_EQ(bank.Find("dot"), nullptr);
}

TEST_F(ImageBankTest, DescriptionRulesByName)
{
    writeDescription("names.bbk",
                     "<BANK datafile=\"names.dat\"><LIST>" + imageTag("twin", 8, 1, 1, 4, 4, 0) +
                         imageTag("mask_", 8, 1, 1, 4, 4, 0) + imageTag("twin", 8, 1, 1, 4, 4, 0) +
                         "</LIST><PALETTELIST><PALETTE colorsUsed=\"2\">255 0 0 0 "
                         "255 0</PALETTE></PALETTELIST>");
    writeFile("names.dat", std::vector<uint8_t>(12, 7));
    ASSERT_EQ(bank.Load(path("names.bbk").c_str(), kBankModeRaw, nullptr), 1);
    EXPECT_EQ(bank.Find("twin"), bank.images[2]);
    EXPECT_EQ(bank.Find("mask_")->namedMask, 0);
    EXPECT_EQ(bank.Find(nullptr), nullptr);
    EXPECT_EQ(bank.Find("ghost"), nullptr);
    ASSERT_EQ(bank.palettes.size(), 1u);
    const uint8_t* palette = bank.palettes[0];
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + 8),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 0}));
    EXPECT_EQ(bank.Find("twin")->sourcePalette, palette);

    EXPECT_EQ(bank.Load(path("names.bbk").c_str(), kBankModeConverted, nullptr), 0);
}

TEST_F(ImageBankTest, BankWithoutPaletteListLoads)
{
    writeDescription("plain.bbk", "<BANK datafile=\"plain.dat\"><LIST>" +
                                      imageTag("dot", 8, 2, 1, 4, 4, 0) + "</LIST>");
    writeFile("plain.dat", {9, 9, 0, 0});
    ASSERT_EQ(bank.Load(path("plain.bbk").c_str(), kBankModeRaw, &kFormat32), 1);
    EXPECT_EQ(bank.Find("dot")->sourcePalette, nullptr);
    EXPECT_EQ(bank.Find("dot")->defaultPalette, nullptr);
}

TEST_F(ImageBankTest, ScreenPaletteComesFromTheArtBank)
{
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
    EXPECT_EQ(currentPalette[255 * 4 + 2], 200);
    EXPECT_EQ(currentPalette[255 * 4 + 0], 0);
    artBank.FreeAll();
}

// Broken banks: each is refused or loses the broken part, never more, with no overrun.
TEST_F(ImageBankTest, BrokenBanksAreRefusedSafely)
{
    const std::string head = "<BANK datafile=\"bad.dat\"><LIST>";
    const std::string good = imageTag("good", 24, 2, 2, 8, 16, 0);
    const std::string palette = "<PALETTELIST><PALETTE colorsUsed=\"1\">1 2 3</PALETTE>";
    const struct
    {
        const char* what;
        std::string description;
        size_t dataBytes;
        int32_t mode;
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
        for (const Image* picture : broken.images)
            EXPECT_LT(strlen(picture->name), sizeof picture->name);
    }
}

TEST_F(ImageBankTest, MaskSmallerThanItsPictureIsNotLinked)
{
    writeDescription("masks.bbk", "<BANK datafile=\"masks.dat\"><LIST>" +
                                      imageTag("wide", 8, 8, 1, 8, 8, -1) +
                                      imageTag("mask_wide", 8, 4, 1, 4, 4, -1) + "</LIST>");
    writeFile("masks.dat", std::vector<uint8_t>(12, 1));
    ASSERT_EQ(bank.Load(path("masks.bbk").c_str(), kBankModeRaw, nullptr), 1);
    EXPECT_EQ(bank.Find("wide")->mask, bank.Find("wide"));
}

TEST_F(ImageBankTest, SpanListsBelongToTheDefaultMasks)
{
    packBank(mixedBank(), "mixed.bbk");
    ASSERT_EQ(bank.Load(path("mixed.bbk").c_str(), kBankModeRaw, nullptr), 1);
    bank.BuildSpanLists();
    const Image* glyph = bank.Find("glyph");
    ASSERT_NE(glyph->spanList, nullptr);
    EXPECT_EQ(glyph->spanList->height, 3);
    EXPECT_EQ(glyph->spanList->width, glyph->pitch);
    EXPECT_EQ(bank.Find("ship")->spanList, nullptr);
    EXPECT_NE(bank.Find("mask_ship")->spanList, nullptr);
    bank.BuildSpanLists(); // built again, not leaked

    ImageBank converted;
    ASSERT_EQ(converted.Load(path("mixed.bbk").c_str(), kBankModeConverted, &kFormat32), 1);
    converted.BuildSpanLists();
    EXPECT_NE(converted.Find("tank")->autoMask->spanList, nullptr);
    EXPECT_EQ(converted.Find("tank")->spanList, nullptr);
    EXPECT_EQ(converted.Find("sky")->spanList, nullptr);
}
