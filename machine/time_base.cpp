// Until the devices are built the time base only counts instructions: nothing makes ticks yet.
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
