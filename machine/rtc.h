// The real-time clock and its parameter RAM.
#pragma once

int RtcInit();
void RtcReset();
