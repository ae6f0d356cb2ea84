// Until the replacement floppy driver is built neither hook serves anything.
#include "floppy/trap_hooks.h"

int ALineTrapHook() { return 0; }
int IllegalWordHook() { return 0; }
