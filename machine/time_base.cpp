// Until the devices are built the time base makes no ticks: the processor core's instruction
// clock only counts.
#include "machine/time_base.h"

uint32_t InstructionsSinceTick;
uint32_t InstructionsPerTick;
std::atomic<uint32_t> TimeBaseCalibrated;

int TimeBaseInit() {
  InstructionsSinceTick = 0;
  TimeBaseCalibrated = 0;
  return 0;
}

void TimeBaseReset() { TimeBaseInit(); }

void HostTimerTick() {}
