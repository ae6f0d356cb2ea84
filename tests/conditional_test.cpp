// Bcc, BSR, DBcc, Scc and TRAPcc: displacements and conditions, branches whose target leaves the
// host block of the branch, the DBcc counter, Scc's single write and TRAPcc's frames.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "condition_table.h"
#include "cpu_bench.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"

namespace {

// Most tests here place one instruction in flat guest RAM, set flags and registers, execute a
// single step and compare the PC, the CCR and whatever else the instruction may touch. Whether a
// condition should hold comes from ConditionHolds, so the processor is checked against the
// condition table and not against its own logic. Longer sequences run from the assembled guest
// program "conditional" until a STOP. Expected addresses are written from the opcode's address kP,
// and displacements count from kP + 2, also when extension words follow.
constexpr uint32_t kP = CpuBench::kInstructionSlot;

// One branch encoding: the words after the condition is put into the opcode, and the PC after
// it when taken and when not.
struct BranchForm {
  const char* name;
  std::vector<uint16_t> words;
  uint32_t taken, not_taken;
};

// The opcodes leave the condition field at 0 so that the test can OR it in. A low byte of 0x00
// announces a word displacement and 0xFF a long one; other values are the signed byte displacement
// itself, so 0xFE is -2 and leads from kP + 2 back to kP. The "word 0" row lands on its own
// extension word, which still tells taken (kP + 2) from not taken (kP + 4). The +127 target is
// odd, which is harmless because only the PC is compared and nothing runs there.
const std::vector<BranchForm> kBranchForms = {
    {"byte +2", {0x6002}, kP + 4, kP + 2},
    {"byte 0xFE to itself", {0x60FE}, kP, kP + 2},
    {"byte -128", {0x6080}, kP + 2 - 128, kP + 2},
    {"byte +127", {0x607F}, kP + 2 + 127, kP + 2},
    {"word +0x7FFE", {0x6000, 0x7FFE}, kP + 2 + 0x7FFE, kP + 4},
    {"word -0x8000", {0x6000, 0x8000}, kP + 2 - 0x8000, kP + 4},
    {"word 0", {0x6000, 0x0000}, kP + 2, kP + 4},
    {"long +0x12340", {0x60FF, 0x0001, 0x2340}, kP + 2 + 0x12340, kP + 6},
    {"long -0x10000", {0x60FF, 0xFFFF, 0x0000}, kP + 2 - 0x10000, kP + 6},
};

TEST(ConditionalTest, BccEveryConditionFlagsAndDisplacementForm) {
  CpuBench bench;
  for (const BranchForm& form : kBranchForms) {
    for (int cc = 0; cc < 16; ++cc) {
      if (cc == 1) continue;  // condition 1 is BSR
      for (uint32_t ccr = 0; ccr < 32; ++ccr) {
        // A fresh copy keeps the shared table's condition field at 0; otherwise the bits of
        // successive conditions would pile up. With cc 7, 0x6002 becomes 0x6702.
        std::vector<uint16_t> words = form.words;
        words[0] = static_cast<uint16_t>(words[0] | cc << 8);
        bench.LoadCode(kP, words);
        bench.SetCCR(ccr);
        bench.SetPC(kP);
        bench.Step();
        const bool taken = ConditionHolds(cc, ccr);
        EXPECT_EQ(bench.PC(), taken ? form.taken : form.not_taken) << form.name << " cc " << cc << " ccr " << ccr;
        EXPECT_EQ(bench.CCR(), ccr) << form.name << " cc " << cc;
      }
    }
  }
}

// The pushed address depends on the instruction's length: kP + 2, + 4 or + 6 for the byte, word
// and long forms. The target still counts from kP + 2 in all three, so BSR.B +0x10 goes to kP +
// 0x12.
TEST(ConditionalTest, BsrPushesTheAddressBehindItsExtensionWords) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t target, return_address;
  };
  const Case cases[] = {
      {"BSR.B +0x10", {0x6110}, kP + 0x12, kP + 2},
      {"BSR.B to itself", {0x61FE}, kP, kP + 2},
      {"BSR.W -0x100", {0x6100, 0xFF00}, kP + 2 - 0x100, kP + 4},
      {"BSR.L +0x30000", {0x61FF, 0x0003, 0x0000}, kP + 2 + 0x30000, kP + 6},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetCCR(kX | kZ);
    bench.A(7) = 0x7F01;  // an odd stack pointer is used unchanged
    bench.LoadCode(kP, c.words);
    bench.SetPC(kP);
    bench.Step();
    EXPECT_EQ(bench.PC(), c.target) << c.name;
    // The push takes four bytes: 0x7F01 - 4 = 0x7EFD.
    EXPECT_EQ(bench.A(7), 0x7EFDu) << c.name;
    EXPECT_EQ(bench.Read32(0x7EFD), c.return_address) << c.name;
    EXPECT_EQ(bench.CCR(), kX | kZ) << c.name;
  }
}

TEST(ConditionalTest, BsrAndRtsInEverySizeFromAssembly) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("conditional");
  bench.Load(program);
  bench.A(0) = 0x3000;
  bench.Run("bsr_three_sizes");
  EXPECT_EQ(bench.Read32(0x3000), program.Address("after_bsr_b"));
  EXPECT_EQ(bench.Read32(0x3004), program.Address("after_bsr_w"));
  EXPECT_EQ(bench.Read32(0x3008), program.Address("after_bsr_l"));
  // The stack pointer is back at its starting value only if each return popped exactly what its
  // call pushed.
  EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack);
  EXPECT_EQ(bench.PC(), program.Address("after_bsr_l"));
}

// Branches whose target lies outside the host block of the branch (across the end of RAM, at
// either end of the address space, or from the last bytes of RAM that run from a copy): the
// next fetch maps the PC afresh, and the instruction at the target runs from the right bytes.
TEST(ConditionalTest, BranchTargetsThatLeaveTheHostBlock) {
  struct Case {
    const char* name;
    uint32_t start;
    std::vector<uint16_t> words;
    uint32_t target;
  };
  // Targets are 32-bit sums that wrap: 0xFFFFFF00 + 2 + 0x10FE gives 0x1000, while 0xFFFF00 + 2 +
  // 0x10FE gives 0x01001000, one RAM size above 0x1000.
  const Case cases[] = {
      {"BRA.L forward across the end of RAM to the mirror", 0xFFFF00, {0x60FF, 0x0000, 0x10FE}, 0x01001000},
      {"BRA.L across the top of the address space", 0xFFFFFF00, {0x60FF, 0x0000, 0x10FE}, 0x1000},
      {"BRA.L backwards below the start of RAM", 0x1000, {0x60FF, 0xFFFF, 0xEF7E}, 0xFFFFFF80},
      {"BSR.L across the end of RAM", 0xFFFF00, {0x61FF, 0x0000, 0x10FE}, 0x01001000},
      {"BRA.B inside the last bytes of RAM", 0xFFFFF0, {0x6006}, 0xFFFFF8},
      {"DBF from the last bytes of RAM across the end", 0xFFFFF4, {0x51C8, 0x001A}, 0x01000010},
      {"Bcc.W taken out of the last bytes of RAM", 0xFFFFF8, {0x6700, 0x8000}, 0xFF7FFA},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    // Z makes the 0x6700 row (condition EQ) branch, and the low word 1 in D0 makes the DBF row
    // count down to 0 and branch instead of falling through.
    bench.SetCCR(kZ);
    bench.D(0) = 0x12340001;
    bench.LoadCode(c.start, c.words);
    bench.LoadCode(c.target, {0x7A2A});  // MOVEQ #42,D5
    bench.SetPC(c.start);
    bench.Step();
    EXPECT_EQ(bench.PC(), c.target) << c.name;
    // A correct PC does not prove that the fetch follows it. Running the MOVEQ does: D5 starts at
    // 0 in each new bench and becomes 42 only if the opcode was read at the target.
    bench.Step();
    EXPECT_EQ(bench.D(5), 42u) << c.name;
    EXPECT_EQ(bench.PC(), c.target + 2) << c.name;
  }
}

// With RAM of 4 MB under the Macintosh map, the ROM follows RAM directly: a BRA.W from the top
// of RAM lands in the ROM image, and one from the ROM back in RAM.
TEST(ConditionalTest, BranchFromRamIntoRomAndBack) {
  CpuBench bench;
  RamSize = 4u << 20;
  BuildMemoryMaps();
  SetOverlay(0);
  const uint8_t saved[4] = {RomImage[0x10], RomImage[0x11], RomImage[0x12], RomImage[0x13]};
  // The displacement leads to 0x3FFF82 + 0x8E = 0x400010, the first address range behind RAM, at
  // offset 0x10 of the ROM image.
  bench.LoadCode(0x3FFF80, {0x6000, 0x008E});  // BRA.W to 0x400010
  bench.LoadCode(0x400010, {0x7001});          // what RAM holds beyond 4 MB, never to run
  bench.LoadCode(0x3FFF90, {0x7203});          // MOVEQ #3,D1
  StoreBig16(RomImage + 0x10, 0x7009);         // MOVEQ #9,D0
  StoreBig16(RomImage + 0x12, 0x6000);         // BRA.W back to 0x3FFF90
  // This BRA.W lies at 0x400012, so its displacement -0x84 counts from 0x400014 and gives
  // 0x3FFF90.
  StoreBig16(RomImage + 0x14, 0xFF7C);
  bench.SetPC(0x3FFF80);
  bench.Step();
  EXPECT_EQ(bench.PC(), 0x400010u);
  bench.Step();
  // 9 comes from the ROM image; 1 would mean that the fetch had run on through host RAM past the 4
  // MB limit.
  EXPECT_EQ(bench.D(0), 9u);
  bench.Step();
  EXPECT_EQ(bench.PC(), 0x3FFF90u);
  bench.Step();
  EXPECT_EQ(bench.D(1), 3u);
  for (int i = 0; i < 4; ++i) RomImage[0x10 + i] = saved[i];
  RomImage[0x14] = RomImage[0x15] = 0;
}

TEST(ConditionalTest, DbccCounterAndBranch) {
  struct Case {
    const char* name;
    int cc;
    uint32_t ccr, counter_in, counter_out, pc_out;
  };
  constexpr uint32_t kTaken = kP + 2 + 0x10, kFallThrough = kP + 4;
  // The counter is the low word alone, and the upper half must survive. The DBNE row shows it
  // best: 0x00010000 becomes 0x0001FFFF, where a 32-bit decrement would give 0x0000FFFF. When the
  // condition holds, the counter stays as it was and the loop ends.
  const Case cases[] = {
      {"DBF counting down", 1, 0, 0x12340005, 0x12340004, kTaken},
      {"DBF from 1 to 0 still branches", 1, 0, 0x12340001, 0x12340000, kTaken},
      {"DBF from 0 wraps to 0xFFFF and falls through", 1, 0, 0x12340000, 0x1234FFFF, kFallThrough},
      {"DBF from 0xFFFF", 1, 0, 0xABCDFFFF, 0xABCDFFFE, kTaken},
      {"DBT never decrements", 0, 0, 0x00000000, 0x00000000, kFallThrough},
      {"DBT with a counter", 0, 0, 0x00000005, 0x00000005, kFallThrough},
      {"DBEQ with Z set ends the loop", 7, kZ, 0x00000003, 0x00000003, kFallThrough},
      {"DBEQ with Z clear", 7, 0, 0x00000003, 0x00000002, kTaken},
      {"DBNE with Z set and counter 0", 6, kZ, 0x00010000, 0x0001FFFF, kFallThrough},
      {"DBGT with N != V", 14, kN, 0x00000002, 0x00000001, kTaken},
  };
  for (const Case& c : cases) {
    for (int reg : {0, 7}) {
      CpuBench bench;
      // No condition tests X, so setting it leaves the outcome alone and shows that DBcc preserves
      // the whole CCR.
      bench.SetCCR(c.ccr | kX);
      bench.D(reg) = c.counter_in;
      // Condition and register are ORed into the opcode: cc 1 with D7 gives 0x51CF. D0 and D7 are
      // the two ends of the register field.
      bench.LoadCode(kP, {static_cast<uint16_t>(0x50C8 | c.cc << 8 | reg), 0x0010});
      bench.SetPC(kP);
      bench.Step();
      EXPECT_EQ(bench.D(reg), c.counter_out) << c.name << " D" << reg;
      EXPECT_EQ(bench.PC(), c.pc_out) << c.name << " D" << reg;
      EXPECT_EQ(bench.CCR(), c.ccr | kX) << c.name;
    }
  }
}

TEST(ConditionalTest, DbccBackwardsToItself) {
  CpuBench bench;
  bench.D(2) = 3;
  bench.LoadCode(kP, {0x51CA, 0xFFFE});  // DBF D2,*
  bench.SetPC(kP);
  bench.Step();
  EXPECT_EQ(bench.PC(), kP);
  EXPECT_EQ(bench.D(2), 2u);
}

TEST(ConditionalTest, DbraLoopFromAssembly) {
  CpuBench bench;
  bench.Load(GuestProgram::Get("conditional"));
  bench.A(0) = 0x3000;
  bench.Run("dbra_loop");
  // The loop ends when the counter passes 0, so the low word is left at 0xFFFF and the upper word
  // at 0. The stored longs read 3, 2, 1, 0.
  EXPECT_EQ(bench.D(0), 0x0000FFFFu);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(bench.Read32(0x3000 + 4 * i), 3 - i);
  EXPECT_EQ(bench.A(0), 0x3010u);
}

TEST(ConditionalTest, SccToDataRegisterEveryConditionAndFlags) {
  CpuBench bench;
  for (int cc = 0; cc < 16; ++cc) {
    for (uint32_t ccr = 0; ccr < 32; ++ccr) {
      // The low byte 0x78 is neither 0x00 nor 0xFF, so a write that did not happen shows up for
      // both outcomes, and the upper three bytes reveal a write that is too wide.
      bench.D(3) = 0x12345678;
      bench.LoadCode(kP, {static_cast<uint16_t>(0x50C3 | cc << 8)});
      bench.SetCCR(ccr);
      bench.SetPC(kP);
      bench.Step();
      EXPECT_EQ(bench.D(3), ConditionHolds(cc, ccr) ? 0x123456FFu : 0x12345600u) << "cc " << cc << " ccr " << ccr;
      EXPECT_EQ(bench.CCR(), ccr);
      EXPECT_EQ(bench.PC(), kP + 2);
    }
  }
}

// Scc to memory writes one byte and reads nothing; -(A7) steps by 2.
TEST(ConditionalTest, SccToMemoryWritesWithoutReading) {
  struct Case {
    const char* label;
    uint32_t address, a0_after, a7_after;
  };
  constexpr uint32_t kA0 = 0x20020, kA7 = 0x20100;
  // The predecrement and postincrement rows move A0 by 1 but A7 by 2. In the index row the address
  // is A0 - 2 + 4 = 0x20022; using all 32 bits of D1 as the index would give 0x10022.
  const Case cases[] = {
      {"scc_aind", kA0, kA0, kA7},         {"scc_aipi", kA0, kA0 + 1, kA7},
      {"scc_apdi", kA0 - 1, kA0 - 1, kA7}, {"scc_apdi_a7", kA7 - 2, kA0, kA7 - 2},
      {"scc_d16", kA0 + 0x10, kA0, kA7},   {"scc_index", kA0 - 2 + 4, kA0, kA7},
      {"scc_absw", 0x7F00, kA0, kA7},      {"scc_absl", 0x20040, kA0, kA7},
  };
  for (const Case& c : cases) {
    for (bool z : {true, false}) {
      CpuBench bench;
      bench.Load(GuestProgram::Get("conditional"));
      bench.A(0) = kA0;
      bench.A(7) = kA7;
      bench.D(1) = 0xFFFF0004;  // the word index is 4
      bench.Write8(c.address, 0x5A);
      bench.SetCCR(z ? kZ : 0);
      // Pages 0 to 2 cover 0x00000 to 0x2FFFF, and so every target above. Recording begins after
      // the preset byte is stored, which keeps that store out of the log.
      bench.RecordPages(0, 3);
      bench.Run(c.label);
      const std::vector<MemoryAccess> expected = {{c.address, 1, true, z ? 0xFFu : 0x00u}};
      // The whole log is compared, so a read before the write, a second write or a wider one fails
      // the test.
      EXPECT_EQ(bench.Accesses(), expected) << c.label << " z " << z;
      EXPECT_EQ(bench.A(0), c.a0_after) << c.label;
      EXPECT_EQ(bench.A(7), c.a7_after) << c.label;
    }
  }
}

#if KELB_CPU_68020

TEST(ConditionalTest, TrapccFramesAndSkippedOperands) {
  struct Form {
    const char* name;
    uint16_t opcode;
    std::vector<uint16_t> operand;
  };
  const Form forms[] = {
      {"TRAPcc", 0x50FC, {}},
      {"TRAPcc.W", 0x50FA, {0x1234}},
      {"TRAPcc.L", 0x50FB, {0x1234, 0x5678}},
  };
  CpuBench bench;
  for (const Form& form : forms) {
    const uint32_t next = kP + 2 + 2 * static_cast<uint32_t>(form.operand.size());
    for (int cc = 0; cc < 16; ++cc) {
      // These seven flag settings produce both outcomes for each condition except T and F, which
      // have only one.
      for (uint32_t ccr : {0u, kZ, kC, kN, kV, kN | kV, kZ | kC}) {
        std::vector<uint16_t> words = {static_cast<uint16_t>(form.opcode | cc << 8)};
        words.insert(words.end(), form.operand.begin(), form.operand.end());
        bench.LoadCode(kP, words);
        bench.SetSR(0x2700 | ccr);
        // A trap in the previous pass left A7 twelve bytes lower, so the stack pointer is set
        // again for each pass.
        bench.A(7) = CpuBench::kSupervisorStack;
        bench.SetPC(kP);
        bench.Step();
        if (!ConditionHolds(cc, ccr)) {
          EXPECT_EQ(bench.PC(), next) << form.name << " cc " << cc;
          EXPECT_EQ(bench.A(7), CpuBench::kSupervisorStack);
          continue;
        }
        // The frame is only worth reading if vector 7 was taken, hence the assertions before it.
        ASSERT_EQ(bench.TakenVector(), 7) << form.name << " cc " << cc;
        ASSERT_EQ(bench.A(7), CpuBench::kSupervisorStack - 12);
        const StackedFrame frame = bench.FrameAt(bench.A(7));
        EXPECT_EQ(frame.sr, 0x2700 | ccr);
        // The stacked PC lies behind the operand words, kP + 6 for TRAPcc.L, so a return from the
        // handler skips them; the trapping instruction's own address is in the last field.
        EXPECT_EQ(frame.pc, next) << form.name;
        // Format 2 in the top four bits, and the vector offset 4 * 7 = 0x1C below.
        EXPECT_EQ(frame.format, 0x201Cu);
        EXPECT_EQ(frame.instruction, kP);
      }
    }
  }
}

#else

// The step runs in a child process, which must die by SIGUSR2 after printing the opcode and its
// address; 0x57FA is the word form with condition EQ.
TEST(ConditionalDeathTest, TrapccIsAnIllegalInstructionOnThe68010) {
  CpuBench bench;
  bench.LoadCode(kP, {0x57FA, 0x1234});
  bench.SetPC(kP);
  EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), "Kelb: Illegal instruction: 57fa at 00020000");
}

#endif

}  // namespace
