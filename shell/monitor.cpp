#include "shell/monitor.h"

std::atomic<uint32_t> DebuggerFlag;
std::atomic<uint32_t> DriveToMount;
std::atomic<uint32_t> DumpAbort;
uint32_t AutoGo;

void DebuggerLoop() {}
void DebuggerBreak(int) {}
void PromptDiskImage() {}
uint32_t DumpMemory(uint32_t address, uint32_t) { return address; }
