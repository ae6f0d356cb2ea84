// The program's exit statuses besides 0, that of the normal end and of the usage text, so that a
// script or a launcher can tell that nothing ran.
#pragma once

// The program could not start (the same status as the fatal end's).
constexpr int kExitCannotStart = 1;
// The command line or the configuration file is in error.
constexpr int kExitUsageError = 2;
// The usage text that was asked for could not be written.
constexpr int kExitUnwritten = 1;
