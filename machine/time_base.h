// The time base: guest time counted in executed instructions.
#pragma once

#include <atomic>
#include <cstdint>

extern uint32_t InstructionsSinceTick;
extern uint32_t InstructionsPerTick;
extern std::atomic<uint32_t> TimeBaseCalibrated;

int TimeBaseInit();
void TimeBaseReset();

// Before every instruction that the execution loop fetches.
inline void InstructionTick() { ++InstructionsSinceTick; }

// One host tick of the calibration phase.
void HostTimerTick();
