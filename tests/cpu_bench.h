// The processor test bench: a build's real processor over flat guest RAM, with vectors that
// land on a STOP per vector, so a test can see which exception was taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/m68k.h"
#include "memory/memory.h"
#include "guest_program.h"

// One guest data access as a recording bank saw it.
struct MemoryAccess {
  uint32_t address;
  int size;  // 1, 2 or 4
  bool write;
  uint32_t value;
  bool operator==(const MemoryAccess&) const = default;
};

// The first four fields of an exception frame as it lies on the stack: the SR, the return
// address, the format/vector word and, in the six-word frames, the instruction's address.
struct StackedFrame {
  uint32_t sr, pc, format, instruction;
};

class CpuBench {
 public:
  static constexpr uint32_t kRamSize = 16u << 20;
  static constexpr uint32_t kVectorStops = 0x400;  // vector v lands at kVectorStops + 4v
  static constexpr uint32_t kSupervisorStack = 0x8000;
  static constexpr uint32_t kUserStack = 0x7000;
  static constexpr uint32_t kMasterStack = 0x6000;
  static constexpr uint32_t kCodeOrigin = 0x1000;
  static constexpr uint32_t kInstructionSlot = 0x20000;  // where tests place single instructions

  // Maps flat RAM over the whole address space, builds the handler table once per process and
  // puts the processor into a known state: supervisor mode, M = 0, all registers 0.
  CpuBench();
  ~CpuBench();

  void Load(const GuestProgram& program);
  void LoadCode(uint32_t address, const std::vector<uint16_t>& words);

  // Runs from the label (or address) until the PC reaches a STOP instruction, which is not
  // executed; fails the test after max_steps instructions.
  void Run(const std::string& label, uint32_t max_steps = 100000);
  void RunFrom(uint32_t address, uint32_t max_steps = 100000);
  void RunToStop(uint32_t max_steps = 100000);
  // Executes one instruction with the single step of the execution loop.
  void Step();
  void SetPC(uint32_t address) { m68k_set_program_counter(address); }
  uint32_t PC() const { return m68k_get_program_counter(); }
  // The vector whose STOP the PC stands on, or -1.
  int TakenVector() const;

  uint32_t& D(int n) { return m68k_cpu.da_regs[n]; }
  uint32_t& A(int n) { return m68k_cpu.da_regs[8 + n]; }

  // The condition codes as the SR's low byte (X N Z V C), and the whole SR.
  uint32_t CCR() const;
  void SetCCR(uint32_t ccr);
  uint32_t SR() const;
  void SetSR(uint32_t sr);

  const GuestProgram* program() const { return program_; }

  // The exception frame at the stack address (the frame a taken exception left at A7).
  StackedFrame FrameAt(uint32_t sp) const;

  uint32_t Read8(uint32_t address) const;
  uint32_t Read16(uint32_t address) const;
  uint32_t Read32(uint32_t address) const;
  void Write8(uint32_t address, uint32_t value);
  void Write16(uint32_t address, uint32_t value);
  void Write32(uint32_t address, uint32_t value);

  // Puts a recording bank on the 64 KB pages [first_page, first_page + count) of the map: every
  // access there goes to RAM as before and is logged.
  void RecordPages(uint32_t first_page, uint32_t count);
  std::vector<MemoryAccess>& Accesses();

 private:
  const GuestProgram* program_ = nullptr;
};


// A bank that answers as RAM does, through its record: mapped in place of the RAM bank, it sends
// every access of the handlers down the memory helpers' out-of-line path. It counts them.
extern const MemoryBank kCountingRamBank;
extern uint64_t g_counted_bank_calls;

// The condition-code bits of the SR's low byte.
constexpr uint32_t kC = 0x01, kV = 0x02, kZ = 0x04, kN = 0x08, kX = 0x10;
