// Builds the game's sound effects: every "NAME.sfx" recipe given becomes "OUT/NAME.wav".
//   sfxsynth OUT recipe.sfx...
#include "tools/synth.h"
#include "tools/textfile.h"

#include <cstdio>
#include <string>

// Recipes are handled in argument order and the first failure ends the run with 1, so WAVs
// finished before it stay in place.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: sfxsynth OUTPUT-FOLDER RECIPE.sfx...\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const std::string source = argv[i];
        std::string text;
        std::string error;
        synth::Recipe recipe;
        // A failed read skips the parser and leaves `error` empty, which is what selects
        // "unreadable" below.
        if (!readTextFile(source, text) || !synth::parseRecipe(text, recipe, error))
        {
            fprintf(stderr, "%s: %s\n", source.c_str(),
                    error.empty() ? "unreadable" : error.c_str());
            return 1;
        }
        const size_t slash = source.find_last_of('/');
        std::string name = source.substr(slash == std::string::npos ? 0 : slash + 1);
        // "fx/boom.sfx" becomes "boom"; a name without ".sfx" is kept whole, as substr takes npos
        // to mean the rest.
        name = name.substr(0, name.rfind(".sfx"));
        const std::string target = folder + "/" + name + ".wav";
        if (!synth::writeWav(target, recipe.rate, synth::render(recipe)))
        {
            fprintf(stderr, "%s: cannot write\n", target.c_str());
            return 1;
        }
    }
    return 0;
}
