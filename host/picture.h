// Where the guest's screen (base/guest_screen.h) lies in the 640 x 480 graphics mode: centred,
// from row 69 and pixel column 64, which is byte 8 of the row.
#pragma once

#include <cstdint>

#include "base/guest_screen.h"
#include "host/pc.h"

constexpr uint32_t kPictureLeft = (kPcScreenWidth - kGuestScreenWidth) / 2;
constexpr uint32_t kPictureTop = (kPcScreenHeight - kGuestScreenHeight) / 2;
static_assert(kPictureLeft % 8 == 0, "the picture's rows start on a byte of video memory");
// The picture's first byte in video memory.
constexpr uint32_t kPictureOffset = kPictureTop * kPcBytesPerRow + kPictureLeft / 8;
static_assert(kPictureOffset == 0x1598);
