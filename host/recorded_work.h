// Work that asynchronous handlers record and the execution loop performs between two
// instructions.
#pragma once

#include <atomic>
#include <cstdint>

#include "cpu/m68k.h"

struct KeyEvent {
  uint16_t what;
  uint32_t message;
  uint16_t modifiers;
};

// One writer (the keyboard handler) and one reader (the execution loop), no lock: the writer
// only advances `write`, the reader only `read`.
struct KeyEventRing {
  static constexpr uint32_t kCapacity = 64;
  KeyEvent events[kCapacity];
  std::atomic<uint32_t> read;
  std::atomic<uint32_t> write;
};

extern KeyEventRing KeyEventQueue;
extern std::atomic<uint32_t> ResetRequested;
extern std::atomic<uint32_t> PendingHostTicks;
extern std::atomic<uint32_t> HostInputPollDue;

// The recorders. Each is safe in a signal handler: it writes its own word, then marks the work
// with the special flag m68k_sf_host_work, which the execution loop tests after every
// instruction instead of the three words above.
// An event that finds the queue full is dropped.
bool QueueKeyEvent(const KeyEvent& event);
void RecordResetRequest();
void RecordHostTick();
// The window's input is due (the input timer, pc.h).
void RecordHostInputPoll();

void PerformRecordedHostWork();

// Called before every instruction of the execution loop and in the STOP wait.
inline void RunPendingHostWork() {
  if (m68k_special_flags() & m68k_sf_host_work) [[unlikely]]
    PerformRecordedHostWork();
}
