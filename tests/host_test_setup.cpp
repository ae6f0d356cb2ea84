// The tests run the host layer in-process without a window: the program's own window is tried
// only by the tests that start it as a process.
#include "host/pc.h"

namespace {

const bool kWithoutWindow = (PcDisplayDoWithout(), true);

}  // namespace
