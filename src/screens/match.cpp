#include "src/screens/match.h"

int gamePhase = PHASE_AIM;
int shotInProgress = 0;
int turnDone = 0;
int turnCount = 0;
int volley = 0;
int winner = -1;
int allWeaponsMode = 0;
int firstStateCapture = 1;
int matchMouseRestore = 0;
MousePos matchMouseStart;
Image* crosshairImage = nullptr;
uint32_t fireLayerColour = 0;
uint32_t gasLayerColour = 0;
uint32_t fogLayerColour = 0;
int leavingGame = 0;
double leaveFade = 0.0;
int shownScore[2] = {};
int bigPopSound = -1;
int popSound = -1;
int wooshPopSound = -1;
int cannonPopSound = -1;
MsgBox endGameBox;
Button chatButton;
