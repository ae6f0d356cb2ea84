// The VIA and the time base over the processor bench. The time base's calls to the host and to the
// other devices are recorded instead of made (the VIA's interrupt inputs are passed on), the
// keyboard behind the shift register is a fake, and everything is put back when it goes away.
// Time passes one instruction at a time, as the execution loop counts it, without executing any:
// the VIA's interrupt is seen as the PC on the bench's vector-25 stop and "returned from" at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu_bench.h"
#include "machine/time_base.h"
#include "machine/via.h"

class TimeBaseBench {
 public:
  static constexpr uint32_t kCode = 0x1000;
  static constexpr uint32_t kInterruptStop = CpuBench::kVectorStops + 4 * 25;

  TimeBaseBench();
  ~TimeBaseBench();
  TimeBaseBench(const TimeBaseBench&) = delete;
  TimeBaseBench& operator=(const TimeBaseBench&) = delete;

  // Counts instructions as the execution loop does before each one; an interrupt entered is
  // noted with the number of the instruction before which it came (1 for the first one counted
  // by this bench).
  void Instructions(uint64_t count);
  void ViaSteps(uint64_t steps) { Instructions(4 * steps); }
  // Counts a run too long to take one instruction at a time (billions), as the STOP wait counts
  // guest time: the time base's work runs at each instruction where it has any, as it would
  // before that instruction.
  void LongRun(uint64_t count);
  // Host ticks of the calibration phase, between two instructions.
  void HostTicks(int count);
  // The instructions counted since the bench was made.
  uint64_t Counted() const;

  uint32_t Read(uint32_t reg) { return ViaReadByte(reg << 9); }
  void Write(uint32_t reg, uint32_t value) { ViaWriteByte(reg << 9, value); }
  void SetMask(uint32_t mask) { m68k_cpu.interrupt_mask = mask; }

  // Calibrates from here: instructions_before the host ticks, then the instruction that ends it.
  void Calibrate(uint64_t instructions_before, int groups = 3);

  // The interrupts entered, by instruction number; the calls made by the tick work and the end of
  // calibration, by name; the screens that the ticks showed; the bytes the keyboard was sent.
  std::vector<uint64_t> entries;
  std::vector<std::string> calls;
  std::vector<const uint8_t*> screens_shown;
  std::vector<uint8_t> keyboard_commands;
  uint8_t keyboard_answer = 0x5A;

  CpuBench& cpu() { return bench_; }

 private:
  void NoteInterrupt();
  CpuBench bench_;
  uint64_t counted_at_start_;
  uint16_t saved_skip_memory_test_;
  int32_t saved_tick_count_;
  uint32_t saved_instructions_per_tick_;
  TimeBaseCalls saved_calls_;
};
