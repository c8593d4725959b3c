// The game as the player starts it, but entering the title first: the weapon-pack screen it
// would otherwise open with is not part of this build yet. The program's own main, renamed.
#include "src/core/scenes.h"

#define main programMain
#include "src/main/vardune.cpp"
#undef main

int main(int argc, char** argv)
{
    requestedScene = SCENE_TITLE;
    return programMain(argc, argv);
}
