// The host tick: two periods of the PC's 18.2 Hz system timer, so that nine make a second of guest
// time. The host's interval timer delivers one every tick while the time base calibrates, and the
// time base turns host time back into instructions by it in the STOP wait: both go by this figure.
#pragma once

#include <cstdint>

constexpr uint64_t kHostTickNanoseconds = 109'850'000;
