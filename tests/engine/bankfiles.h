// Banks written by the tests: through the bank packer for well-formed ones, and as hand-written
// description texts (scrambled like the packer does) for the broken ones.
#pragma once
#include "platform/scramble.h"
#include "tests/tools/tempfolder.h"
#include "tools/bankpacker.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class BankFilesTest : public TempFolderTest
{
protected:
    // The refusal lines go to the test's own folder, not to the user's log.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        TempFolderTest::TearDown();
    }

    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void writeDescription(const std::string& name, const std::string& plainText)
    {
        std::vector<uint8_t> bytes(plainText.begin(), plainText.end());
        scrambleFile(bytes.data(), int32_t(bytes.size()));
        writeFile(name, bytes);
    }

    // Writes the bank through the packer; the test fails when the packer refuses it.
    void packBank(const Bank& bank, const std::string& descriptionName)
    {
        std::string error;
        ASSERT_TRUE(writeBank(bank, path(descriptionName), error)) << error;
    }

    // Replaces the file by its gzip form "NAME.gz".
    void gzipFile(const std::string& name)
    {
        std::ifstream in(path(name), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        gzFile out = gzopen(path(name + ".gz").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
        gzclose(out);
        std::filesystem::remove(path(name));
    }
};

// A picture whose byte i is `first` + i x `step` (row padding stays 0, as the packer wants).
inline BankPicture bankPicture(const std::string& name, int bpp, int width, int height,
                               int paletteNumber, uint8_t first = 1, uint8_t step = 3)
{
    BankPicture picture;
    picture.name = name;
    picture.bpp = bpp;
    picture.width = width;
    picture.height = height;
    picture.pitch = bankPitch(width, bpp);
    picture.originalWidth = width;
    picture.originalHeight = height;
    picture.paletteNumber = paletteNumber;
    picture.origin = "test";
    picture.data.assign(size_t(picture.pitch) * size_t(height), 0);
    const int rowBytes = width * bpp / 8;
    uint8_t value = first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x, value = uint8_t(value + step))
            picture.data[size_t(y * picture.pitch + x)] = value;
    return picture;
}

inline BankPalette rampPalette(const std::string& name, int red, int green, int blue)
{
    BankPalette palette;
    palette.name = name;
    for (int i = 0; i < 256; ++i)
        palette.colours.push_back(
            {uint8_t(red * i / 255), uint8_t(green * i / 255), uint8_t(blue * i / 255)});
    return palette;
}
