// The trap bridge. A bridged trap runs through the guest's own A-line dispatcher: the bridge
// enters the A-line exception with the trap word at the stacked PC and single-steps until the
// dispatcher comes back behind that word. Single steps make no ticks and perform no recorded
// host work, so nothing nests a second bridged call from a tick while one runs.
#include "floppy/trap_bridge.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/internal_check.h"
#include "cpu/m68k.h"
#include "memory/memory.h"

uint32_t TrapTrampoline;
uint32_t TrapBridgeStepLimit = kDefaultTrapBridgeStepLimit;

namespace {

constexpr uint32_t kAddressMask = 0x00FFFFFF;
constexpr uint32_t kStop = 0x4E72;

uint32_t PC24() { return m68k_get_program_counter() & kAddressMask; }

// A trap that does not come back cannot be abandoned halfway without leaving the guest in an
// unknown state: the program takes the fatal end (configuration written, exit status 1). Every
// image write has already reached its file.
[[noreturn]] void TrapDidNotReturn(uint32_t trap, const char* why) {
  m68k_hooks.restore_console();
  std::fprintf(stderr, "Kelb: The emulated Mac's trap %04x %s.\n", static_cast<unsigned>(trap), why);
  std::raise(SIGUSR1);
  std::_Exit(1);  // only when the signal is ignored
}

// Single-steps until the guest PC is the target.
void StepUntil(uint32_t target, uint32_t trap) {
  for (uint32_t steps = 0; PC24() != target; ++steps) {
    if (steps >= TrapBridgeStepLimit) {
      char why[64];
      std::snprintf(why, sizeof why, "did not return within %lu instructions",
                    static_cast<unsigned long>(TrapBridgeStepLimit));
      TrapDidNotReturn(trap, why);
    }
    if (m68k_cpu.s && PeekWord(m68k_get_program_counter()) == kStop)
      TrapDidNotReturn(trap, "stopped the processor before it returned");
    m68k_single_step();
  }
}

// The ROM is writable only for the store itself, never while guest code runs.
void WriteWordAnywhere(uint32_t address, uint32_t value) {
  SetRomWritable(1);
  WriteWord(address, value);
  SetRomWritable(0);
}

}  // namespace

void CallMacTrap(uint32_t trap) {
  const uint32_t trampoline = TrapTrampoline;
  if (trampoline == 0) InternalCheckFailed("Kelb: Bug! A guest trap was called before the floppy driver was patched.\n");
  const uint32_t saved_pc = m68k_get_program_counter();
  const uint32_t saved_word = PeekWord(trampoline);
  const uint32_t saved_trace = m68k_special_flags() & (m68k_sf_trace | m68k_sf_trace_due);
  const uint32_t saved_trace_pc = m68k_last_trace_pc;

  WriteWordAnywhere(trampoline, trap);
  m68k_set_program_counter(trampoline);
  m68k_take_exception(kVectorLine1010, 0);
  StepUntil((trampoline + 2) & kAddressMask, trap);
  WriteWordAnywhere(trampoline, saved_word);

  m68k_set_program_counter(saved_pc);
  m68k_clear_special_flags(m68k_sf_trace | m68k_sf_trace_due);
  m68k_set_special_flags(saved_trace);
  m68k_last_trace_pc = saved_trace_pc;
}

void RunTrapAtPC() {
  const uint32_t pc = m68k_get_program_counter();
  const uint32_t trap = PeekWord(pc);
  m68k_take_exception(kVectorLine1010, 0);
  StepUntil((pc + 2) & kAddressMask, trap);
}
