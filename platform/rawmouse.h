// One position and button record per physical mouse, kept from raw-input reports. The screens
// read only the single pointer; these records are there for input of several mice.
#pragma once
#include "platform/os/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint8_t kRawLeftButton = 1;
constexpr uint8_t kRawRightButton = 2;

struct RawMouseDevice
{
    int x = 0; // in the device's own units, from the game area's centre
    int y = 0;
    uint8_t buttons = 0; // held
    uint8_t pressed = 0; // went down at some time; never cleared here
    int wheel = 0;       // sum of the deltas, 120 per notch
    uintptr_t handle = 0;
    std::string name; // the device's name, or its handle as "0x%x"
};

struct RawMouse
{
    std::vector<std::unique_ptr<RawMouseDevice>> devices; // in the order they first reported
    int enabled = 0;                                      // reports are taken only while 1
    int centreX = 0;
    int centreY = 0;
};

extern RawMouse rawMouse;

// Registers for raw mouse reports; `enabled` says whether the system gives them.
void startRawMice();
void handleRawInput(const os::RawMouseReport& report);
// The device's record, made when needed (a re-plugged device keeps its record by its name);
// null for a null handle.
RawMouseDevice* findRawMouseDevice(uintptr_t handle);
// Every record to the centre of the game area.
void centreRawMice();
void releaseRawMice();
