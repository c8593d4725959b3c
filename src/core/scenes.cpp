/*
 * Holds the table of scenes and switches between them. A screen writes requestedScene, and
 * changeScene compares it with currentScene at the next frame, terminates the old row and
 * initializes the new one. Rows with a name but no entry points count as not built.
 */
#include "src/core/scenes.h"

#include "src/core/gamelog.h"
#include "src/screens/match.h"
#include "src/screens/menu.h"
#include "src/screens/packscreen.h"
#include "src/screens/title.h"

SceneEntry sceneTable[kLastScene + 1] = {
    {},
    {"trailer", trailerInitialize, nullptr, trailerUpdate, trailerDraw, trailerRenderBackground,
     trailerReformat},
    {"title", titleInitialize, titleTerminate, titleUpdate, titleDraw, titleRenderBackground,
     titleReformat},
    {"menu", menuInitialize, menuTerminate, menuUpdate, menuDraw, menuRenderBackground,
     menuReformat},
    {"options"},
    {"shop"},
    {"game", gameInitialize, gameTerminate, gameUpdate, gameDraw, gameRenderBackground,
     gameReformat},
    {"lobby"},
    {"create"},
    {"chat"},
    {"firewall"},
};

// currentScene starts at -1, so the first changeScene sees a difference and enters the trailer
// without terminating a scene.
int requestedScene = SCENE_TRAILER;
int currentScene = -1;
int updatingScene = 0;
int gameMode = MODE_TARGET_PRACTICE;

const SceneEntry* sceneEntry(int id)
{
    if (id < kFirstScene || id > kLastScene)
        return nullptr;
    return &sceneTable[id];
}

void terminateCurrentScene()
{
    const SceneEntry* scene = sceneEntry(currentScene);
    if (!scene)
    {
        logGame("default terminate\n");
        return;
    }
    logGame("%s terminate\n", scene->logWord);
    if (scene->terminate)
        scene->terminate();
}

bool sceneIsBuilt(const SceneEntry& scene)
{
    return scene.initialize || scene.terminate || scene.update || scene.draw ||
           scene.renderBackground || scene.reformat;
}

bool changeScene()
{
    if (requestedScene == currentScene)
        return false;
    const SceneEntry* requested = sceneEntry(requestedScene);
    const SceneEntry* current = sceneEntry(currentScene);
    // A screen asking for one that does not exist yet starts over instead of going blank.
    if (current && requested && !sceneIsBuilt(*requested))
    {
        logGame("scene %d is not built\n", requestedScene);
        requestedScene = currentScene;
        terminateCurrentScene();
        logGame("%s initialize\n", current->logWord);
        if (current->initialize)
            current->initialize();
        return true;
    }
    logGame("scene change from %d to %d\n", currentScene, requestedScene);
    terminateCurrentScene();
    // Set before initialize runs, so a request made inside initialize is compared with the new
    // scene on the next frame. An id outside the table gets here too: it logs "default" and has no
    // entry point to run.
    currentScene = requestedScene;
    const SceneEntry* scene = sceneEntry(currentScene);
    logGame("%s initialize\n", scene ? scene->logWord : "default");
    if (scene && scene->initialize)
        scene->initialize();
    return true;
}
