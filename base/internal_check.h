// Internal consistency checks that ordinary input cannot reach.
#pragma once

// Prints the message (when not null) on standard error and ends the program at once with exit
// status 1: no fatal end, no configuration file, no at-exit work.
[[noreturn]] void InternalCheckFailed(const char* message);
