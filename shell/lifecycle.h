// Start-up and the normal end.
#pragma once

// Connects the lower layers to the higher ones they call: the processor's reset, recorded-work,
// idle, trap and console hooks, the memory map's change and interrupt-acknowledge hooks and its
// device registers, the host's configuration write. The first step of the program, and of every
// test bench that runs the machine.
void InstallLayerHooks();

// The last steps of the normal end: configuration written, quit message, default signal
// actions, exit status 0. Does not return.
[[noreturn]] void QuitEmulator();

// The normal end from the main flow: the host restore (when the host was started), then
// QuitEmulator.
[[noreturn]] void NormalEnd();

int KelbMain(int argc, char** argv);
