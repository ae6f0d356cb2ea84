// The emulated processor: its state, the flag image, the instruction-stream helpers and the
// entries of the processor core.
#pragma once

#include <atomic>
#include <cstdint>

#include "cpu/vectors.h"
#include "memory/memory.h"

// The same in every program (the code built once for all three includes it): nothing here may
// change with the processor level or the floating-point switch.

// Special flags: requests to the execution loop.
constexpr uint32_t m68k_sf_stopped = 0x02;
constexpr uint32_t m68k_sf_irq_soon = 0x08;
constexpr uint32_t m68k_sf_leave = 0x10;
constexpr uint32_t m68k_sf_trace = 0x40;
constexpr uint32_t m68k_sf_trace_due = 0x80;
constexpr uint32_t m68k_sf_irq_now = 0x100;
// Not a request of the processor's own: work recorded by an asynchronous handler waits
// (RunPendingHostWork). Kept among the special flags so that one test after each instruction
// sees both.
constexpr uint32_t m68k_sf_host_work = 0x200;

// The longest instruction of the model (a MOVE with two full-format indexed operands, or an
// FPU operation with an extended immediate) is well inside this many bytes.
constexpr uint32_t kM68kMaxInstructionBytes = 64;

struct m68k_state {
  uint32_t da_regs[16];  // D0-D7, A0-A7; A7 is the active stack pointer
  uint32_t usp;
  uint32_t isp;
  uint32_t msp;
  uint16_t sr;  // valid right after m68k_pack_sr
  uint8_t t1;
  uint8_t t0;
  uint8_t s;
  uint8_t m;
  uint8_t stopped;
  uint32_t interrupt_mask;
  uint32_t pc_base;
  const uint8_t* fetch_pointer;
  const uint8_t* fetch_base;
  uint32_t vbr;
  uint32_t sfc;
  uint32_t dfc;
  double fp[8];
  uint32_t fpcr;
  uint32_t fpsr;
  uint32_t fpiar;
  // Written by asynchronous handlers too: every change is one atomic read-modify-write.
  std::atomic<uint32_t> special_flags;
  // The host range [start, end) in which an instruction may start without a new mapping of the
  // PC: every instruction that starts inside it lies wholly inside its host block. Its length is
  // kept too, so that a check of both ends is one subtraction and one compare.
  const uint8_t* fetch_window_start;
  const uint8_t* fetch_window_end;
  uintptr_t fetch_window_span;
};

extern m68k_state m68k_cpu;

// Condition codes at the bit positions of the host's flag register.
constexpr uint32_t kFlagC = 1u << 0;
constexpr uint32_t kFlagZ = 1u << 6;
constexpr uint32_t kFlagN = 1u << 7;
constexpr uint32_t kFlagV = 1u << 11;

struct m68k_flags {
  uint32_t cznv;
  uint32_t x;  // bit 0
};

extern m68k_flags m68k_flag_image;

extern uint32_t m68k_cacr;
extern uint32_t m68k_caar;

inline uint32_t& m68k_dreg(uint32_t n) { return m68k_cpu.da_regs[n]; }
inline uint32_t& m68k_areg(uint32_t n) { return m68k_cpu.da_regs[8 + n]; }

inline void m68k_set_special_flags(uint32_t bits) {
  m68k_cpu.special_flags.fetch_or(bits, std::memory_order_relaxed);
}
inline void m68k_clear_special_flags(uint32_t bits) {
  m68k_cpu.special_flags.fetch_and(~bits, std::memory_order_relaxed);
}
inline uint32_t m68k_special_flags() {
  return m68k_cpu.special_flags.load(std::memory_order_relaxed);
}

void m68k_pack_sr();
// The stored field (usp, isp or msp) of the stack that A7 is now.
uint32_t& m68k_active_stack_field();
void m68k_unpack_sr();
void m68k_reset_machine();
int m68k_test_condition_checked(uint32_t cc);

// Instruction stream. Positions are compared as integers, so that a branch may compute a fetch
// pointer outside its block before the PC is mapped afresh.
inline uintptr_t m68k_fetch_address() { return reinterpret_cast<uintptr_t>(m68k_cpu.fetch_pointer); }

inline uint32_t m68k_fetch_word() {
  uint32_t word = LoadBig16(m68k_cpu.fetch_pointer);
  m68k_cpu.fetch_pointer += 2;
  return word;
}

inline uint32_t m68k_fetch_long() {
  uint32_t value = LoadBig32(m68k_cpu.fetch_pointer);
  m68k_cpu.fetch_pointer += 4;
  return value;
}

inline uint32_t m68k_get_program_counter() {
  return m68k_cpu.pc_base +
         static_cast<uint32_t>(m68k_fetch_address() - reinterpret_cast<uintptr_t>(m68k_cpu.fetch_base));
}

void m68k_set_program_counter(uint32_t address);
// Maps the PC afresh through the tables now in force (after every change of the tables).
void m68k_remap_program_counter();

inline bool m68k_fetch_pointer_in_window() {
  return m68k_fetch_address() - reinterpret_cast<uintptr_t>(m68k_cpu.fetch_window_start) <
         m68k_cpu.fetch_window_span;
}

// Maps the PC afresh when the fetch pointer has left its window.
inline void m68k_validate_fetch_pointer() {
  if (!m68k_fetch_pointer_in_window()) [[unlikely]]
    m68k_set_program_counter(m68k_get_program_counter());
}

// The check before the fetch of an opcode. Only the end of the window needs a test: the pointer
// moves backwards only through m68k_move_fetch_pointer, which checks both ends, or back to the
// opcode of the instruction running, which started inside the window.
inline void m68k_validate_sequential_fetch() {
  if (m68k_cpu.fetch_pointer >= m68k_cpu.fetch_window_end) [[unlikely]]
    m68k_set_program_counter(m68k_get_program_counter());
}

// Moves the fetch pointer by a byte distance (relative branches), mapping the PC afresh when the
// new position has left the window.
inline void m68k_move_fetch_pointer(int32_t delta) {
  m68k_cpu.fetch_pointer =
      reinterpret_cast<const uint8_t*>(m68k_fetch_address() + static_cast<uintptr_t>(static_cast<intptr_t>(delta)));
  m68k_validate_fetch_pointer();
}

inline uint32_t m68k_cc_holds(uint32_t cc, uint32_t cznv) {
  const uint32_t c = cznv & 1;
  const uint32_t z = (cznv >> 6) & 1;
  const uint32_t n = (cznv >> 7) & 1;
  const uint32_t v = (cznv >> 11) & 1;
  switch (cc) {
    case 0: return 1;
    case 1: return 0;
    case 2: return !(c | z);
    case 3: return c | z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return !(n ^ v);
    case 13: return n ^ v;
    case 14: return !(z | (n ^ v));
    case 15: return z | (n ^ v);
  }
  return m68k_test_condition_checked(cc);
}

// 1 when condition cc (0-15) holds on the current flags.
inline int m68k_test_condition(uint32_t cc) { return static_cast<int>(m68k_cc_holds(cc, m68k_flag_image.cznv)); }

// Exceptions and interrupts.
void m68k_take_exception(uint32_t vector, uint32_t instruction_address);
// An access to the interrupt-acknowledge range: the autovector of the current interrupt mask.
void m68k_acknowledge_interrupt();

// Execution.
extern std::atomic<uint32_t> m68k_quit_request;
extern uint32_t m68k_go_depth;
extern uint32_t m68k_last_trace_pc;

// Run-control words shared by the monitor, the hot keys and the execution loop; each is changed
// by a single store or read-modify-write.
extern std::atomic<uint32_t> DebuggerFlag;  // 1: a break stops into the monitor; 0: it ends the program
extern std::atomic<uint32_t> DriveToMount;  // drive whose insert-disk key stopped the processor

// Why the processor stopped running: a break request that returns to the monitor, or one that
// ends the program (a break while DebuggerFlag is 0), which the caller then takes.
enum class M68kStop { kMonitor, kEndProgram };

M68kStop m68k_go(uint32_t argument);
M68kStop m68k_run();
void m68k_check_trace();
void m68k_step();
void m68k_single_step();

// Control registers, long multiply and divide, the illegal-instruction path.
void m68k_write_control_reg(uint32_t code, uint32_t& reg);
void m68k_read_control_reg(uint32_t code, uint32_t& reg);
void m68k_multiply_long(uint32_t opcode, uint32_t source, uint32_t extension);
void m68k_divide_long(uint32_t opcode, uint32_t divisor, uint32_t extension, uint32_t pc);
void m68k_illegal_opcode(uint32_t opcode);

// What the processor core calls in the layers above it. The program sets these at start-up;
// until then each does nothing (the A-line and illegal-word hooks serve nothing).
struct M68kHooks {
  void (*reset_devices)();    // every machine reset and the RESET instruction
  void (*run_host_work)();    // work recorded by asynchronous handlers, between two instructions
  void (*idle)();             // between two passes of the STOP wait
  // The instructions of guest time that a pass of the STOP wait stands for (first_pass 1 at
  // the start of a wait); the wait counts them on the instruction clock.
  uint64_t (*stopped_time)(int first_pass);
  int (*a_line_trap)();       // 1 when it has served the A-line word at the PC
  int (*illegal_word)();      // 1 when it has served the illegal word at the PC
  void (*restore_console)();  // before the illegal-instruction end prints its message
};
extern M68kHooks m68k_hooks;

// The floating-point unit behind the F-line handlers of the build that has one: each F-line
// handler reads the instruction's own words and hands the rest to one of these. The program sets
// them at start-up; a call before that is an internal check.
struct M68kFpuCalls {
  void (*general)(uint32_t opcode, uint32_t extension);
  void (*scc)(uint32_t opcode, uint32_t extension);
  void (*dbcc)(uint32_t opcode, uint32_t extension);
  void (*trapcc)(uint32_t opcode, uint32_t extension, uint32_t extension_address);
  void (*bcc)(uint32_t opcode, uint32_t displacement_address, uint32_t displacement);
  void (*save)(uint32_t opcode);
  void (*restore)(uint32_t opcode);
};
extern M68kFpuCalls m68k_fpu;

// The handler table.
using m68k_handler = void (*)(uint32_t opcode);
extern m68k_handler m68k_handler_table[65536];
void m68k_build_handler_table();
