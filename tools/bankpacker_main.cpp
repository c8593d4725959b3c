// bankpacker SOURCE.bank OUT.bbk [-I FOLDER]...
// Writes OUT.bbk (scrambled) and the data file the source names, beside it. Exit code 1 and
// nothing written when the source is faulty.
#include "tools/bankpacker.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    std::vector<std::string> searchFolders;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-I") == 0 && i + 1 < argc)
            searchFolders.emplace_back(argv[++i]);
        else
            files.emplace_back(argv[i]);
    }
    if (files.size() != 2)
    {
        std::fprintf(stderr, "usage: bankpacker SOURCE.bank OUT.bbk [-I FOLDER]...\n");
        return 2;
    }
    Bank bank;
    std::string error;
    if (!readBankSource(files[0], searchFolders, bank, error) || !writeBank(bank, files[1], error))
    {
        std::fprintf(stderr, "bankpacker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
