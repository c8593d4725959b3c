// rockart SOURCE FOLDER: the terrain's rock tiles and their bank lines.
#include "tools/rockart.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: rockart SOURCE FOLDER\n");
        return 2;
    }
    std::string error;
    if (!buildRockArt(argv[1], argv[2], error))
    {
        std::fprintf(stderr, "rockart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
