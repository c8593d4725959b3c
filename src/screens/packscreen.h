// The weapon-pack screen, the first scene: installs new packs, lists every loaded weapon file
// and offers the weapon store and the title.
#pragma once
#include "platform/input.h"
#include "platform/linkedlist.h"
#include "platform/pixelformat.h"
#include "src/screens/common.h"

#include <string>
#include <vector>

constexpr const char* kWeaponStoreAddress = "https://hillside-works.example/weapon-store";

extern LinkedList<PanelHotspot> packScreenButtons; // store, then continue
extern MousePos packScreenMouse;
extern int packScreenHover;

void trailerInitialize();
void trailerUpdate();
void trailerDraw();
void trailerRenderBackground();
void trailerReformat(const PixelFormat& format);

// One 4 ms step of the two image buttons: a release over a pressed button runs it.
void stepPackScreenButtons();
void openStorePage();
void continueToTitle();

// The panel's lines under its title and rule: one per loaded weapon file, a blank, the total.
std::vector<std::string> weaponPackLines();
