// The hot kernels of every frame on an 800 x 600 target at 32 and 16 bits, each beside its
// natural peer (memcpy/memset, SDL2's blitters, pixman's compositing), ending with one ratio
// line per pair: ours divided by the peer's time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/blit.h"
#include "engine/rasterkernels.h"
#include "engine/spanlist.h"
#include "platform/mathutil.h"

namespace {

// "<name>_<bits>"; formatted rather than concatenated (GCC 12 warns falsely on the latter).
std::string caseName(const char* name, int32_t bits)
{
    // The buffer holds 63 characters and snprintf cuts anything longer. The names in kPairs fit
    // easily; cut names could coincide and would then be taken for one case.
    char text[64];
    std::snprintf(text, sizeof text, "%s_%d", name, int(bits));
    return text;
}

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
// Magenta as 0xRRGGBB. At 16 bits Scene uses the same colour packed as 5-6-5, 0xF81F.
constexpr uint32_t kKey = 0xFF00FF;

// Any depth but 32 gives 5-6-5. The masks must agree with the SDL and pixman formats picked in
// Scene, because both sides read and write the same buffers.
PixelFormat makeFormat(int32_t bits)
{
    PixelFormat format;
    if (bits == 32)
        format.Set(32, 0xFF0000, 0xFF00, 0xFF, 0);
    else
        format.Set(16, 0xF800, 0x7E0, 0x1F, 0);
    return format;
}

// Sprite-like mask: soft-edged discs on a grid, so transparent, partial and opaque runs mix.
std::vector<uint8_t> spriteMask(int32_t width, int32_t height)
{
    std::vector<uint8_t> mask(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Each 50 x 50 cell holds a disc of radius 22 around 24.5, 24.5, with an edge one
            // pixel wide. Pixel (24, 24) is deep inside and gets 255, (0, 0) lies about 34.6 away
            // and gets 0, and (46, 24) is 21.506 away, so its edge of 0.494 becomes 126.
            const double dx = (x % 50) - 24.5;
            const double dy = (y % 50) - 24.5;
            const double edge = 22.0 - std::sqrt(dx * dx + dy * dy);
            const double a = edge >= 1.0 ? 255.0 : edge <= 0.0 ? 0.0 : edge * 255.0;
            mask[size_t(y) * width + x] = uint8_t(a);
        }
    return mask;
}

// One depth's buffers, shared by ours and the peers'.
struct Scene
{
    int32_t bits;
    int32_t bytes;
    PixelFormat format;
    // Several SDL surfaces and pixman images below point straight into these vectors, so after the
    // constructor none of them may be resized, and a copied Scene would still draw into the first
    // one's memory.
    std::vector<uint8_t> target, source, indices, mask, opaqueMask;
    PaletteBlock palette;
    SpanList* spans = nullptr;
    SDL_Surface* sdlTarget = nullptr;
    SDL_Surface* sdlSource = nullptr;
    SDL_Surface* sdlKeyed = nullptr;
    SDL_Surface* sdlKeyedRle = nullptr;
    SDL_Surface* sdlIndexed = nullptr;
    SDL_Surface* sdlSprite = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* spriteTexture = nullptr;
    pixman_image_t* pxTarget = nullptr;
    pixman_image_t* pxSource = nullptr;
    pixman_image_t* pxMask = nullptr;
    pixman_image_t* pxSolid = nullptr;
    std::vector<uint8_t> sprite, spriteMaskBytes;

    explicit Scene(int32_t depth) : bits(depth), bytes(depth / 8), format(makeFormat(depth))
    {
        const size_t size = size_t(kWidth) * kHeight;
        target.assign(size * bytes, 0x40);
        source.resize(size * bytes);
        indices.resize(size);
        // The product alone repeats every 256 bytes; the shifted term moves the pattern on by one
        // every 512. Byte 0 is 0, while byte 512 is 3584 + 1, which wraps to 1.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i * 7 + (i >> 9));
        // 13 is odd, so each aligned run of 256 pixels uses all 256 palette entries once.
        for (size_t i = 0; i < size; ++i)
            indices[i] = uint8_t(i * 13 + (i >> 11));
        mask = spriteMask(kWidth, kHeight);
        opaqueMask.assign(size, 255);
        // 256 entries of four bytes. The SDL palette further down is filled from the same bytes.
        uint8_t entries[1024];
        for (int i = 0; i < 1024; ++i)
            entries[i] = uint8_t(i * 5);
        convertPaletteBlock(format, entries, palette);
        // Built from the mask that also decides where the keyed surfaces get the key, so the span
        // list and its peer work on the same shapes.
        spans = encodeSpanList(mask.data(), kWidth, kHeight);

        // Source and target share one format without alpha, so SDL's plain blit has neither
        // conversion nor blending to do.
        const uint32_t sdlFormat = bits == 32 ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_RGB565;
        const int pitch = kWidth * bytes;
        sdlTarget = SDL_CreateRGBSurfaceWithFormatFrom(target.data(), kWidth, kHeight, bits, pitch,
                                                       sdlFormat);
        sdlSource = SDL_CreateRGBSurfaceWithFormatFrom(source.data(), kWidth, kHeight, bits, pitch,
                                                       sdlFormat);
        // The colour-keyed peers: the same source with the key where the mask is transparent.
        // A drawn pixel that happens to equal the key is nudged off it, so that the peer draws
        // exactly the pixels the span list draws.
        const uint32_t key = bits == 32 ? kKey : 0xF81F;
        auto keyedCopy = [&](bool rle)
        {
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, bits, sdlFormat);
            auto* p = static_cast<uint8_t*>(s->pixels);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                {
                    // This surface owns its pixels, so the row step is the pitch SDL chose and not
                    // the width times the bytes.
                    uint8_t* px = p + y * s->pitch + x * bytes;
                    if (mask[size_t(y) * kWidth + x] == 0)
                        std::memcpy(px, &key, size_t(bytes));
                    else
                    {
                        // Starts at zero because only two bytes are copied in at 16 bits. At 32
                        // bits the comparison ignores the unused top byte: 0x12FF00FF counts as
                        // the key and becomes 0x12FF00FE, one step of blue away.
                        uint32_t v = 0;
                        std::memcpy(&v, &source[(size_t(y) * kWidth + x) * bytes], size_t(bytes));
                        if ((v & (bits == 32 ? 0xFFFFFFu : 0xFFFFu)) == key)
                            v ^= 1;
                        std::memcpy(px, &v, size_t(bytes));
                    }
                }
            // Key and RLE are set after the pixels are written: SDL wants an RLE surface locked
            // before its pixels are touched.
            SDL_SetColorKey(s, SDL_TRUE, key);
            SDL_SetSurfaceRLE(s, rle ? 1 : 0);
            return s;
        };
        sdlKeyed = keyedCopy(false);
        sdlKeyedRle = keyedCopy(true);
        sdlIndexed = SDL_CreateRGBSurfaceWithFormatFrom(indices.data(), kWidth, kHeight, 8, kWidth,
                                                        SDL_PIXELFORMAT_INDEX8);
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2], 255};
        SDL_SetPaletteColors(sdlIndexed->format->palette, colours, 0, 256);

        // A 256 x 256 sprite turned by 30 degrees.
        sprite.resize(256 * 256 * size_t(bytes));
        spriteMaskBytes = spriteMask(256, 256);
        for (size_t i = 0; i < sprite.size(); ++i)
            sprite[i] = uint8_t(i * 3);
        // The peer's sprite is 32-bit ARGB at both depths, since SDL needs the alpha channel to
        // leave out the corners and gaps.
        sdlSprite = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int32_t i = 0; i < 256 * 256; ++i)
        {
            // Alpha is all or nothing: a mask byte of 126 gives 0xFF808080, a mask byte of 0 gives
            // 0x00808080.
            uint32_t v = 0x00808080u | (spriteMaskBytes[size_t(i)] ? 0xFF000000u : 0);
            std::memcpy(static_cast<uint8_t*>(sdlSprite->pixels) + size_t(i) * 4, &v, 4);
        }
        // The renderer draws into sdlTarget and so into the same target vector. The texture takes
        // over the sprite surface's blend mode, which for a format with alpha is blending.
        renderer = SDL_CreateSoftwareRenderer(sdlTarget);
        spriteTexture = SDL_CreateTextureFromSurface(renderer, sdlSprite);

        const pixman_format_code_t pxFormat = bits == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
        // pixman takes rows as 32-bit words and needs strides that are multiples of 4: here 3200
        // or 1600 bytes, and 800 for the mask.
        pxTarget = pixman_image_create_bits(pxFormat, kWidth, kHeight,
                                            reinterpret_cast<uint32_t*>(target.data()), pitch);
        pxSource = pixman_image_create_bits(pxFormat, kWidth, kHeight,
                                            reinterpret_cast<uint32_t*>(source.data()), pitch);
        pxMask = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight,
                                          reinterpret_cast<uint32_t*>(mask.data()), kWidth);
        // The colour constantAlphaOurs passes, scaled by its alpha: 128, 96, 64 at 128 of 256 give
        // 64, 48, 32, the high bytes 0x40, 0x30, 0x20. Change both together.
        const pixman_color_t half = {0x4000, 0x3000, 0x2000, 0x8000}; // premultiplied
        pxSolid = pixman_image_create_solid_fill(&half);
    }
};

// The first call builds both depths, whichever is asked for, and they then live until the program
// ends.
Scene& scene(int32_t bits)
{
    static Scene s32(32);
    static Scene s16(16);
    return bits == 32 ? s32 : s16;
}

BenchCase drawCase(const std::string& name, int32_t bits, void (*draw)(Scene&))
{
    // The depth and the function are captured by value, because the body runs long after this call
    // has returned.
    return {name, [bits, draw](benchmark::State& state)
            {
                // Fetched before the timed loop, so that building the buffers is not measured.
                Scene& s = scene(bits);
                for (auto _ : state)
                {
                    draw(s);
                    // Nothing reads the target afterwards; this makes the compiler treat the
                    // written pixels as used, so it cannot drop a memcpy or memset.
                    benchmark::ClobberMemory();
                }
                // Counts a whole frame per iteration, 1,920,000 bytes at 32 bits. The cast comes
                // first because a 32-bit product would overflow after 1118 iterations.
                state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * s.bytes);
            }};
}

const int32_t kPitchOf[2] = {kWidth * 2, kWidth * 4};
int32_t pitchOf(const Scene& s)
{
    // The comparison serves as the index: false picks 1600 bytes, true picks 3200.
    return kPitchOf[s.bits == 32];
}

// Ours.
void copyOurs(Scene& s)
{
    blitCopy(s.target.data(), pitchOf(s), s.format, 0, 0, s.source.data(), pitchOf(s), 0, 0, kWidth,
             kHeight);
}
void fillOurs(Scene& s)
{
    // Takes the last column and row, 799 and 599, where the blits take a width and a height. The
    // colour matches sdlFillPeer's.
    fillRect(s.format, s.target.data(), pitchOf(s), 0, 0, kWidth - 1, kHeight - 1, 30, 60, 90);
}
void maskedOurs(Scene& s)
{
    blitMasked(s.target.data(), pitchOf(s), s.format, 0, 0, s.source.data(), pitchOf(s), 0, 0,
               s.mask.data(), kWidth, 0, 0, kWidth, kHeight);
}
void alphaOurs(Scene& s)
{
    blitAlpha(s.target.data(), pitchOf(s), s.format, 0, 0, s.source.data(), pitchOf(s), 0, 0,
              s.mask.data(), kWidth, 0, 0, kWidth, kHeight);
}
void constantAlphaOurs(Scene& s)
{
    blendRect(s.format, s.target.data(), pitchOf(s), 0, 0, kWidth - 1, kHeight - 1, 128, 96, 64,
              128);
}
// Every pixel, as pixman's unmasked add does.
void addOurs(Scene& s)
{
    blitAdd(s.target.data(), pitchOf(s), s.format, 0, 0, s.source.data(), pitchOf(s), 0, 0,
            s.opaqueMask.data(), kWidth, 0, 0, kWidth, kHeight);
}
void spansOurs(Scene& s)
{
    blitMaskedSpans(s.target.data(), pitchOf(s), s.format, 0, 0, s.source.data(), pitchOf(s),
                    *s.spans);
}
void palOurs(Scene& s)
{
    blitCopyPal(s.target.data(), pitchOf(s), s.format, 0, 0, s.indices.data(), kWidth, s.palette, 0,
                0, kWidth, kHeight);
}
void rotatedOurs(Scene& s)
{
    blitRotated(s.target.data(), pitchOf(s), s.format, s.sprite.data(), 256 * s.bytes, 256, 256,
                s.spriteMaskBytes.data(), 256, 0, 0, 400, 300, 30, Rect{0, 0, 799, 599});
}

// Peers.
void memcpyPeer(Scene& s)
{
    // Rows have no padding, so one call covers the frame.
    std::memcpy(s.target.data(), s.source.data(), s.target.size());
}
void memsetPeer(Scene& s)
{
    std::memset(s.target.data(), 0x5A, s.target.size());
}
void sdlBlitPeer(Scene& s)
{
    SDL_BlitSurface(s.sdlSource, nullptr, s.sdlTarget, nullptr);
}
void sdlFillPeer(Scene& s)
{
    // The colour is mapped on each call, as fillOurs also hands over three separate components.
    SDL_FillRect(s.sdlTarget, nullptr, SDL_MapRGB(s.sdlTarget->format, 30, 60, 90));
}
void sdlKeyPeer(Scene& s)
{
    SDL_BlitSurface(s.sdlKeyed, nullptr, s.sdlTarget, nullptr);
}
void sdlRlePeer(Scene& s)
{
    // SDL encodes an RLE surface at its first blit, so the first call carries that work too.
    SDL_BlitSurface(s.sdlKeyedRle, nullptr, s.sdlTarget, nullptr);
}
void sdlIndexedPeer(Scene& s)
{
    SDL_BlitSurface(s.sdlIndexed, nullptr, s.sdlTarget, nullptr);
}
void sdlRotatedPeer(Scene& s)
{
    // Centred on 400, 300, the point given to blitRotated; the null centre below makes SDL turn
    // about the middle of this rectangle.
    const SDL_Rect where = {400 - 128, 300 - 128, 256, 256};
    SDL_RenderCopyEx(s.renderer, s.spriteTexture, nullptr, &where, 30.0, nullptr, SDL_FLIP_NONE);
}
void pixmanOverPeer(Scene& s)
{
    // The source has no alpha, so the mask alone sets the blend: at 126, a channel of 200 over 100
    // gives about 149.
    pixman_image_composite32(PIXMAN_OP_OVER, s.pxSource, s.pxMask, s.pxTarget, 0, 0, 0, 0, 0, 0,
                             kWidth, kHeight);
}
void pixmanSolidOverPeer(Scene& s)
{
    pixman_image_composite32(PIXMAN_OP_OVER, s.pxSolid, nullptr, s.pxTarget, 0, 0, 0, 0, 0, 0,
                             kWidth, kHeight);
}
void pixmanAddPeer(Scene& s)
{
    // The target is not reset between iterations, so the sums build up and stay at the channel's
    // maximum.
    pixman_image_composite32(PIXMAN_OP_ADD, s.pxSource, nullptr, s.pxTarget, 0, 0, 0, 0, 0, 0,
                             kWidth, kHeight);
}

// The names are the keys by which cases are registered and looked up, so one name must go with one
// function throughout the table.
struct Pair
{
    const char* ours;
    void (*draw)(Scene&);
    const char* peer;
    void (*peerDraw)(Scene&);
};

// Eleven pairs with copy and fill used twice, which leaves 20 cases per depth. The order here is
// also the order of running.
const Pair kPairs[] = {
    {"copy", copyOurs, "memcpy", memcpyPeer},
    {"copy", copyOurs, "sdl_blit", sdlBlitPeer},
    {"fill", fillOurs, "memset", memsetPeer},
    {"fill", fillOurs, "sdl_fill", sdlFillPeer},
    {"masked_copy", maskedOurs, "sdl_colorkey", sdlKeyPeer},
    {"alpha_blend", alphaOurs, "pixman_over", pixmanOverPeer},
    {"constant_alpha", constantAlphaOurs, "pixman_over_solid", pixmanSolidOverPeer},
    {"add", addOurs, "pixman_add", pixmanAddPeer},
    {"span_list", spansOurs, "sdl_colorkey_rle", sdlRlePeer},
    {"palettised", palOurs, "sdl_blit_8bit", sdlIndexedPeer},
    {"rotated", rotatedOurs, "sdl_rotated", sdlRotatedPeer},
};

} // namespace

int main(int argc, char** argv)
{
    buildTrigTables();
    // Each pair's two sides next to each other; a case shared by two pairs runs once.
    std::vector<BenchCase> cases;
    // Looking up a new name creates it as false, so its first appearance registers the case and
    // later ones are skipped.
    std::map<std::string, bool> registered;
    for (int32_t bits : {32, 16})
        for (const Pair& pair : kPairs)
            for (const auto& [name, draw] : {std::pair{caseName(pair.ours, bits), pair.draw},
                                             std::pair{caseName(pair.peer, bits), pair.peerDraw}})
                if (!registered[name])
                {
                    registered[name] = true;
                    cases.push_back(drawCase(name, bits, draw));
                }
    RatioReporter reporter;
    runInRounds(argc, argv, cases, reporter);
    // Ours is printed with its depth and the peer without, as in "ratio copy_32 vs memcpy". Pairs
    // left out by a command-line filter print nothing.
    for (int32_t bits : {32, 16})
        for (const Pair& pair : kPairs)
            reporter.PrintRatio(caseName(pair.ours, bits), caseName(pair.peer, bits), pair.peer);
    benchmark::Shutdown();
    return 0;
}
