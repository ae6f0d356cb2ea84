// The execution loop: m68k_go, m68k_run with the service of the special flags, tracing and the
// single step of the trap bridge.
#include <cstdio>

#include "base/internal_check.h"
#include "cpu/instruction_clock.h"
#include "cpu/m68k.h"

std::atomic<uint32_t> m68k_quit_request;
uint32_t m68k_go_depth;
uint32_t m68k_last_trace_pc;
std::atomic<uint32_t> DebuggerFlag;
std::atomic<uint32_t> DriveToMount;

namespace {

enum class StepKind { kRun, kSingle };

bool flag_set(uint32_t bit) { return (m68k_special_flags() & bit) != 0; }

// Guest time goes on in the wait as the time base counts it, so that a guest that sleeps until its
// next tick or VIA timer wakes; an event that enters an interrupt ends the wait.
void pass_stopped_time(int first_pass) {
  for (uint64_t count = m68k_hooks.stopped_time(first_pass); count > 0 && flag_set(m68k_sf_stopped);)
    count -= m68k_count_unexecuted_instructions(count);
}

void wait_while_stopped(StepKind kind) {
  for (int first_pass = 1; flag_set(m68k_sf_stopped); first_pass = 0) {
    if (kind == StepKind::kRun) m68k_hooks.run_host_work();
    if (flag_set(m68k_sf_irq_soon | m68k_sf_irq_now)) m68k_clear_special_flags(m68k_sf_irq_soon | m68k_sf_irq_now);
    if (flag_set(m68k_sf_leave)) {
      m68k_cpu.stopped = 0;
      m68k_clear_special_flags(m68k_sf_stopped);
      break;
    }
    // The trap bridge's single steps count no time.
    if (kind == StepKind::kRun && flag_set(m68k_sf_stopped)) pass_stopped_time(first_pass);
    if (flag_set(m68k_sf_stopped)) m68k_hooks.idle();
  }
}

// Serves the special flags after an instruction, in their fixed order. Returns true when the
// execution loop is to return: it has served a break request.
bool serve_special_flags(StepKind kind) {
  if (flag_set(m68k_sf_trace_due)) m68k_take_exception(kVectorTrace, m68k_last_trace_pc);
  wait_while_stopped(kind);
  m68k_check_trace();
  if (flag_set(m68k_sf_irq_now)) m68k_clear_special_flags(m68k_sf_irq_now);
  if (flag_set(m68k_sf_irq_soon)) {
    m68k_clear_special_flags(m68k_sf_irq_soon);
    m68k_set_special_flags(m68k_sf_irq_now);
  }
  if (flag_set(m68k_sf_leave)) {
    m68k_clear_special_flags(m68k_sf_leave);
    return kind == StepKind::kRun;
  }
  return false;
}

// A break request stops into the monitor while the debugger flag is 1; otherwise (the
// shut-down key, or a break before the monitor was ever entered) the program is to end.
M68kStop stop_for_break() {
  return DebuggerFlag.load(std::memory_order_relaxed) == 1 ? M68kStop::kMonitor : M68kStop::kEndProgram;
}

// m68k_fetch_word for the opcode, as the index of its handler. On x86-64 the rotate that swaps
// the loaded word's bytes keeps it zero-extended to 64 bits; the compiler does not see that
// through a 16-bit rotate and would zero-extend it twice more.
uintptr_t fetch_opcode() {
#if KELB_FAST_PATHS
  // The two bytes as bytes: after a jump to an odd address the word is not aligned.
  const auto& bytes = *reinterpret_cast<const uint8_t(*)[2]>(m68k_cpu.fetch_pointer);
  uintptr_t opcode;  // in RDI, where the handler takes it
  asm("movzwl %1, %k0\n\trolw $8, %w0" : "=D"(opcode) : "m"(bytes));
  m68k_cpu.fetch_pointer += 2;
  return opcode;
#else
  return m68k_fetch_word();
#endif
}

void execute_one_instruction() {
  m68k_validate_sequential_fetch();
  const uintptr_t opcode = fetch_opcode();
  m68k_handler_table[opcode](static_cast<uint32_t>(opcode));
}

// The branches and jumps that a trace on change of flow (T0) traces.
bool changes_flow(uint32_t word) {
  switch (word) {
    case 0x4E72: case 0x4E74: case 0x4E75: case 0x4E76: case 0x4E77: return true;
    default: break;
  }
  if ((word & 0xFFC0) == 0x4E80 || (word & 0xFFC0) == 0x4EC0 || (word & 0xFF00) == 0x6100) return true;
  if ((word & 0xF000) == 0x6000) return m68k_test_condition((word >> 8) & 15);
  if ((word & 0xF0F8) == 0x50C8)
    return !m68k_test_condition((word >> 8) & 15) && (m68k_cpu.da_regs[word & 7] & 0xFFFF) != 0;
  return false;
}

}  // namespace

void m68k_check_trace() {
  if (!flag_set(m68k_sf_trace)) return;
  if (m68k_cpu.t0) {
    m68k_set_program_counter(m68k_get_program_counter());
    if (!changes_flow(ReadWord(m68k_get_program_counter()))) return;
  } else if (!m68k_cpu.t1) {
    return;
  }
  m68k_last_trace_pc = m68k_get_program_counter();
  m68k_clear_special_flags(m68k_sf_trace);
  m68k_set_special_flags(m68k_sf_trace_due);
}

M68kStop m68k_go(uint32_t argument) {
  if (m68k_go_depth != 0 || argument == 0) InternalCheckFailed("Kelb: Bug! m68k_go is not reentrant.\n");
  ++m68k_go_depth;
  M68kStop stop = M68kStop::kMonitor;
  while (m68k_quit_request.load(std::memory_order_relaxed) != 1)
    if ((stop = m68k_run()) == M68kStop::kEndProgram) break;
  --m68k_go_depth;
  return stop;
}

// Goes to the label when no special flag is set. On x86-64 the word is compared with 0 in
// memory (an aligned 32-bit read is atomic there) and the compare's branch is the loop's back
// edge; the compiler would load the word, test it and branch back separately.
#if KELB_FAST_PATHS
#define M68K_UNLESS_SPECIAL_FLAGS_GOTO(label) \
  asm goto("cmpl $0, %0\n\tje %l[" #label "]" : : "m"(m68k_cpu.special_flags) : "cc" : label)
#else
#define M68K_UNLESS_SPECIAL_FLAGS_GOTO(label) \
  if (m68k_special_flags() == 0) [[likely]] goto label
#endif

// Each step performs the recorded host work, counts the instruction, executes it and serves the
// special flags. The work check of a step is made by the flag test of the step before it (the
// recorders mark their work among the special flags), which is the same point between two
// instructions and saves the common path a test.
M68kStop m68k_run() {
  m68k_hooks.run_host_work();
  for (;;) {
    InstructionTick();
    execute_one_instruction();
    M68K_UNLESS_SPECIAL_FLAGS_GOTO(next_step);
    if (serve_special_flags(StepKind::kRun)) return stop_for_break();
    m68k_hooks.run_host_work();
  next_step:;
  }
}

void m68k_step() {
  execute_one_instruction();
  if (m68k_special_flags() != 0) serve_special_flags(StepKind::kSingle);
}

void m68k_single_step() { m68k_step(); }
