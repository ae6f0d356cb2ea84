// Until the host timers are built no host tick arrives: the time base never ends its calibration.
#include "host/host.h"

int StartIntervalTimer() { return 1; }
void StopIntervalTimer() {}
int InstallTimerInterrupt() { return 1; }
void RemoveTimerInterrupt() {}
