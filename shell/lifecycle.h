// Start-up, the device lists and the normal end.
#pragma once

#include <atomic>
#include <cstdint>

int InitAllDevices();
void ResetAllDevices();
void RestartMachine();

// The last steps of the normal end: configuration written, quit message, default signal
// actions, exit status 0. Does not return.
[[noreturn]] void QuitEmulator();

// The normal end from the main flow: the host restore (when the host was started), then
// QuitEmulator.
[[noreturn]] void NormalEnd();

int KelbMain(int argc, char** argv);
