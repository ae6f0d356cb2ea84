// The replacement floppy driver as the shell and the ROM loader see it.
#pragma once

#include <cstdint>

extern uint32_t FloppyDriverPatched;

// 1 when the drive (1 to 4) holds an image, 0 when not, -1 for any other drive number.
int DriveHasImage(int drive);
// Inserts the image file into the drive; only once the guest has opened the driver.
void DiskInsert(int drive, const char* path);

// Posts a disk-inserted event for every drive whose disk is new (every ninth tick).
void PostDiskInsertEvents();

int DiskDriverInit();
void DiskDriverReset();
