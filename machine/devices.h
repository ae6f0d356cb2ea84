// The emulated machine's device lists: the fixed order in which every module of the machine
// starts and resets.
#pragma once

// Runs every init operation, even after one has failed, and returns the sum of their results.
int InitAllDevices();
// Every machine reset and the guest's RESET instruction.
void ResetAllDevices();
// The monitor's "R" and the reset hot key: the machine reset with the processor.
void RestartMachine();

// Puts the device models behind the I/O decoder's areas (at start-up).
void InstallDeviceRegisters();
