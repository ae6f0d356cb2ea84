// The real-time clock and its parameter RAM, reached through three lines of the VIA's port B.
#pragma once

#include <cstdint>

int RtcInit();
void RtcReset();
// One second of guest time (every ninth tick).
void RtcTickSecond();
int PramLoad();
void PramSave();

uint8_t RtcGetEnableLine();
void RtcSetEnableLine(uint8_t value);
uint8_t RtcGetClockLine();
void RtcSetClockLine(uint8_t value);
uint8_t RtcGetDataLine();
void RtcSetDataLine(uint8_t bit);
