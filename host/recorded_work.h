// Work that asynchronous handlers record and the execution loop performs between two
// instructions.
#pragma once

#include <atomic>
#include <cstdint>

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

// Appends an event; an event that finds the queue full is dropped. Safe in a signal handler.
bool QueueKeyEvent(const KeyEvent& event);

void PerformRecordedHostWork();

inline bool HostWorkRecorded() {
  return KeyEventQueue.read.load(std::memory_order_relaxed) != KeyEventQueue.write.load(std::memory_order_acquire) ||
         ResetRequested.load(std::memory_order_relaxed) != 0 || PendingHostTicks.load(std::memory_order_relaxed) != 0;
}

// Called before every instruction of the execution loop and in the STOP wait.
inline void RunPendingHostWork() {
  if (HostWorkRecorded()) [[unlikely]]
    PerformRecordedHostWork();
}
