// The time base: guest time counted in executed instructions (the processor core's instruction
// clock, cpu/instruction_clock.h, counts them).
#pragma once

#include <atomic>
#include <cstdint>

extern uint32_t InstructionsSinceTick;
extern uint32_t InstructionsPerTick;
extern std::atomic<uint32_t> TimeBaseCalibrated;

int TimeBaseInit();
void TimeBaseReset();

// One host tick of the calibration phase.
void HostTimerTick();
