// Start-up and the normal end.
#pragma once

#include "shell/exit_status.h"

// Connects the lower layers to the higher ones they call: the processor's reset, recorded-work,
// idle, trap and console hooks and its floating-point unit, the memory map's change and
// interrupt-acknowledge hooks and its device registers, the host's calls into the machine and the
// disk drives, its configuration write and normal end, the time base's calls into the host and
// the devices, the ROM loader's note. The first step of the program, and of every test bench that runs the
// machine.
void InstallLayerHooks();

// The last steps of the normal end: configuration written, quit message, default signal
// actions, then the exit status: 0, or kExitCannotStart after a refused start. Does not return.
[[noreturn]] void QuitEmulator(int exit_status);

// The normal end from the main flow: the host restore (when the host was started), then
// QuitEmulator.
[[noreturn]] void NormalEnd();

int KelbMain(int argc, char** argv);
