// Bitmap fonts: the glyphs are 8-bit pictures of art8Bank named by a prefix and a character
// code, drawn through palettes, so that a colour code ("^" and one character) in a text only
// swaps the palette the following glyphs are drawn through.
#pragma once
#include "engine/image.h"
#include "platform/pixelformat.h"

#include <cstdint>

constexpr int kFontPrintfSize = 1024;
constexpr int kFontStrippedSize = 512;
constexpr int kFontWrapSize = 1024;
constexpr char kColourCodeMark = '^';

constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignRight = 1;
constexpr int32_t kAlignCentre = 2;

// Inclusive x1, y1, x2, y2; all -1 when nothing was drawn.
// A plain value: the screens set its fields directly between draws.
struct Font
{
    Image* glyphs[256];
    int32_t spaceWidth;
    int32_t gap;
    int32_t clipEnabled;
    int32_t clipX1, clipY1, clipX2, clipY2;
    int32_t lineHeight;
    PaletteBlock* codePalettes[256];
    int32_t alignment;
    int32_t colourCodesOn;
    char printfBuffer[kFontPrintfSize];
    PaletteBlock* outlinePalette;
    int32_t outlinePass;
    int32_t opacity;
    uint8_t* targetPixels;
    int32_t targetPitch;
    PaletteBlock* glyphPalette;
    const PixelFormat* targetFormat;
    char strippedText[kFontStrippedSize];
    double scaleX, scaleY;
    char wrapBuffer[kFontWrapSize];

    Font() { Construct(); }

    void Construct();
    void Destroy();
    // Glyphs from art8Bank: the picture prefix + decimal code is the glyph of that character.
    int BindGlyphs(const char* prefix);
    void SetTarget(uint8_t* pixels, int32_t pitch, const PixelFormat* format, int32_t width,
                   int32_t height);
    void SetColourCode(char code);
    void ResetStyle();

    Rect DrawText(const char* text, int32_t x, int32_t y);
    Rect DrawTextf(int32_t x, int32_t y, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    Rect DrawRun(const char* text, int32_t x, int32_t y, int32_t outline);
    // Draws "^" as a character and takes the alignment from the caller; returns the width.
    int32_t DrawAligned(const char* text, int32_t x, int32_t y, int32_t textAlignment);

    int32_t GlyphWidth(char character) const;
    int32_t GlyphAdvance(char character) const;
    int32_t TextWidth(const char* text) const;
    int32_t TextHeight(const char* text) const;
    const char* StripColourCodes(const char* text);
    // The next line of `text` that fits `maxWidth` (and `maxChars` unless -1) into wrapBuffer;
    // returns the characters consumed, 0 at the end of the text.
    int32_t WrapLine(const char* text, int32_t maxChars, int32_t maxWidth);
};

extern Font smallFont;
extern Font largeFont;
extern Font mediumFont;
extern Font treb11Font;
extern Font treb20Font;
extern Font iconFont;

// smallFont centred on x through the masked draw; returns the width.
int32_t drawSmallTextCentred(const char* text, int32_t x, int32_t y);
