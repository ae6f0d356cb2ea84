// The monitor ("Debugger") and the run loop that starts and resumes the processor.
#pragma once

#include <atomic>
#include <cstdint>

// Words shared with the asynchronous handlers; each is changed by a single store.
extern std::atomic<uint32_t> DebuggerFlag;  // 1: a stop returns to the monitor; 0: it ends the program
extern std::atomic<uint32_t> DriveToMount;  // drive whose insert-disk key stopped the processor
extern std::atomic<uint32_t> DumpAbort;
extern uint32_t AutoGo;

void DebuggerLoop();
void DebuggerBreak(int signal);
void PromptDiskImage();
uint32_t DumpMemory(uint32_t address, uint32_t lines);
