// The trap bridge: runs one guest operating-system trap to completion from emulator code by
// single-stepping the processor.
#pragma once

#include <cstdint>

// Guest address of the private word from which bridged traps run; the return from the trap
// lands on the word after it, which the guest never reaches otherwise. 0 until the driver is
// patched (the word lies in the patched driver).
extern uint32_t TrapTrampoline;

// The most instructions a bridged trap may take. A trap that has not returned by then, or that
// stops the processor (nothing can wake it inside the bridge), ends the program through the
// fatal end with a message naming the trap.
extern uint32_t TrapBridgeStepLimit;
constexpr uint32_t kDefaultTrapBridgeStepLimit = 50'000'000;

// Runs the A-line trap from the trampoline; the guest registers then hold its results (the
// caller loads D0 and A0 before and saves what it wants kept). The PC, the trace state and the
// trampoline word are as they were.
void CallMacTrap(uint32_t trap);

// Runs the A-line trap whose word stands at the PC and leaves the PC behind it.
void RunTrapAtPC();
