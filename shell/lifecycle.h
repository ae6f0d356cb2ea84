// Start-up and the normal end.
#pragma once

// Connects the lower layers to the higher ones they call: the processor's reset, recorded-work,
// idle, trap and console hooks, the memory map's change and interrupt-acknowledge hooks and its
// device registers, the host's configuration write. The first step of the program, and of every
// test bench that runs the machine.
void InstallLayerHooks();

// The exit statuses besides 0, that of the normal end and of the usage text: the program could
// not start (the same status as the fatal end's), or the command line or the configuration file
// is in error; so that a script or a launcher can tell that nothing ran.
constexpr int kExitCannotStart = 1;
constexpr int kExitUsageError = 2;

// The last steps of the normal end: configuration written, quit message, default signal
// actions, then the exit status: 0, or kExitCannotStart after a refused start. Does not return.
[[noreturn]] void QuitEmulator(int exit_status);

// The normal end from the main flow: the host restore (when the host was started), then
// QuitEmulator.
[[noreturn]] void NormalEnd();

int KelbMain(int argc, char** argv);
