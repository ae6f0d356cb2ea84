// The Macintosh keyboard model and the posting of key events into the guest's event queue.
#pragma once

#include <cstdint>

// The answer to the last command, and whether key events are posted (from the first
// model-number command on, for the rest of the run).
extern uint8_t KeyboardReply;
extern uint8_t KeyEventsEnabled;

// A command byte from the VIA's shift register, and the byte the keyboard presents back.
void KeyboardCommand(uint8_t byte);
uint8_t KeyboardResponse();

// The guest's event queue: the low-memory words that describe it and its 22-byte elements.
constexpr uint32_t kSysEvtBuf = 0x146;
constexpr uint32_t kEventQueueHead = 0x14C;
constexpr uint32_t kEventQueueTail = 0x150;
constexpr uint32_t kEvtBufCnt = 0x154;
constexpr uint32_t kTicks = 0x16A;
constexpr uint32_t kMousePoint = 0x830;
constexpr uint32_t kEventElementSize = 22;
constexpr uint16_t kEventQueueType = 4;

// Appends one element to the guest's event queue: into the slot after the last element, or,
// when that slot lies outside the buffer or is taken, into the buffer's first free slot. The
// event is dropped when the buffer is full or the queue's words do not describe a queue in
// guest RAM.
void PostMacEvent(uint16_t what, uint32_t message, uint16_t modifiers);
