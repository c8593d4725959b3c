// The bank packer: turns a bank source (a short text list of our pictures and palettes) into
// the game's image bank, a scrambled ".bbk" description and its pixel data file.
//
// THE ".bbk" DESCRIPTION, as the game reads it
// --------------------------------------------
// On disk the whole text is scrambled with scrambleFile (platform/scramble.h); the reader runs
// descrambleFile over the bytes it read and parses the plain text tag by tag (the tag reader of
// the configuration files: names and keys compared exactly, every value in double quotes, at
// most 49 characters, numbers in decimal, a missing number reads 0). It may also be gzipped
// (the reader goes through zlib's gz layer); we write it plain. The plain text we write:
//
//   <BANK datafile="art.dat">           tag 1: attribute datafile = the pixel data file, a plain
//                                       file name beside the description
//   <IMAGELIST>                         tag 2: read and ignored
//   <IMAGE name="mouse" width="16" height="24" pitch="64" originalWidth="16"
//    originalHeight="24" xOffset="0" yOffset="0" dataSize="1536" paletteNumber="-1" bpp="32"
//    redMask="16711680" greenMask="65280" blueMask="255" alphaMask="-16777216"/>
//                                       one self-closing IMAGE per picture, on one line, in the
//                                       order of the data file; any other tag ends the list
//   </IMAGELIST>
//   <PALETTELIST>                       must be exactly this name, else the bank has no palettes
//   <PALETTE colorsUsed="256">
//   0 0 0 1 1 1 2 2 2 ...               red green blue of entry 0, 1, ...: 3 x colorsUsed
//   </PALETTE>                          numbers, 16 entries to a line
//   <PALETTE colorsUsed="2">...</PALETTE>  after each PALETTE the reader takes two tags: the
//                                       closing tag, then either the next PALETTE or the end
//   </PALETTELIST>
//   </BANK>
//
// IMAGE keys, always all of them, in this order:
//   name            1..49 characters, no blank, '"', '<' or '>'; unique in the bank
//   width, height   pixels, 1..4096
//   pitch           bytes per row in the data file: width x bpp / 8 rounded up to 4
//   originalWidth, originalHeight   the logical size (glyphs: advance and line cell height)
//   xOffset, yOffset  signed draw offsets (glyphs: left bearing, line top to bitmap top)
//   dataSize        bytes of the picture in the data file, always pitch x height (> 0), so the
//                   raw reader (which steps by pitch x height) and the converting reader (which
//                   steps by dataSize) agree
//   paletteNumber   8-bit pictures: index into the PALETTELIST (always valid); named masks and
//                   24/32-bit pictures: -1
//   bpp             8, 24 or 32
//   redMask, greenMask, blueMask, alphaMask
//                   signed 32-bit decimals: 32-bit pictures 16711680 65280 255 -16777216
//                   (bytes B, G, R, A in memory: the automatic mask takes byte 3), 24-bit
//                   16711680 65280 255 0 (bytes B, G, R), 8-bit 0 0 0 0
//
// THE PIXEL DATA FILE: never scrambled, no header: the pictures one after another in IMAGE
// order, each pitch x height bytes, rows top-down; row padding bytes are 0 (span lists of 8-bit
// masks walk the whole pitch). 8-bit pictures hold palette indices, which for art8 pictures and
// glyphs are also their alpha.
//
// Picture names the game addresses by position are checked here: the families (turret0001 and
// the 359 after it, graytank0001 + 71, blacktank0001 + 71, smallboing0001 + 209, and any family
// the source declares) must be consecutive, numbered one by one, with no stray member
// elsewhere; glyph names (a font prefix followed by a character code) must carry a code 0..255
// written without leading zeros; "mask_X" must be 8-bit, the size of X, and X must exist.
//
// THE BANK SOURCE (our input; '#' starts a comment, words are separated by blanks):
//   datafile NAME                        the data file's name (required, once)
//   palette NAME FILE                    a palette file: lines "r g b", or "ramp COUNT r g b r
//                                        g b" for COUNT entries running from one colour to the
//                                        other; at most 256 entries
//   palette NAME ramp r g b r g b        256 entries from the first colour to the second
//   image NAME SOURCE key=value...       SOURCE: a PNG file, or "indexgrid" (pixel i holds
//                                        i mod 256; needs w= and h=). Keys: bpp= (8, 24 or 32,
//                                        required), palette=NAME (8-bit pictures other than
//                                        named masks), x= y= (offsets, 0), ow= oh= (original
//                                        size, default the picture's size)
//   family FIRSTNAME COUNT               FIRSTNAME (ending in its number) and COUNT - 1 more
//   include FILE                         the lines of another bank source (the baked fonts)
// Files are looked for beside the source that names them, then in each search folder in turn.
// Palettes are numbered in the order they are written. 32-bit pictures come from RGB(A) PNGs,
// 24-bit ones from opaque RGB(A) PNGs, 8-bit ones from grey or palette PNGs (the index bytes).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct BankPalette
{
    std::string name;
    std::vector<std::array<uint8_t, 3>> colours; // 1..256 entries
};

struct BankPicture
{
    std::string name;
    int bpp = 0;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int originalWidth = 0;
    int originalHeight = 0;
    int xOffset = 0;
    int yOffset = 0;
    int paletteNumber = -1;
    std::vector<uint8_t> data; // pitch x height bytes
    std::string origin;        // "file:line" of the source line, for messages
};

struct BankFamily
{
    std::string firstName;
    int count = 0;
    bool required = false; // declared by the source: the first picture must exist
};

struct Bank
{
    std::string dataFile;
    std::vector<BankPicture> pictures;
    std::vector<BankPalette> palettes;
    std::vector<BankFamily> families; // declared by the source; the game's own are built in
};

// Reads a bank source and every picture and palette it names. False with "file:line: reason".
bool readBankSource(const std::string& path, const std::vector<std::string>& searchFolders,
                    Bank& bank, std::string& error);

// The same for a source held in memory; `name` stands for its path in messages and as the
// folder relative names start from.
bool parseBankSource(const std::string& text, const std::string& name,
                     const std::vector<std::string>& searchFolders, Bank& bank, std::string& error);

// Names, sizes, palettes, padding, masks and family order. False with the first fault.
bool checkBank(const Bank& bank, std::string& error);

// The plain (unscrambled) description text.
std::string formatDescription(const Bank& bank);

// Checks the bank, then writes the scrambled description to `descriptionPath` and the data
// file beside it, each through a temporary file, so a failure leaves no half-written bank.
bool writeBank(const Bank& bank, const std::string& descriptionPath, std::string& error);

// Row bytes of a picture in the data file: width x bpp / 8 rounded up to a multiple of 4.
int bankPitch(int width, int bpp);
