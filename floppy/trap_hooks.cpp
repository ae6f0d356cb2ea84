// The floppy subsystem's two hooks in the processor's illegal-instruction path.
#include "floppy/trap_hooks.h"

#include "floppy/disk_driver.h"

int ALineTrapHook() { return TryPatchFloppyDriver(); }

int IllegalWordHook() { return DispatchDriverEntry(); }
