// The monitor ("Debugger") and the run loop that starts and resumes the processor.
#pragma once

#include <atomic>
#include <cstdint>

// Shared with the break handler; changed by a single store. (The run-control words
// DebuggerFlag and DriveToMount are the processor core's, cpu/m68k.h.)
extern std::atomic<uint32_t> DumpAbort;     // set by the break handler; stops a memory dump
extern uint32_t AutoGo;                     // 1: the next turn runs "g" without reading a line

// Runs the processor and the monitor until "q" or the end of standard input. With DebuggerFlag
// at 0 it starts with an automatic "g"; otherwise it shows the stop and prompts at once.
void DebuggerLoop();
// The handler of the interrupt signal: back to the console, stop a memory dump, request a break
// and the processor's stop.
void DebuggerBreak(int signal);
// Asks for the image of the drive in DriveToMount and inserts it.
void PromptDiskImage();
// Prints the lines of 16 words from the address; returns the address after the last word shown.
uint32_t DumpMemory(uint32_t address, uint32_t lines);
