// Until the replacement driver is built the guest never opens it: the drives stay empty and
// the ROM is never patched.
#include "floppy/disk_driver.h"

uint32_t FloppyDriverPatched;

int DriveHasImage(int drive) { return drive >= 1 && drive <= 4 ? 0 : -1; }

void DiskInsert(int, const char*) {}

void PostDiskInsertEvents() {}

int DiskDriverInit() { return 0; }

void DiskDriverReset() { FloppyDriverPatched = 0; }
