// scrambletool scramble|descramble IN OUT
// Scrambles a plain weapon, emitter or bank-description text the way the game's readers undo
// it (or shows a scrambled file as text). OUT is replaced whole, never left half-written.
#include "platform/paths.h"
#include "platform/scramble.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    const bool scramble = argc == 4 && std::strcmp(argv[1], "scramble") == 0;
    const bool descramble = argc == 4 && std::strcmp(argv[1], "descramble") == 0;
    if (!scramble && !descramble)
    {
        std::fprintf(stderr, "usage: scrambletool scramble|descramble IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "scrambletool: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
    {
        std::fprintf(stderr, "scrambletool: %s is too large\n", argv[2]);
        return 1;
    }
    const auto length = static_cast<int32_t>(bytes.size());
    if (scramble)
        scrambleFile(bytes.data(), length);
    else
        descrambleFile(bytes.data(), length);
    if (!replaceFileContents(argv[3], std::string(bytes.begin(), bytes.end())))
    {
        std::fprintf(stderr, "scrambletool: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
