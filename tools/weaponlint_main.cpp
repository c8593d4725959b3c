// weaponlint FILE...
// Checks our weapon sources together (a name may be defined in one file and used in another);
// prints every error and fails when there is any, so the build stops before scrambling them.
#include "tools/textfile.h"
#include "tools/weaponlint.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: weaponlint WEAPON-FILE...\n");
        return 2;
    }
    WeaponLint lint;
    for (int i = 1; i < argc; ++i)
    {
        std::string text;
        if (!readTextFile(argv[i], text))
        {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        lint.addFile(argv[i], text);
    }
    const std::vector<std::string> errors = lint.finish();
    for (const std::string& error : errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    return errors.empty() ? 0 : 1;
}
