// Picture files come with weapon packs: neither reader may crash, hang or overrun on any bytes.
#include "engine/image.h"
#include "fuzz/throwaway_user_folder.h"
#include "platform/pngread.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useThrowawayUserFolder("images");
    if (!freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // fmemopen may refuse a buffer of no bytes.
    if (size == 0)
        return 0;
    // The cast is harmless because the stream is opened for reading.
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;

    int32_t width = 0, height = 0, pitch = 0, dataSize = 0;
    PixelFormat format;
    uint8_t* pixels = nullptr;
    uint8_t palette[1024];
    // The pixels are ours to free once the reader reports success.
    if (loadPngStream(file, "fuzz input", width, height, pitch, format, pixels, dataSize, palette))
        free(pixels);

    // The first reader has moved the stream, and the second must meet the same bytes from the
    // start.
    rewind(file);
    Image image;
    image.LoadBMPStream(file, "fuzz input", palette);
    image.Destroy();
    fclose(file);
    return 0;
}
