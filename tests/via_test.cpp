// The VIA 6522 as the guest sees it: the register file, the interrupt flags and enables with the
// rule of bit 7, the timers counted in steps, the keyboard transfers of the shift register and
// the entry of the level-1 interrupt.
#include <gtest/gtest.h>

#include <limits>

#include "cpu/instruction_clock.h"
#include "machine/via.h"
#include "machine/via_wiring.h"
#include "time_base_bench.h"

namespace {

enum Reg : uint32_t {
  kOrb = 0, kOra = 1, kDdrb = 2, kDdra = 3, kT1cL = 4, kT1cH = 5, kT1lL = 6, kT1lH = 7,
  kT2cL = 8, kT2cH = 9, kSr = 10, kAcr = 11, kPcr = 12, kIfr = 13, kIer = 14, kOra15 = 15,
};

class ViaTest : public testing::Test {
 protected:
  TimeBaseBench tb_;
};

TEST_F(ViaTest, ResetValues) {
  tb_.Write(kIer, 0xFF);
  tb_.Write(kIfr, 0xFF);
  tb_.Write(kAcr, 0x5C);
  tb_.Write(kDdra, 0x12);
  ViaReset();
  EXPECT_EQ(tb_.Read(kDdra), 0x7Fu);
  EXPECT_EQ(tb_.Read(kDdrb), 0x87u);
  EXPECT_EQ(tb_.Read(kIfr), 0u);
  EXPECT_EQ(tb_.Read(kIer), 0u);
  EXPECT_EQ(tb_.Read(kAcr), 0u);
  const ViaRegisters& via = ViaState();
  EXPECT_EQ(via.ora, 0x79);
  EXPECT_EQ(via.orb, 0x87);
  EXPECT_EQ(via.ShiftArmed, 0);
  EXPECT_EQ(via.Timer1Running, 0);
}

// Register n lies at 0xEFE1FE + 0x200 n; the decoder passes the offset from there. An odd offset
// has no register, and word and long accesses do nothing.
TEST_F(ViaTest, OddOffsetsWordsAndLongsDoNothing) {
  ViaWriteByte((kDdra << 9) | 1, 0x00);
  EXPECT_EQ(tb_.Read(kDdra), 0x7Fu);
  EXPECT_EQ(ViaReadByte((kDdra << 9) | 1), 0u);
  ViaWriteWord(kDdra << 9, 0x0000);
  ViaWriteLong(kDdra << 9, 0x00000000);
  EXPECT_EQ(tb_.Read(kDdra), 0x7Fu);
  EXPECT_EQ(ViaReadWord(kDdra << 9), 0u);
  EXPECT_EQ(ViaReadLong(kDdrb << 9), 0u);
}

TEST_F(ViaTest, PlainRegistersReadBackWhatWasWritten) {
  const Reg plain[] = {kDdrb, kDdra, kT1lL, kT1lH, kAcr, kPcr};
  for (Reg reg : plain) {
    SCOPED_TRACE(reg);
    tb_.Write(reg, 0xA5);
    EXPECT_EQ(tb_.Read(reg), 0xA5u);
  }
  tb_.Write(kT1cH, 0x12);  // the counter's high byte, written without starting the timer
  EXPECT_EQ(tb_.Read(kT1cH), 0x12u);
  tb_.Write(kT2cL, 0x34);
  EXPECT_EQ(tb_.Read(kT2cL), 0x34u);
}

// IFR and IER: bit 7 set sets the named bits, clear clears them; IER's bit 7 is never stored,
// and every IFR write with bit 7 clear also clears IFR's bit 7.
struct FlagWriteCase {
  const char* name;
  Reg reg;
  std::vector<uint8_t> writes;
  uint8_t expected;
};

const FlagWriteCase kFlagWrites[] = {
    {"IER enable CA1", kIer, {0x82}, 0x02},
    {"IER enable then disable CA1", kIer, {0x82, 0x02}, 0x00},
    {"IER disable leaves the others", kIer, {0xFF, 0x22}, 0x5D},
    {"IFR set every flag: bit 7 is not set by a write", kIfr, {0xFF}, 0x7F},
    {"IFR set the SR flag without bit 7", kIfr, {0x84}, 0x04},
    {"IFR 0x7F clears every flag", kIfr, {0xFF, 0x7F}, 0x00},
    {"IFR clear CA1 leaves the others", kIfr, {0xFF, 0x02}, 0x7D},
};

TEST_F(ViaTest, FlagAndEnableWrites) {
  for (const FlagWriteCase& c : kFlagWrites) {
    SCOPED_TRACE(c.name);
    ViaReset();
    for (uint8_t value : c.writes) tb_.Write(c.reg, value);
    EXPECT_EQ(tb_.Read(c.reg), c.expected);
  }
}

// Bit 7 of IFR comes only with an enabled source; a register access that clears the flag leaves
// it, and only an IFR write clears it.
TEST_F(ViaTest, FlagBitSevenStaysUntilTheGuestWritesIfr) {
  tb_.SetMask(7);
  tb_.Write(kIer, 0x82);
  ViaInterruptSource(5);
  EXPECT_EQ(tb_.Read(kIfr), 0x82u);
  tb_.Write(kIfr, 0x02);
  EXPECT_EQ(tb_.Read(kIfr), 0x00u);
  // A timer flag cleared by reading the counter's low byte leaves bit 7 behind.
  tb_.Write(kIer, 0xC0);
  tb_.Write(kT1lL, 1);
  tb_.Write(kT1lH, 0);
  tb_.ViaSteps(1);
  EXPECT_EQ(tb_.Read(kIfr), 0xC0u);
  tb_.Read(kT1cL);
  EXPECT_EQ(tb_.Read(kIfr), 0x80u);
  tb_.Write(kIfr, 0x00);
  EXPECT_EQ(tb_.Read(kIfr), 0x00u);
}

// The accesses that clear a flag of their own: the timers' low counter bytes, the start of a
// timer, and the ports (CB2 with port B, CA2 with port A) unless PCR selects a handshake mode.
struct FlagClearCase {
  const char* name;
  uint8_t pcr;
  bool write;
  Reg reg;
  uint8_t ifr_after;  // starting from every flag set
};

const FlagClearCase kFlagClears[] = {
    {"read T1C-L", 0, false, kT1cL, 0x3F},
    {"write T1C-L", 0, true, kT1cL, 0x3F},
    {"write T1L-H starts timer 1", 0, true, kT1lH, 0x3F},
    {"read T2C-L", 0, false, kT2cL, 0x5F},
    {"write T2C-H starts timer 2", 0, true, kT2cH, 0x5F},
    {"write T2C-L", 0, true, kT2cL, 0x7F},
    {"read ORB", 0, false, kOrb, 0x77},
    {"write ORB", 0, true, kOrb, 0x77},
    {"read ORB, CB2 handshake", 0x20, false, kOrb, 0x7F},
    {"read ORA", 0, false, kOra, 0x7E},
    {"write ORA (register 15)", 0, true, kOra15, 0x7E},
    {"write ORA, CA2 handshake", 0x02, true, kOra, 0x7F},
    {"read T1C-H", 0, false, kT1cH, 0x7F},
    {"read SR unarmed", 0, false, kSr, 0x7F},
};

TEST_F(ViaTest, AccessesThatClearAFlag) {
  for (const FlagClearCase& c : kFlagClears) {
    SCOPED_TRACE(c.name);
    ViaReset();
    tb_.Write(kDdra, 0);  // the ports' writes then reach no line
    tb_.Write(kDdrb, 0);
    tb_.Write(kPcr, c.pcr);
    tb_.Write(kIfr, 0xFF);
    if (c.write)
      tb_.Write(c.reg, 0x10);
    else
      tb_.Read(c.reg);
    EXPECT_EQ(tb_.Read(kIfr), c.ifr_after);
  }
}

TEST_F(ViaTest, PortReadStoresTheInputsBesideTheOutputs) {
  // With DDRB = 0x87 bits 3 to 6 are inputs; the inputs read here are 1, 0, 1, 0 from bit 6 down.
  const uint8_t inputs[8] = {1, 1, 1, 0, 1, 0, 1, 1};
  static const uint8_t* line_values = inputs;
  for (int bit = 0; bit < 8; ++bit) ViaPortBLines[bit].get = [] { return uint8_t{0}; };
  ViaPortBLines[3].get = [] { return line_values[3]; };
  ViaPortBLines[4].get = [] { return line_values[4]; };
  ViaPortBLines[5].get = [] { return line_values[5]; };
  ViaPortBLines[6].get = [] { return line_values[6]; };
  for (int bit = 0; bit < 8; ++bit) ViaPortBLines[bit].set = [](uint8_t) {};
  tb_.Write(kOrb, 0xFF);
  EXPECT_EQ(tb_.Read(kOrb), 0x87u | 0x50u);
  EXPECT_EQ(ViaState().orb, 0xD7);
  RestoreViaWiring();
}

// Acceptance: the VIA interrupts at level 1, so only at mask 0; the handler then runs at mask 1
// and the stacked SR holds the mask that was in force.
struct RaiseCase {
  const char* name;
  uint8_t ier_enable;
  uint8_t ifr_before;  // set through the IFR (bit 7 cannot be set that way: see raise_first)
  bool raise_first;    // a raise of an enabled CA1 beforehand, taken at mask 7
  uint32_t mask;
  uint8_t ifr_after;
  bool entered;
};

const RaiseCase kRaises[] = {
    {"enabled, mask 0", 0x82, 0, false, 0, 0x82, true},
    {"enabled, mask 1", 0x82, 0, false, 1, 0x82, false},
    {"enabled, mask 7", 0x82, 0, false, 7, 0x82, false},
    {"not enabled, mask 0", 0x00, 0, false, 0, 0x00, false},
    {"not enabled, other flags set", 0x00, 0x40, false, 0, 0x40, false},
    {"not enabled, bit 7 left set", 0x00, 0, true, 0, 0x82, true},
};

TEST_F(ViaTest, RaiseAndAcceptance) {
  for (const RaiseCase& c : kRaises) {
    SCOPED_TRACE(c.name);
    ViaReset();
    tb_.entries.clear();
    if (c.raise_first) {
      tb_.SetMask(7);
      tb_.Write(kIer, 0x82);
      ViaInterruptSource(5);
      tb_.Write(kIer, 0x02);
    }
    tb_.Write(kIer, c.ier_enable);
    if (c.ifr_before) tb_.Write(kIfr, 0x80 | c.ifr_before);
    tb_.SetMask(c.mask);
    tb_.cpu().A(7) = CpuBench::kSupervisorStack;
    tb_.cpu().SetPC(TimeBaseBench::kCode);
    ViaInterruptSource(5);
    EXPECT_EQ(tb_.Read(kIfr), c.ifr_after);
    EXPECT_EQ(tb_.cpu().PC() == TimeBaseBench::kInterruptStop, c.entered);
    if (c.entered) {
      EXPECT_EQ(m68k_cpu.interrupt_mask, 1u);
      EXPECT_EQ((tb_.cpu().Read16(tb_.cpu().A(7)) >> 8) & 7, c.mask);
      EXPECT_EQ(tb_.cpu().Read16(tb_.cpu().A(7) + 6), 0x0064u);  // format 0, vector 25
    } else {
      EXPECT_EQ(m68k_cpu.interrupt_mask, c.mask);
    }
  }
}

TEST_F(ViaTest, InterruptSourcesOutsideTheSevenDoNothing) {
  tb_.Write(kIer, 0xFF);
  ViaInterruptSource(7);
  ViaInterruptSource(0xFFFFFFFF);
  EXPECT_EQ(tb_.Read(kIfr), 0u);
  EXPECT_TRUE(tb_.entries.empty());
  // The seven sources and their flags.
  const uint8_t flags[7] = {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  tb_.SetMask(7);
  for (uint32_t source = 0; source < 7; ++source) {
    tb_.Write(kIfr, 0x7F);
    ViaInterruptSource(source);
    EXPECT_EQ(tb_.Read(kIfr), 0x80u | flags[source]) << source;
  }
}

TEST_F(ViaTest, TimerOneStartsOnlyWithItsLatchHighByte) {
  tb_.Write(kT1cL, 0x05);
  tb_.Write(kT1cH, 0x00);
  tb_.ViaSteps(10);
  EXPECT_EQ(tb_.Read(kT1cL), 0x05u);  // not running
  tb_.Write(kT1lL, 0x34);
  tb_.Write(kT1lH, 0x12);
  EXPECT_EQ(tb_.Read(kT1cL), 0x34u);
  EXPECT_EQ(tb_.Read(kT1cH), 0x12u);
  tb_.ViaSteps(0x10);
  EXPECT_EQ(tb_.Read(kT1cL), 0x24u);
  EXPECT_EQ(tb_.Read(kT1cH), 0x12u);
}

// Counts in steps: a counter loaded with n reaches 0 at its n-th step (0 at its 65536th).
struct TimerCase {
  const char* name;
  bool timer2;
  uint16_t load;
  uint8_t acr;
  uint8_t ier;
  uint64_t steps;
  uint16_t counter_after;
  uint8_t ifr_after;
  bool running_after;
};

const TimerCase kTimers[] = {
    {"T1 one-shot 1, first step", false, 1, 0x00, 0x00, 1, 0, 0x00, false},
    {"T1 one-shot 1 flags when enabled", false, 1, 0x00, 0xC0, 1, 0, 0xC0, false},
    {"T1 one-shot stays at 0", false, 3, 0x00, 0xC0, 10, 0, 0xC0, false},
    {"T1 one-shot just before 0", false, 3, 0x00, 0xC0, 2, 1, 0x00, true},
    {"T1 free-run 1 restarts from the latch", false, 1, 0x40, 0xC0, 1, 1, 0xC0, true},
    {"T1 free-run period 5", false, 5, 0x40, 0x00, 12, 3, 0x00, true},
    {"T1 free-run latch 0 is 65536", false, 0, 0x40, 0x00, 65536 + 3, 0xFFFD, 0x00, true},
    {"T1 one-shot 0 counts 65536", false, 0, 0x00, 0xC0, 65535, 1, 0x00, true},
    {"T1 one-shot 0 reaches 0", false, 0, 0x00, 0xC0, 65536, 0, 0xC0, false},
    {"T2 1, first step", true, 1, 0x00, 0xA0, 1, 0, 0xA0, false},
    {"T2 not enabled flags nothing", true, 2, 0x00, 0x00, 2, 0, 0x00, false},
    {"T2 runs down", true, 300, 0x00, 0xA0, 299, 1, 0x00, true},
    {"T2 ignores free-run", true, 4, 0x40, 0xA0, 9, 0, 0xA0, false},
};

TEST_F(ViaTest, TimersCountInSteps) {
  for (const TimerCase& c : kTimers) {
    SCOPED_TRACE(c.name);
    ViaReset();
    tb_.SetMask(7);
    tb_.Write(kAcr, c.acr);
    tb_.Write(kIer, 0x80 | c.ier);
    if (c.timer2) {
      tb_.Write(kT2cL, c.load & 0xFF);
      tb_.Write(kT2cH, c.load >> 8);
    } else {
      tb_.Write(kT1lL, c.load & 0xFF);
      tb_.Write(kT1lH, c.load >> 8);
    }
    tb_.ViaSteps(c.steps);
    const ViaRegisters& via = ViaState();
    EXPECT_EQ(c.timer2 ? via.t2_counter : via.t1_counter, c.counter_after);
    EXPECT_EQ(via.ifr, c.ifr_after);
    EXPECT_EQ(c.timer2 ? via.Timer2Running : via.Timer1Running, c.running_after);
  }
}

// A timer flag is checked at every step while it stays set: a handler that returns with it still
// set (the mask back at 0) is entered again at the next step.
TEST_F(ViaTest, TimerFlagLeftSetEntersAgainOnceTheMaskIsZero) {
  tb_.Write(kIer, 0xC0);
  tb_.Write(kT1lL, 2);
  tb_.Write(kT1lH, 0);
  tb_.ViaSteps(2);
  ASSERT_EQ(tb_.entries, (std::vector<uint64_t>{8}));
  EXPECT_EQ(m68k_cpu.interrupt_mask, 1u);
  tb_.ViaSteps(5);  // the handler runs at mask 1
  EXPECT_EQ(tb_.entries.size(), 1u);
  tb_.SetMask(0);  // its RTE, without clearing the flag
  tb_.Instructions(3);
  EXPECT_EQ(tb_.entries.size(), 1u);
  tb_.Instructions(1);
  EXPECT_EQ(tb_.entries, (std::vector<uint64_t>{8, 32}));
  tb_.Read(kT1cL);  // this time the handler clears it
  tb_.SetMask(0);
  tb_.ViaSteps(100);
  EXPECT_EQ(tb_.entries.size(), 2u);
}

TEST_F(ViaTest, ShiftOutHandsTheByteToTheKeyboardOncePerArming) {
  tb_.Write(kAcr, 0x1C);  // shift mode 7, out
  tb_.Write(kSr, 0x16);
  tb_.Write(kSr, 0x36);  // not armed any more: dropped, SR keeps its byte
  EXPECT_EQ(tb_.keyboard_commands, std::vector<uint8_t>{0x16});
  EXPECT_EQ(tb_.Read(kSr), 0x16u);
  // A read in shift-out mode sends the byte SR holds.
  tb_.Write(kAcr, 0x10);  // mode 4
  tb_.Read(kSr);
  EXPECT_EQ(tb_.keyboard_commands, (std::vector<uint8_t>{0x16, 0x16}));
}

TEST_F(ViaTest, ShiftInTakesTheKeyboardsAnswerOncePerArming) {
  tb_.keyboard_answer = 0x0B;
  tb_.Write(kAcr, 0x0C);  // shift mode 3, in
  EXPECT_EQ(tb_.Read(kSr), 0x0Bu);
  tb_.keyboard_answer = 0x7D;
  EXPECT_EQ(tb_.Read(kSr), 0x0Bu);  // not armed any more
  tb_.Write(kAcr, 0x04);            // mode 1: a write takes the answer and drops its value
  tb_.Write(kSr, 0x99);
  EXPECT_EQ(tb_.Read(kSr), 0x7Du);
  tb_.Write(kAcr, 0x00);  // mode 0 arms nothing
  tb_.keyboard_answer = 0x11;
  EXPECT_EQ(tb_.Read(kSr), 0x7Du);
  EXPECT_TRUE(tb_.keyboard_commands.empty());
}

TEST_F(ViaTest, ShiftCompletionInterruptsAtTheHundredAndTwentySeventhStep) {
  tb_.Write(kIer, 0x84);
  tb_.Write(kAcr, 0x1C);
  tb_.Instructions(2);  // the transfer comes in the middle of a step's four instructions
  tb_.Write(kSr, 0x16);
  tb_.Instructions(4 * 127 - 3);
  EXPECT_TRUE(tb_.entries.empty());
  tb_.Instructions(1);
  EXPECT_EQ(tb_.entries, std::vector<uint64_t>{4 * 127});
  EXPECT_EQ(tb_.Read(kIfr), 0x84u);
  tb_.SetMask(0);
  tb_.ViaSteps(1000);
  EXPECT_EQ(tb_.entries.size(), 1u);
  EXPECT_EQ(ViaState().ShiftPending, 0);
}

// A completion refused at its step waits in IFR for the next acceptance check; the delay runs on
// below 0 but stops at its floor, so that it can never come round to 0 again.
TEST_F(ViaTest, RefusedShiftCompletionWaitsAndItsDelaySaturates) {
  tb_.Write(kIer, 0x84);
  tb_.Write(kAcr, 0x0C);
  tb_.Read(kSr);
  tb_.SetMask(1);
  tb_.ViaSteps(127);
  EXPECT_TRUE(tb_.entries.empty());
  EXPECT_EQ(tb_.Read(kIfr), 0x84u);
  tb_.SetMask(0);
  tb_.ViaSteps(10);
  EXPECT_TRUE(tb_.entries.empty()) << "only a raise checks again";
  // 2^32 steps: an unbounded count would have come round to 0 and completed again.
  for (uint64_t left = uint64_t{4} << 32; left > 0;) left -= m68k_count_unexecuted_instructions(left);
  EXPECT_EQ(ViaState().ShiftDelay, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ViaState().ShiftPending, 1);
  tb_.ViaSteps(200);
  EXPECT_TRUE(tb_.entries.empty());
  ViaInterruptSource(5);  // CA1 not enabled, but bit 7 still stands
  EXPECT_EQ(tb_.cpu().PC(), TimeBaseBench::kInterruptStop);
}

}  // namespace
