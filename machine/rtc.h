// The real-time clock and its parameter RAM, reached through three lines of the VIA's port B:
// chip enable (bit 2, 0 = enabled), data clock (bit 1) and serial data (bit 0).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kPramSize = 20;

// The chip's state. The seconds counter exists twice, each copy a count of seconds since the
// start of 1904 stored least significant byte first; the parameter RAM holds its bytes 0x10 to
// 0x1F, then 0x08 to 0x0B, which is also the order of the parameter-RAM file.
extern uint8_t RtcEnableLine;
extern uint8_t RtcClockLine;
extern uint8_t RtcAwaitingData;
extern uint8_t RtcCommand;
extern uint8_t RtcShift;
extern uint8_t RtcBitCount;
extern uint8_t RtcSeconds[2][4];
extern uint8_t Pram[kPramSize];

// Where the clock's start value comes from: the host's local date and time as seconds since the
// start of 1904. Tests put a fixed clock in its place.
using RtcClockSource = uint32_t (*)();
extern RtcClockSource RtcHostClock;
uint32_t RtcLocalTimeSince1904();

// The parameter-RAM file, "Kelb.PRA" in the current folder; tests point it elsewhere.
extern std::string PramFileName;
// Set once a failed write of the file has been reported, so that it is reported only once.
extern bool PramSaveFailureReported;

int RtcInit();
void RtcReset();
// One second of guest time (every ninth tick).
void RtcTickSecond();
int PramLoad();
void PramSave();

uint8_t RtcGetEnableLine();
void RtcSetEnableLine(uint8_t value);
uint8_t RtcGetClockLine();
void RtcSetClockLine(uint8_t value);
uint8_t RtcGetDataLine();
void RtcSetDataLine(uint8_t bit);
