#include "base/internal_check.h"

#include <cstdio>
#include <cstdlib>

void InternalCheckFailed(const char* message) {
  if (message) std::fputs(message, stderr);
  std::fflush(nullptr);
  // Not abort(): the fatal-signal handler would turn it into the fatal end.
  std::_Exit(1);
}
