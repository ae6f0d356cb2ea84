// The guest's screen buffers at the top of guest RAM, in the format of base/guest_screen.h, and
// the two VIA lines wired to the screen: the page line, which chooses the buffer shown, and the
// horizontal blanking line.
#pragma once

#include <cstdint>

// The buffer shown: 1 the main one, 0 the alternate one. Only the page line writes it; a machine
// reset leaves it.
extern uint8_t ScreenPage;
uint8_t ScreenGetPageLine();
void ScreenSetPageLine(uint8_t value);
uint8_t ScreenGetHorizontalBlankLine();
void ScreenSetHorizontalBlankLine(uint8_t value);

// The buffers in host memory: the one that ScreenPage chooses, and the main one. Null while guest
// RAM is too small to hold the buffer (or not there at all).
const uint8_t* ShownScreen();
const uint8_t* MainScreen();
