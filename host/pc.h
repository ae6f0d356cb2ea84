// The PC that the host layer is written against: a video adapter with its BIOS mode switch and
// 64 KB of video memory, a keyboard controller that raises its interrupt for every scan-code
// byte, a mouse driver with an event routine, and the console. Built here on top of a window
// system (display.cpp) and POSIX, so that the keyboard, mouse and video code of the host layer
// reads as it would on the PC itself. Only host/ and its tests include this header.
#pragma once

#include <atomic>
#include <cstdint>

// ---- Video ---------------------------------------------------------------------------------

constexpr uint8_t kPcTextMode = 0x03;
constexpr uint8_t kPcGraphicsMode = 0x11;  // 640 x 480, one bit per pixel, 80 bytes per row
constexpr uint32_t kPcScreenWidth = 640;
constexpr uint32_t kPcScreenHeight = 480;
constexpr uint32_t kPcBytesPerRow = 80;
constexpr uint32_t kPcVideoMemorySize = 0x10000;  // the window at physical 0xA0000

// Video memory as mode 11h uses it: row after row, the leftmost pixel in bit 7, a set bit lit.
extern uint8_t PcVideoMemory[kPcVideoMemorySize];

// The video BIOS: the current mode and the mode switch. Setting the graphics mode clears video
// memory and shows it; setting a text mode returns the display to the console and leaves the
// last picture where it is. Both are safe in a signal handler as far as the text modes go.
uint8_t PcGetVideoMode();
void PcSetVideoMode(uint8_t mode);
// Video memory has changed: the display shows it at its next refresh.
void PcVideoMemoryWritten();

// ---- Keyboard ------------------------------------------------------------------------------

// The keyboard controller: each byte the keyboard sends is latched in port 60h and raises the
// keyboard interrupt, whose handler reads the port. Without a handler the byte is lost (the
// console has its own keyboard).
using PcInterruptHandler = void (*)();
PcInterruptHandler PcGetKeyboardVector();
void PcSetKeyboardVector(PcInterruptHandler handler);
uint8_t PcReadKeyboardPort();
void PcEndOfInterrupt();
// Delivers one scan-code byte as the keyboard would (the window's key events, and tests).
void PcKeyboardSend(uint8_t byte);

// ---- Mouse ---------------------------------------------------------------------------------

// The registers the mouse driver hands its event routine: the event's cause, the buttons
// (bit 0 left, 1 right, 2 middle), the horizontal and the vertical position.
struct PcMouseEvent {
  uint16_t mask;
  uint16_t buttons;
  uint16_t x;
  uint16_t y;
};
using PcMouseRoutine = void (*)(const PcMouseEvent& event);

// Event causes, as the driver reports them and as an event mask selects them.
constexpr uint16_t kPcMouseMoved = 0x01;
constexpr uint16_t kPcMouseLeftDown = 0x02;
constexpr uint16_t kPcMouseLeftUp = 0x04;
constexpr uint16_t kPcMouseRightDown = 0x08;
constexpr uint16_t kPcMouseRightUp = 0x10;
constexpr uint16_t kPcMouseMiddleDown = 0x20;
constexpr uint16_t kPcMouseMiddleUp = 0x40;
constexpr uint16_t kPcMouseAllEvents = 0x7F;

// Function 0: resets the driver; false when there is none.
bool PcMouseReset();
// Function 0Ch: the event routine and the events it wants; mask 0 removes it.
void PcMouseSetEventRoutine(uint16_t mask, PcMouseRoutine routine);
// The driver's position and buttons changed (the window's mouse events, and tests): the event
// routine is called when the mask wants one of the causes.
void PcMouseReport(uint16_t causes, uint16_t buttons, uint16_t x, uint16_t y);
// Whether a mouse driver is there. The window system's driver always is; tests take it away.
extern bool PcMouseDriverPresent;

// ---- The display window --------------------------------------------------------------------

// Opens the window that shows video memory, once; says once on the error stream that there is
// none when no display can be had. True while a window is open.
bool PcDisplayOpen();
bool PcDisplayAvailable();
// Runs without a window from now on, without a word (the tests that run the host in-process).
void PcDisplayDoWithout();
// Closes the window at the normal end.
void PcDisplayClose();
// Takes the window's pending events (keys to the keyboard controller, pointer to the mouse
// driver, a close request) and shows video memory when it changed. On the main flow only.
void PcDisplayPoll();
// True once the user has asked to close the window.
bool PcDisplayCloseRequested();
// The window's title says whether the machine is stopped at the monitor, whose prompt is in
// the terminal, or runs. Safe in a signal handler: the title changes at the next poll.
void PcDisplaySayStopped(bool stopped);

// The window's events come in at a bounded rate: a timer marks the poll as recorded host work.
void PcStartInputTimer();
// Safe in a signal handler.
void PcStopInputTimer();

// ---- The console ---------------------------------------------------------------------------

// Waits until standard input has something to read, keeping the window alive meanwhile. False
// when the user closed the window instead.
bool PcWaitForConsoleInput();
