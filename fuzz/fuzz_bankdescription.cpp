// Bank descriptions come with the game's data and with weapon packs: the reader of their plain
// text (what is left after descrambling) may refuse any bytes, never crash, hang or overrun.
#include "engine/imagebank.h"
#include "fuzz/throwaway_user_folder.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useThrowawayUserFolder("banks");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImageBank bank;
    if (!bank.ParseDescription(text.c_str(), "fuzz\\bank.bbk"))
        return 0;
    PixelFormat format;
    format.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    bank.AttachPalettes();
    bank.ConvertPalettes(format);
    bank.UseOwnMasks();
    bank.LinkMasks();
    for (const Image* picture : bank.images)
        bank.Find(picture->name);
    return 0;
}
