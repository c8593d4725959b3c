/*
 * Shows the loading screen and loads the art banks and fonts behind it. The banks need
 * currentPixelFormat, and the span lists and fonts need the loaded banks, so startGame calls these
 * functions in that order. After a change of display format, reformatArt brings the frame images,
 * banks and image cache into the new format.
 */
#include "src/core/startup.h"

#include "engine/font.h"
#include "engine/frame.h"
#include "engine/imagebank.h"
#include "engine/imagecache.h"
#include "engine/raster.h"
#include "platform/bbuf.h"
#include "platform/dirtygrid.h"
#include "platform/log.h"
#include "platform/os/clock.h"
#include "platform/timer.h"
#include "src/core/core.h"

uint32_t loadingDeadline = 0;

namespace {

constexpr Rect kScreenClip = {0, 0, 799, 599};

// Drawn so that its middle lands on (centreX, centreY), halves cut toward zero.
void drawCentred(const ImageBank& bank, const char* name, int32_t centreX, int32_t centreY,
                 const PixelFormat* format)
{
    const Image* picture = bank.Find(name);
    if (!picture)
        return;
    // A picture 101 wide centred on 400 starts at column 350, since 101 / 2 gives 50.
    picture->BlitClipped(frameImage.pixels, frameImage.pitch, centreX - picture->width / 2,
                         centreY - picture->height / 2, kScreenClip, format);
}

} // namespace

void showLoadingScreen(const PixelFormat* format)
{
    ImageBank loader;
    // The bank lives only for this call. When reading or converting fails, pictures that Find does
    // not return are skipped, and the frame is still flushed and shown.
    if (loader.ReadDescription("loader.bbk") && format &&
        loader.ReadConvertedData(loader.dataPath, *format))
    {
        loader.UseOwnMasks();
        loader.LinkMasks();
        loader.mode = kBankModeConverted;
    }
    logMessage("'loader' bankfile loaded\n");
    // The frame image may have no pixels yet or any more; then only the flush and the present
    // remain.
    if (frameImage.pixels)
    {
        drawCentred(loader, "a_text", 400, 175, format);
        drawCentred(loader, "kestrunelogo", 400, 300, format);
        drawCentred(loader, "game_text", 400, 425, format);
        if (const Image* loading = loader.Find("loading"))
            loading->BlitClipped(frameImage.pixels, frameImage.pitch, 380, 587, kScreenClip,
                                 format);
    }
    addDirtyScreen();
    flushFrameToBackBuffer();
    if (shellState.displayMode == 2)
        bbuf.Present(shellState.stretchFlag ? kPresentStretch : 0, 0);
    loader.FreeAll();
}

void loadArtBanks()
{
    // Emptied first, so that a repeated call does not add to the old pictures.
    artBank.FreeAll();
    if (artBank.ReadDescription("art.bbk") && currentPixelFormat &&
        artBank.ReadConvertedData(artBank.dataPath, *currentPixelFormat))
    {
        artBank.UseOwnMasks();
        artBank.LinkMasks();
        artBank.mode = kBankModeConverted;
    }
    art8Bank.Load("art8.bbk", kBankModeRaw, currentPixelFormat);
}

void buildArtSpanLists()
{
    artBank.BuildSpanLists();
    art8Bank.BuildSpanLists();
}

void bindFonts()
{
    // The glyphs are found by name prefix, so the art banks must be loaded before this runs.
    smallFont.BindGlyphs("st_sfont_");
    largeFont.BindGlyphs("vd_font_");
    largeFont.spaceWidth = 20;
    largeFont.gap = 1;
    mediumFont.BindGlyphs("vd_mfont_");
    mediumFont.spaceWidth = 15;
    mediumFont.gap = 1;
    treb11Font.BindGlyphs("treb11_");
    treb11Font.gap = 1;
    treb20Font.BindGlyphs("treb20_");
    iconFont.BindGlyphs("icon_");
}

void waitForLoadingDeadline()
{
    // Timer readings wrap: the wait lasts while the deadline still lies ahead.
    while (int32_t(loadingDeadline - elapsedMs()) > 0)
        os::sleepMs(1);
}

void reformatArt(const PixelFormat& format)
{
    // The frame keeps the screen's depth, so that every draw into it still fits its rows.
    for (Image* frame : {&frameImage, &backgroundImage})
        if (frame->pixels && frame->format.bitsPerPixel != format.bitsPerPixel)
            frame->ConvertTo(format, nullptr);
    artBank.Reformat(format);
    art8Bank.Reformat(format);
    imageCache.ReformatAll(format);
}
