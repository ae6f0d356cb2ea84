// The floppy subsystem's hooks in the illegal-instruction path: each returns 1 when it has
// served the word at the PC.
#pragma once

int ALineTrapHook();
int IllegalWordHook();
