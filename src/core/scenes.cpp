#include "src/core/scenes.h"

#include "src/core/gamelog.h"
#include "src/screens/packscreen.h"

SceneEntry sceneTable[kLastScene + 1] = {
    {},
    {"trailer", trailerInitialize, nullptr, trailerUpdate, trailerDraw, trailerRenderBackground,
     trailerReformat},
    {"title"},
    {"menu"},
    {"options"},
    {"shop"},
    {"game"},
    {"lobby"},
    {"create"},
    {"chat"},
    {"firewall"},
};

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

bool changeScene()
{
    if (requestedScene == currentScene)
        return false;
    logGame("scene change from %d to %d\n", currentScene, requestedScene);
    terminateCurrentScene();
    currentScene = requestedScene;
    const SceneEntry* scene = sceneEntry(currentScene);
    logGame("%s initialize\n", scene ? scene->logWord : "default");
    if (scene && scene->initialize)
        scene->initialize();
    return true;
}
