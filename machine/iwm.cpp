// The IWM: every access to one of its sixteen addresses switches a state line (the even address
// of a pair clears it, the odd one sets it); Q7 and Q6 choose the register a read gives, and a
// write that sets Q7 while the drive is disabled writes the mode register.
#include "machine/iwm.h"

uint8_t IwmData;
uint8_t IwmHandshake;
uint8_t IwmStatus;
uint8_t IwmMode;
uint8_t IwmLines;
uint8_t IwmHeadSelect;

namespace {

constexpr uint8_t kStatusEnable = 0x20;
constexpr uint8_t kStatusModeBits = 0x1F;
constexpr uint32_t kReadSelected = 14;  // the read that clears Q7
constexpr uint32_t kWriteMode = 15;     // the write that sets Q7

uint32_t RegisterOf(uint32_t offset) { return offset >> 9; }

void SwitchLine(uint32_t reg) {
  const uint8_t line = static_cast<uint8_t>(1u << (reg >> 1));
  if (reg & 1)
    IwmLines |= line;
  else
    IwmLines &= static_cast<uint8_t>(~line);
  if (line == kIwmEnable) IwmStatus = (reg & 1) ? (IwmStatus | kStatusEnable) : (IwmStatus & ~kStatusEnable);
}

// The register that Q7 and Q6 select.
uint8_t SelectedRegister() {
  switch (IwmLines & (kIwmQ7 | kIwmQ6)) {
    case 0: return IwmData;
    case kIwmQ6: return IwmStatus;
    case kIwmQ7: return IwmHandshake;
    default: return 0;
  }
}

}  // namespace

int IwmInit() {
  IwmReset();
  return 0;
}

// The head-select line is the VIA's and survives the reset.
void IwmReset() {
  IwmData = 0;
  IwmHandshake = 0;
  IwmStatus = 0;
  IwmMode = 0;
  IwmLines = 0;
}

uint32_t IwmReadByte(uint32_t offset) {
  if (offset & 1) return 0;
  const uint32_t reg = RegisterOf(offset);
  // The register is chosen by Q7 and Q6 as they stood before this read clears Q7.
  const uint8_t value = reg == kReadSelected ? SelectedRegister() : 0;
  SwitchLine(reg);
  return value;
}

void IwmWriteByte(uint32_t offset, uint32_t value) {
  if (offset & 1) return;
  const uint32_t reg = RegisterOf(offset);
  if (reg == kWriteMode && !(IwmLines & kIwmEnable)) {
    IwmMode = static_cast<uint8_t>(value);
    IwmStatus = static_cast<uint8_t>((IwmStatus & ~kStatusModeBits) | (value & kStatusModeBits));
  }
  SwitchLine(reg);
}

uint32_t IwmReadWord(uint32_t) { return 0; }
uint32_t IwmReadLong(uint32_t) { return 0; }
void IwmWriteWord(uint32_t, uint32_t) {}
void IwmWriteLong(uint32_t, uint32_t) {}

uint8_t IwmGetHeadSelectLine() { return 0; }
void IwmSetHeadSelectLine(uint8_t value) { IwmHeadSelect = value; }
