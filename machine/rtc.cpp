// Until the clock is built there is no parameter-RAM file to load.
#include "machine/rtc.h"

int RtcInit() { return 0; }
void RtcReset() {}
