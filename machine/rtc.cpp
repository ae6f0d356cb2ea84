// Until the clock is built there is no parameter-RAM file to load and the lines read 0.
#include "machine/rtc.h"

int RtcInit() { return 0; }
void RtcReset() {}
void RtcTickSecond() {}
int PramLoad() { return 0; }
void PramSave() {}

uint8_t RtcGetEnableLine() { return 0; }
void RtcSetEnableLine(uint8_t) {}
uint8_t RtcGetClockLine() { return 0; }
void RtcSetClockLine(uint8_t) {}
uint8_t RtcGetDataLine() { return 0; }
void RtcSetDataLine(uint8_t) {}
