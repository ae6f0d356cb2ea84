// The guest's screen as the Macintosh Plus keeps it: 512 x 342 pixels, one bit each, rows of 64
// bytes one after the other, the leftmost pixel of a byte in its bit 7, a set bit black. Where the
// guest keeps it is the machine's (machine/screen.h); where it lies on the display, the host's.
#pragma once

#include <cstdint>

constexpr uint32_t kGuestScreenWidth = 512;
constexpr uint32_t kGuestScreenHeight = 342;
constexpr uint32_t kGuestScreenBytesPerRow = kGuestScreenWidth / 8;
constexpr uint32_t kGuestScreenBytes = kGuestScreenBytesPerRow * kGuestScreenHeight;
static_assert(kGuestScreenBytes == 21888);
