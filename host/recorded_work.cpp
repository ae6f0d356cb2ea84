// Performs, between two instructions, the work that asynchronous handlers recorded.
#include "host/recorded_work.h"

#include "host/host.h"
#include "host/keyboard_interrupt.h"

KeyEventRing KeyEventQueue;
std::atomic<uint32_t> ResetRequested;
std::atomic<uint32_t> PendingHostTicks;
std::atomic<uint32_t> HostInputPollDue;

namespace {

void MarkHostWork() { m68k_cpu.special_flags.fetch_or(m68k_sf_host_work, std::memory_order_release); }

// A Macintosh keyboard's events reach the system through the VIA's level-1 interrupt, so they
// wait while the guest masks it: the guest updates its event queue with interrupts masked, and
// an element posted in the middle of that would be lost or corrupt the queue. Waiting events go
// at the next recorded work with the mask at 0 (the window's input poll marks some regularly).
void PostQueuedKeyEvents() {
  while (m68k_cpu.interrupt_mask == 0) {
    const uint32_t read = KeyEventQueue.read.load(std::memory_order_relaxed);
    if (read == KeyEventQueue.write.load(std::memory_order_acquire)) break;
    const KeyEvent event = KeyEventQueue.events[read % KeyEventRing::kCapacity];
    KeyEventQueue.read.store(read + 1, std::memory_order_release);
    HostOut.post_mac_event(event.what, event.message, event.modifiers);
  }
}

}  // namespace

bool QueueKeyEvent(const KeyEvent& event) {
  const uint32_t write = KeyEventQueue.write.load(std::memory_order_relaxed);
  if (write - KeyEventQueue.read.load(std::memory_order_acquire) >= KeyEventRing::kCapacity) return false;
  KeyEventQueue.events[write % KeyEventRing::kCapacity] = event;
  KeyEventQueue.write.store(write + 1, std::memory_order_release);
  MarkHostWork();
  return true;
}

void RecordResetRequest() {
  ResetRequested.store(1, std::memory_order_relaxed);
  MarkHostWork();
}

void RecordHostTick() {
  PendingHostTicks.fetch_add(1, std::memory_order_relaxed);
  MarkHostWork();
}

void RecordHostInputPoll() {
  HostInputPollDue.store(1, std::memory_order_relaxed);
  MarkHostWork();
}

void PerformRecordedHostWork() {
  // Cleared before the words are read: work recorded meanwhile marks itself again.
  m68k_cpu.special_flags.fetch_and(~m68k_sf_host_work, std::memory_order_acquire);
  // The window's input first: the keyboard interrupt that it raises records events and requests
  // that are then performed below, as those of a keyboard that interrupted just before.
  if (HostInputPollDue.exchange(0, std::memory_order_relaxed)) PollHostInput();
  PostQueuedKeyEvents();
  if (ResetRequested.load(std::memory_order_relaxed)) {
    ResetRequested.store(0, std::memory_order_relaxed);
    RecalibrateAndRestart();
  }
  while (PendingHostTicks.load(std::memory_order_relaxed) > 0) {
    PendingHostTicks.fetch_sub(1, std::memory_order_relaxed);
    HostOut.host_timer_tick();
  }
}
