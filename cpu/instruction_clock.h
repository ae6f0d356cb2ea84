// Guest time as the processor core keeps it: the executed instructions, and the countdown to the
// time base's next event. The execution loop runs InstructionTick before every instruction it
// fetches; the time base, which lives above the processor core, plugs in its event at start-up
// and sets the distance to the event after it each time. The common path is one decrement and
// one branch, whatever the time base does.
#pragma once

#include <cstdint>

struct M68kInstructionClock {
  int32_t countdown;  // instructions until the event runs, counted down before each one
  int32_t span;       // the countdown's value when it was last set
  uint64_t elapsed;   // instructions counted before that
  void (*event)();    // runs when the countdown reaches 0, before that instruction
};

extern M68kInstructionClock m68k_instruction_clock;

// The next event comes before the instruction that brings the count `distance` (at least 1)
// further than now.
void m68k_set_instruction_countdown(int32_t distance);

// Every instruction that the execution loop has counted since program start.
inline uint64_t m68k_instructions_counted() {
  const M68kInstructionClock& clock = m68k_instruction_clock;
  return clock.elapsed + static_cast<uint64_t>(int64_t{clock.span} - clock.countdown);
}

// The event sets the next countdown (m68k_set_instruction_countdown keeps it at least 1), so the
// count meets 0 exactly; the test for 0 lets the compiler count down in memory and branch on
// the result.
inline void InstructionTick() {
  if (--m68k_instruction_clock.countdown == 0) [[unlikely]]
    m68k_instruction_clock.event();
}

// Counts up to `count` instructions that are not executed (guest time in the STOP wait) as
// InstructionTick would, stopping right after the next event has run; gives how many it counted.
inline uint64_t m68k_count_unexecuted_instructions(uint64_t count) {
  M68kInstructionClock& clock = m68k_instruction_clock;
  if (count < static_cast<uint64_t>(clock.countdown)) {
    clock.countdown -= static_cast<int32_t>(count);
    return count;
  }
  const uint64_t counted = static_cast<uint64_t>(clock.countdown);
  clock.countdown = 1;
  InstructionTick();
  return counted;
}
