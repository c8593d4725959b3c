/*
 * Keeps a position, button and wheel record for each mouse that has sent a raw report.
 * startRawMice sets the enabled flag, then handleRawInput looks up the record by device handle,
 * creating it on first sight, and adds the report to it. New records start at the centre last
 * stored by centreRawMice, which is 0,0 before its first call.
 */
#include "platform/rawmouse.h"

#include "platform/shell.h"

#include <cstdio>

RawMouse rawMouse;

namespace {

constexpr int kAbsoluteMove = 0x1;
constexpr int kLeftDown = 0x0001;
constexpr int kLeftUp = 0x0002;
constexpr int kRightDown = 0x0004;
constexpr int kRightUp = 0x0008;
constexpr int kWheel = 0x0400;

void applyButton(RawMouseDevice& device, int flags, int down, int up, uint8_t bit)
{
    // A report carrying both flags counts as a press. A release clears only the held bit, so
    // pressed still remembers the click.
    if (flags & down)
    {
        device.buttons |= bit;
        device.pressed |= bit;
    }
    else if (flags & up)
        device.buttons &= uint8_t(~bit);
}

} // namespace

void startRawMice()
{
    rawMouse.enabled = os::registerRawMice() ? 1 : 0;
}

RawMouseDevice* findRawMouseDevice(uintptr_t handle)
{
    for (const auto& device : rawMouse.devices)
        if (device->handle == handle)
            return device.get();
    char name[2048];
    if (os::rawMouseName(handle, name, sizeof name))
    {
        for (const auto& device : rawMouse.devices)
            if (device->name == name)
            {
                // Storing the new handle lets the next report match in the first loop, without
                // asking for the name again.
                device->handle = handle;
                return device.get();
            }
    }
    else
        snprintf(name, sizeof name, "0x%llx", static_cast<unsigned long long>(handle));
    if (handle == 0)
        return nullptr;
    auto device = std::make_unique<RawMouseDevice>();
    device->x = rawMouse.centreX;
    device->y = rawMouse.centreY;
    device->handle = handle;
    device->name = name;
    // Records live behind unique_ptr, so pointers returned earlier stay valid when the vector
    // grows; only releaseRawMice ends them.
    rawMouse.devices.push_back(std::move(device));
    return rawMouse.devices.back().get();
}

void handleRawInput(const os::RawMouseReport& report)
{
    if (!report.fromMouse)
        return;
    RawMouseDevice* device = findRawMouseDevice(report.device);
    if (!device)
        return;
    if (report.flags & kAbsoluteMove)
    {
        device->x = report.lastX;
        device->y = report.lastY;
    }
    else
    {
        device->x += report.lastX;
        device->y += report.lastY;
    }
    applyButton(*device, report.buttonFlags, kLeftDown, kLeftUp, kRawLeftButton);
    applyButton(*device, report.buttonFlags, kRightDown, kRightUp, kRawRightButton);
    // The cast restores the sign of a 16-bit delta: 0xFF88 counts as -120, one notch back.
    if (report.buttonFlags & kWheel)
        device->wheel += int16_t(report.buttonData);
}

void centreRawMice()
{
    rawMouse.centreX = shellState.gameWidth / 2;
    rawMouse.centreY = shellState.gameHeight / 2;
    for (const auto& device : rawMouse.devices)
    {
        device->x = rawMouse.centreX;
        device->y = rawMouse.centreY;
    }
}

void releaseRawMice()
{
    rawMouse.devices.clear();
    rawMouse.enabled = 0;
}
