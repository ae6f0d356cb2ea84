// The 68881's conditional instructions on its own condition bits, and the state frames of FSAVE
// and FRESTORE, which save and restore nothing of the emulated state.
#include "cpu/effective_address.h"
#include "cpu/m68k.h"
#include "fpu/fpu.h"

namespace {

// The instruction sets the PC to the first byte after the displacement word it has read, so the
// target is reached by moving the fetch pointer.
void branch_to(uint32_t target) {
  m68k_move_fetch_pointer(static_cast<int32_t>(target - m68k_get_program_counter()));
}

constexpr uint32_t kIdleFrameHeader = 0x1F180000;
constexpr uint32_t kIdleFrameTail = 0x70000000;
constexpr uint32_t kIdleFrameBytes = 28;

// The length of a state frame from its header: the version byte 0 is the null frame.
uint32_t frame_bytes(uint32_t header) {
  if ((header >> 24) == 0) return 4;
  switch ((header >> 16) & 0xFF) {
    case 0x18: return 28;
    case 0x38: return 60;
    case 0xB4: return 184;
    default: return 4;
  }
}

}  // namespace

// The 68881 predicates on N, Z and NAN. Predicates 16-31 are the signalling forms of 0-15;
// nothing signals here.
int fpu_condition(uint32_t predicate) {
  if (predicate >= 32) return -1;
  const uint32_t fpsr = m68k_cpu.fpsr;
  const bool n = fpsr & kFpsrN;
  const bool z = fpsr & kFpsrZ;
  const bool nan = fpsr & kFpsrNan;
  switch (predicate & 15) {
    case 0: return 0;                       // F, SF
    case 1: return z;                       // EQ, SEQ
    case 2: return !(nan || z || n);        // OGT, GT
    case 3: return z || !(nan || n);        // OGE, GE
    case 4: return n && !(nan || z);        // OLT, LT
    case 5: return z || (n && !nan);        // OLE, LE
    case 6: return !(nan || z);             // OGL, GL
    case 7: return !nan;                    // OR, GLE
    case 8: return nan;                     // UN, NGLE
    case 9: return nan || z;                // UEQ, NGL
    case 10: return nan || !(n || z);       // UGT, NLE
    case 11: return nan || z || !n;         // UGE, NLT
    case 12: return nan || (n && !z);       // ULT, NGE
    case 13: return nan || z || n;          // ULE, NGT
    case 14: return !z;                     // NE, SNE
    default: return 1;                      // T, ST
  }
}

void fpu_scc(uint32_t opcode, uint32_t extension) {
  const uint32_t extension_address = m68k_get_program_counter() - 2;
  const int holds = fpu_condition(extension & 0x3F);
  if (holds < 0) return fpu_unsupported(opcode, extension_address);
  const uint32_t value = holds ? 0xFF : 0x00;
  const uint32_t mode = (opcode >> 3) & 7;
  const uint32_t n = opcode & 7;
  if (mode == 0) {
    m68k_dreg(n) = (m68k_dreg(n) & 0xFFFFFF00u) | value;
    return;
  }
  uint32_t address;
  if (!fpu_control_address(opcode, address)) return fpu_unsupported(opcode, extension_address);
  uint32_t& an = m68k_areg(n);
  const uint32_t step = static_cast<uint32_t>(m68k_byte_steps[n]);
  if (mode == 3) {
    WriteByte(an, value);
    an += step;
  } else if (mode == 4) {
    an -= step;
    WriteByte(an, value);
  } else {
    WriteByte(address, value);
  }
}

void fpu_dbcc(uint32_t opcode, uint32_t extension) {
  const uint32_t p = m68k_get_program_counter();
  const uint32_t displacement = m68k_ops::sext16(m68k_fetch_word());
  const int holds = fpu_condition(extension & 0x3F);
  if (holds < 0) return fpu_unsupported(opcode, p - 2);
  if (holds) return;
  uint32_t& counter = m68k_dreg(opcode & 7);
  const uint32_t count = (counter - 1) & 0xFFFF;
  counter = (counter & 0xFFFF0000u) | count;
  if (count != 0xFFFF) branch_to(p + displacement);
}

void fpu_trapcc(uint32_t opcode, uint32_t extension, uint32_t extension_address) {
  const int holds = fpu_condition(extension & 0x3F);
  if (holds < 0) return fpu_unsupported(opcode, extension_address);
  if (holds) m68k_take_exception(kVectorTrapcc, extension_address - 2);
}

void fpu_bcc(uint32_t opcode, uint32_t displacement_address, uint32_t displacement) {
  const int holds = fpu_condition(opcode & 0x3F);
  if (holds < 0) return fpu_unsupported(opcode, displacement_address);
  if (!holds) return;
  const uint32_t distance = (opcode & 0x40) ? displacement : m68k_ops::sext16(displacement);
  branch_to(displacement_address + distance);
}

void fpu_save(uint32_t opcode) {
  uint32_t address;
  if (!fpu_control_address(opcode, address)) return fpu_unsupported(opcode, m68k_get_program_counter());
  const uint32_t frame[kIdleFrameBytes / 4] = {kIdleFrameHeader, 0, 0, 0, 0, 0, kIdleFrameTail};
  if (((opcode >> 3) & 7) == 4) {  // -(An): written downwards, the tail first
    for (uint32_t i = kIdleFrameBytes / 4; i-- > 0;) WriteLong(address - kIdleFrameBytes + 4 * i, frame[i]);
    m68k_areg(opcode & 7) = address - kIdleFrameBytes;
    return;
  }
  for (uint32_t i = 0; i < kIdleFrameBytes / 4; ++i) WriteLong(address + 4 * i, frame[i]);
}

void fpu_restore(uint32_t opcode) {
  uint32_t address;
  if (!fpu_control_address(opcode, address)) return fpu_unsupported(opcode, m68k_get_program_counter());
  const uint32_t end = address + frame_bytes(ReadLong(address));
  if (((opcode >> 3) & 7) == 3) m68k_areg(opcode & 7) = end;
}
