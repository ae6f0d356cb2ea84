// Jumps, returns, traps, stack frames, machine control, MOVE USP, MOVEC and the moves and logic
// on SR and CCR.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "cpu_bench.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"

namespace {

constexpr uint32_t kP = CpuBench::kInstructionSlot;
constexpr uint32_t kSsp = CpuBench::kSupervisorStack;
constexpr uint32_t kUsp = CpuBench::kUserStack;

void StepAt(CpuBench& bench, const std::vector<uint16_t>& words) {
  bench.LoadCode(kP, words);
  bench.SetPC(kP);
  bench.Step();
}

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Plays the break key during a STOP wait: the wait's first pass that leaves the processor
// stopped, where the program would let the host idle, sets the leave request, and the next pass
// ends the wait. A STOP that must not wait shows as a wait that took place.
class StopBreaker {
 public:
  StopBreaker() : saved_idle_(m68k_hooks.idle) {
    broke_ = false;
    m68k_hooks.idle = Break;
  }
  ~StopBreaker() { m68k_hooks.idle = saved_idle_; }
  bool broke() const { return broke_; }

 private:
  static void Break() {
    broke_ = true;
    m68k_set_special_flags(m68k_sf_leave);
  }
  static inline bool broke_ = false;
  void (*saved_idle_)();
};

// JSR and JMP share their control modes; JMP's opcode is JSR's plus 0x40.
TEST(SystemControlTest, JsrAndJmpOnEveryControlMode) {
  struct Case {
    const char* name;
    std::vector<uint16_t> jsr_words;
    uint32_t target, next;
  };
  const Case cases[] = {
      {"(A0)", {0x4E90}, 0x30000, kP + 2},
      {"(d16,A0)", {0x4EA8, 0xFFF0}, 0x2FFF0, kP + 4},
      {"(d8,A0,D1.W)", {0x4EB0, 0x1004}, 0x30014, kP + 4},
      {"abs.W sign-extended", {0x4EB8, 0x8000}, 0xFFFF8000, kP + 4},
      {"abs.L", {0x4EB9, 0x0004, 0x0000}, 0x40000, kP + 6},
      {"(d16,PC) with 0 is the extension word", {0x4EBA, 0x0000}, kP + 2, kP + 4},
      {"(d16,PC) back to itself", {0x4EBA, 0xFFFE}, kP, kP + 4},
      {"(d8,PC,D1.W)", {0x4EBB, 0x10FE}, kP + 0x10, kP + 4},
  };
  for (const Case& c : cases) {
    for (bool jsr : {true, false}) {
      CpuBench bench;
      bench.A(0) = 0x30000;
      bench.D(1) = 0xFFFF0010;
      std::vector<uint16_t> words = c.jsr_words;
      if (!jsr) words[0] = static_cast<uint16_t>(words[0] + 0x40);
      StepAt(bench, words);
      EXPECT_EQ(bench.PC(), c.target) << c.name << (jsr ? " JSR" : " JMP");
      if (jsr) {
        EXPECT_EQ(bench.A(7), kSsp - 4) << c.name;
        EXPECT_EQ(bench.Read32(kSsp - 4), c.next) << c.name;
      } else {
        EXPECT_EQ(bench.A(7), kSsp) << c.name;
      }
    }
  }
}

TEST(SystemControlTest, JsrLinkUnlkRtsFromAssembly) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("system_control");
  bench.Load(program);
  bench.A(6) = 0xAAAA5555;
  bench.Run("jsr_link_unlk");
  EXPECT_EQ(bench.D(5), kSsp - 8);       // the frame pointer inside: below the return address
  EXPECT_EQ(bench.D(6), kSsp - 8 - 8);   // and the eight bytes of locals
  EXPECT_EQ(bench.A(6), 0xAAAA5555u);
  EXPECT_EQ(bench.A(7), kSsp);
  EXPECT_EQ(bench.PC(), program.Address("after_jsr"));
}

TEST(SystemControlTest, RtsAndRtd) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t a7_after;
  };
  const Case cases[] = {
      {"RTS", {0x4E75}, 0x7F04},
      {"RTD #8 releases twelve bytes", {0x4E74, 0x0008}, 0x7F0C},
      {"RTD #-4", {0x4E74, 0xFFFC}, 0x7F00},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.A(7) = 0x7F00;
    bench.Write32(0x7F00, 0x00034560);
    StepAt(bench, c.words);
    EXPECT_EQ(bench.PC(), 0x34560u) << c.name;
    EXPECT_EQ(bench.A(7), c.a7_after) << c.name;
  }
}

TEST(SystemControlTest, RtdFromAssembly) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("system_control");
  bench.Load(program);
  bench.Run("rtd_call");
  EXPECT_EQ(bench.A(7), kSsp);
  EXPECT_EQ(bench.PC(), program.Address("after_rtd"));
}

// RTR takes only the low byte of the popped word into the CCR; S, M, T1, T0 and the mask stay.
TEST(SystemControlTest, RtrRestoresOnlyTheConditionCodes) {
  struct Case {
    uint32_t sr_in, popped, sr_out;
  };
  const Case cases[] = {
      {0x2700, 0xFFFF, 0x271F},
      {0x231F, 0xFF00, 0x2300},
      {0x2000, 0x0015, 0x2015},
      {0x3504, 0xE711, 0x3511},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetSR(c.sr_in);
    const uint32_t sp = bench.A(7) - 0x100;
    bench.A(7) = sp;
    bench.Write16(sp, c.popped);
    bench.Write32(sp + 2, 0x00034560);
    StepAt(bench, {0x4E77});
    EXPECT_EQ(bench.SR(), c.sr_out) << std::hex << c.sr_in << " " << c.popped;
    EXPECT_EQ(bench.A(7), sp + 6);
    EXPECT_EQ(bench.PC(), 0x34560u);
  }
}

TEST(SystemControlTest, RteOnEveryKnownFormatSkipsTheRestUnread) {
  struct Case {
    uint32_t format, size;
  };
  const Case cases[] = {{0x0, 8}, {0x2, 12}, {0x8, 58}, {0x9, 20}, {0xA, 32}, {0xB, 92}};
  constexpr uint32_t kFrame = 0x7800;
  for (const Case& c : cases) {
    for (uint32_t restored : {0x2315u, 0x0015u}) {
      CpuBench bench;
      bench.A(7) = kFrame;
      for (uint32_t i = 0; i < 92; ++i) bench.Write8(kFrame + i, 0xEE);
      bench.Write16(kFrame, restored);
      bench.Write32(kFrame + 2, 0x00034560);
      bench.Write16(kFrame + 6, c.format << 12 | 0x0024);
      bench.RecordPages(0, 1);
      StepAt(bench, {0x4E73});
      const std::vector<MemoryAccess> reads = {
          {kFrame, 2, false, restored}, {kFrame + 2, 4, false, 0x34560}, {kFrame + 6, 2, false, c.format << 12 | 0x24}};
      EXPECT_EQ(bench.Accesses(), reads) << "format " << c.format;
      EXPECT_EQ(bench.PC(), 0x34560u) << "format " << c.format;
      EXPECT_EQ(bench.SR(), restored) << "format " << c.format;
      if (restored & 0x2000) {
        EXPECT_EQ(bench.A(7), kFrame + c.size) << "format " << c.format;
      } else {
        EXPECT_EQ(bench.A(7), kUsp) << "format " << c.format;
        EXPECT_EQ(m68k_cpu.isp, kFrame + c.size) << "format " << c.format;
      }
    }
  }
}

// A throwaway frame restores its SR, which selects the stack of the next frame: the master stack
// of the 68020; on the 68010 class M selects nothing and the next frame follows on the same stack.
TEST(SystemControlTest, RteThroughAThrowawayFrame) {
  CpuBench bench;
  constexpr uint32_t kFrame = 0x7800;
  bench.A(7) = kFrame;
  bench.Write16(kFrame, 0x3000);
  bench.Write32(kFrame + 2, 0xDEAD0000);
  bench.Write16(kFrame + 6, 0x1064);
  // The frame on the master stack, and the one that follows on the same stack.
  bench.Write16(CpuBench::kMasterStack, 0x0004);
  bench.Write32(CpuBench::kMasterStack + 2, 0x00034560);
  bench.Write16(CpuBench::kMasterStack + 6, 0x0064);
  bench.Write16(kFrame + 8, 0x0008);
  bench.Write32(kFrame + 10, 0x00045670);
  bench.Write16(kFrame + 14, 0x0064);
  StepAt(bench, {0x4E73});
  EXPECT_EQ(bench.A(7), kUsp);
#if KELB_CPU_68020
  EXPECT_EQ(bench.PC(), 0x34560u);
  EXPECT_EQ(bench.SR(), 0x0004u);
  EXPECT_EQ(m68k_cpu.msp, CpuBench::kMasterStack + 8);
  EXPECT_EQ(m68k_cpu.isp, kFrame + 8);
#else
  EXPECT_EQ(bench.PC(), 0x45670u);
  EXPECT_EQ(bench.SR(), 0x0008u);
  EXPECT_EQ(m68k_cpu.isp, kFrame + 16);
#endif
}

// An unknown format leaves its frame in place and takes vector 14, whose frame lies directly
// below it.
TEST(SystemControlTest, RteWithAnUnknownFormatTakesVector14) {
  constexpr uint32_t kFrame = 0x7800;
  for (uint32_t format : {0x3u, 0x4u, 0x5u, 0x6u, 0x7u, 0xCu, 0xDu, 0xEu, 0xFu}) {
    CpuBench bench;
    bench.SetSR(0x2704);
    bench.A(7) = kFrame;
    bench.Write16(kFrame, 0x0000);
    bench.Write32(kFrame + 2, 0x00034560);
    bench.Write16(kFrame + 6, format << 12);
    StepAt(bench, {0x4E73});
    EXPECT_EQ(bench.TakenVector(), 14) << format;
    EXPECT_EQ(bench.A(7), kFrame - 8) << format;
    const StackedFrame frame = bench.FrameAt(kFrame - 8);
    EXPECT_EQ(frame.sr, 0x2704u);
    EXPECT_EQ(frame.pc, kP + 2);
    EXPECT_EQ(frame.format, 0x0038u);
    EXPECT_EQ(bench.Read16(kFrame), 0x0000u);
    EXPECT_EQ(bench.Read32(kFrame + 2), 0x00034560u);
    EXPECT_EQ(bench.Read16(kFrame + 6), format << 12);
  }
}

TEST(SystemControlTest, TrapAndTrapv) {
  struct Case {
    const char* name;
    uint16_t opcode;
    uint32_t ccr;
    int vector;  // -1: no exception
    uint32_t format;
  };
  const Case cases[] = {
      {"TRAP #0", 0x4E40, 0, 32, 0x0080},     {"TRAP #15", 0x4E4F, 0, 47, 0x00BC},
      {"TRAP #3", 0x4E43, kV, 35, 0x008C},    {"TRAPV with V", 0x4E76, kV | kC, 7, 0x201C},
      {"TRAPV without V", 0x4E76, kN | kZ | kC, -1, 0},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetSR(0x2700 | c.ccr);
    StepAt(bench, {c.opcode});
    if (c.vector < 0) {
      EXPECT_EQ(bench.PC(), kP + 2) << c.name;
      EXPECT_EQ(bench.A(7), kSsp) << c.name;
      continue;
    }
    EXPECT_EQ(bench.TakenVector(), c.vector) << c.name;
    const StackedFrame frame = bench.FrameAt(bench.A(7));
    EXPECT_EQ(frame.sr, 0x2700 | c.ccr) << c.name;
    EXPECT_EQ(frame.pc, kP + 2) << c.name;
    EXPECT_EQ(frame.format, c.format) << c.name;
    if (c.format & 0x2000) {
      EXPECT_EQ(frame.instruction, kP) << c.name;
    }
  }
}

TEST(SystemControlTest, LinkAndUnlink) {
  struct Memory {
    uint32_t address, value;
  };
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    int reg;          // the address register of the instruction
    uint32_t reg_in;  // its value before, unless it is A7
    uint32_t a7_in;
    std::vector<Memory> memory_in;
    uint32_t reg_out, a7_out;
    std::vector<Memory> memory_out;
  };
  const Case cases[] = {
      {"LINK.W A6,#-8", {0x4E56, 0xFFF8}, 6, 0x66666666, kSsp, {}, kSsp - 4, kSsp - 12, {{kSsp - 4, 0x66666666}}},
      {"LINK.W A2,#+16", {0x4E52, 0x0010}, 2, 0x22222222, kSsp, {}, kSsp - 4, kSsp + 12, {{kSsp - 4, 0x22222222}}},
      {"LINK.W A7,#-8 pushes the lowered A7", {0x4E57, 0xFFF8}, 7, 0, kSsp, {}, kSsp - 12, kSsp - 12,
       {{kSsp - 4, kSsp - 4}}},
      {"UNLK A6", {0x4E5E}, 6, 0x7F00, kSsp, {{0x7F00, 0x11223344}}, 0x11223344, 0x7F04, {}},
      {"UNLK A7 does not step after the load", {0x4E5F}, 7, 0, 0x7F00, {{0x7F00, 0x00012345}}, 0x00012345,
       0x00012345, {}},
#if KELB_CPU_68020
      {"LINK.L A5,#-0x100", {0x480D, 0xFFFF, 0xFF00}, 5, 0x55555555, kSsp, {}, kSsp - 4, kSsp - 4 - 0x100,
       {{kSsp - 4, 0x55555555}}},
#endif
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.A(c.reg) = c.reg_in;
    bench.A(7) = c.a7_in;
    for (const Memory& m : c.memory_in) bench.Write32(m.address, m.value);
    StepAt(bench, c.words);
    EXPECT_EQ(bench.A(c.reg), c.reg_out) << c.name;
    EXPECT_EQ(bench.A(7), c.a7_out) << c.name;
    for (const Memory& m : c.memory_out) EXPECT_EQ(bench.Read32(m.address), m.value) << c.name;
    EXPECT_EQ(bench.PC(), kP + 2 * c.words.size()) << c.name;
  }
}

// Every privileged form in user mode: vector 8 with the PC at the instruction, no extension word
// consumed, no operand touched.
TEST(SystemControlTest, PrivilegedFormsInUserModeTakeVector8) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
  };
  const Case cases[] = {
      {"RTE", {0x4E73}},
      {"RESET", {0x4E70}},
      {"STOP", {0x4E72, 0x2000}},
      {"MOVE A0,USP", {0x4E60}},
      {"MOVE USP,A0", {0x4E68}},
      {"MOVEC VBR,D0", {0x4E7A, 0x0801}},
      {"MOVEC D0,VBR", {0x4E7B, 0x0801}},
      {"MOVE SR,D0", {0x40C0}},
      {"MOVE SR,(A0)+", {0x40D8}},
      {"MOVE SR,abs.L", {0x40F9, 0x0003, 0x0000}},
      {"MOVE #imm,SR", {0x46FC, 0x2700}},
      {"MOVE (A0)+,SR", {0x46D8}},
      {"ORI #imm,SR", {0x007C, 0x0700}},
      {"ANDI #imm,SR", {0x027C, 0x0000}},
      {"EORI #imm,SR", {0x0A7C, 0x2000}},
#if KELB_CPU_68020
      {"MOVES.B D0,(A0)+", {0x0E18, 0x0800}},
      {"MOVES.L (d16,A0),D1", {0x0EA8, 0x1000, 0x0010}},
#endif
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetSR(0x000F);
    bench.A(0) = 0x30000;
    bench.D(0) = 0x12345678;
    bench.D(1) = 0x9ABCDEF0;
    bench.RecordPages(3, 1);
    StepAt(bench, c.words);
    EXPECT_EQ(bench.TakenVector(), 8) << c.name;
    EXPECT_EQ(bench.A(7), kSsp - 8) << c.name;
    const StackedFrame frame = bench.FrameAt(kSsp - 8);
    EXPECT_EQ(frame.sr, 0x000Fu) << c.name;
    EXPECT_EQ(frame.pc, kP) << c.name;
    EXPECT_EQ(frame.format, 0x0020u) << c.name;
    EXPECT_EQ(m68k_cpu.usp, kUsp) << c.name;
    EXPECT_EQ(bench.A(0), 0x30000u) << c.name;
    EXPECT_EQ(bench.D(0), 0x12345678u) << c.name;
    EXPECT_EQ(bench.D(1), 0x9ABCDEF0u) << c.name;
    EXPECT_TRUE(bench.Accesses().empty()) << c.name;
  }
}

// The CCR forms are open to user code and never touch the SR's upper byte.
TEST(SystemControlTest, CcrFormsInUserMode) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t ccr_in, ccr_out, d0_out;
  };
  const Case cases[] = {
      {"MOVE CCR,D0", {0x42C0}, 0x15, 0x15, 0xAAAA0015},
      {"MOVE D0,CCR", {0x44C0}, 0x00, 0x0A, 0xAAAAFF0A},
      {"ORI #0x1F,CCR", {0x003C, 0x001F}, 0x00, 0x1F, 0xAAAAFF0A},
      {"ANDI #0,CCR", {0x023C, 0x0000}, 0x1F, 0x00, 0xAAAAFF0A},
      {"EORI #0x15,CCR", {0x0A3C, 0x0015}, 0x0A, 0x1F, 0xAAAAFF0A},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetSR(c.ccr_in);
    bench.D(0) = 0xAAAAFF0A;
    StepAt(bench, c.words);
    EXPECT_EQ(bench.SR(), c.ccr_out) << c.name;
    EXPECT_EQ(bench.D(0), c.d0_out) << c.name;
    EXPECT_EQ(bench.PC(), kP + 2 * c.words.size()) << c.name;
    EXPECT_EQ(bench.A(7), kUsp) << c.name;
  }
}

// Every SR change goes through the packed image: the result is what packing gives, and the
// interrupt check is requested after the next instruction.
TEST(SystemControlTest, SrAndCcrOperations) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t sr_in, sr_out;
  };
  const Case cases[] = {
      {"ORI #0x1F,CCR", {0x003C, 0x001F}, 0x2700, 0x271F},
      {"ORI to CCR ignores the upper byte", {0x003C, 0xFF00}, 0x2700, 0x2700},
      {"ANDI #0,CCR keeps S and the mask", {0x023C, 0x0000}, 0x271F, 0x2700},
      {"ANDI #0xF0,CCR", {0x023C, 0x00F0}, 0x271F, 0x2710},
      {"ANDI #0xFF,CCR changes nothing", {0x023C, 0x00FF}, 0x251F, 0x251F},
      {"EORI #0x15,CCR", {0x0A3C, 0x0015}, 0x270A, 0x271F},
      {"EORI to CCR ignores the upper byte", {0x0A3C, 0xFF00}, 0x270A, 0x270A},
      {"ORI #0x0700,SR", {0x007C, 0x0700}, 0x2000, 0x2700},
      {"ORI to SR drops bits 11 and 7-5", {0x007C, 0x08E0}, 0x2000, 0x2000},
      {"ANDI #0xF8FF,SR", {0x027C, 0xF8FF}, 0x2715, 0x2015},
      {"EORI #0x0301,SR", {0x0A7C, 0x0301}, 0x2700, 0x2401},
      {"MOVE #imm,CCR", {0x44FC, 0xFF0A}, 0x2715, 0x270A},
      {"MOVE (d16,PC),CCR", {0x44FA, 0x0002, 0x0011}, 0x2700, 0x2711},
      {"MOVE #imm,SR", {0x46FC, 0x2504}, 0x2700, 0x2504},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetSR(c.sr_in);
    StepAt(bench, c.words);
    EXPECT_EQ(bench.SR(), c.sr_out) << c.name;
    EXPECT_EQ(bench.A(7), kSsp) << c.name;
    EXPECT_TRUE(m68k_special_flags() & m68k_sf_irq_now) << c.name;
  }
}

TEST(SystemControlTest, SrChangesThatLeaveSupervisorModeOrSetMSwitchStacks) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    bool master;  // M set: the master stack on the 68020
  };
  const Case cases[] = {
      {"MOVE #0,SR", {0x46FC, 0x0000}, false},
      {"ANDI #0xDFFF,SR", {0x027C, 0xDFFF}, false},
      {"EORI #0x2000,SR", {0x0A7C, 0x2000}, false},
      {"ORI #0x1000,SR", {0x007C, 0x1000}, true},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    StepAt(bench, c.words);
    if (!c.master) {
      EXPECT_EQ(bench.A(7), kUsp) << c.name;
      EXPECT_EQ(m68k_cpu.isp, kSsp) << c.name;
      continue;
    }
#if KELB_CPU_68020
    EXPECT_EQ(bench.A(7), CpuBench::kMasterStack) << c.name;
    EXPECT_EQ(m68k_cpu.isp, kSsp) << c.name;
#else
    EXPECT_EQ(bench.A(7), kSsp) << c.name;
#endif
  }
}

// MOVE from SR and CCR write one word and read nothing; MOVE to SR and CCR read one word.
TEST(SystemControlTest, MovesOfSrAndCcrThroughMemory) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    uint32_t sr_out, a0_out;
    std::vector<MemoryAccess> accesses;
  };
  constexpr uint32_t kA0 = 0x30010;
  const Case cases[] = {
      {"MOVE SR,-(A0)", {0x40E0}, 0x2715, kA0 - 2, {{kA0 - 2, 2, true, 0x2715}}},
      {"MOVE SR,(d16,A0)", {0x40E8, 0x0004}, 0x2715, kA0, {{kA0 + 4, 2, true, 0x2715}}},
      {"MOVE CCR,(A0)+", {0x42D8}, 0x2715, kA0 + 2, {{kA0, 2, true, 0x0015}}},
      {"MOVE CCR,abs.L", {0x42F9, 0x0003, 0x0100}, 0x2715, kA0, {{0x30100, 2, true, 0x0015}}},
      {"MOVE (A0)+,CCR", {0x44D8}, 0x270A, kA0 + 2, {{kA0, 2, false, 0xFF0A}}},
      {"MOVE -(A0),SR", {0x46E0}, 0x2504, kA0 - 2, {{kA0 - 2, 2, false, 0x2504}}},
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.SetSR(0x2715);
    bench.A(0) = kA0;
    bench.Write16(kA0, 0xFF0A);
    bench.Write16(kA0 - 2, 0x2504);
    bench.RecordPages(3, 1);
    StepAt(bench, c.words);
    EXPECT_EQ(bench.Accesses(), c.accesses) << c.name;
    EXPECT_EQ(bench.SR(), c.sr_out) << c.name;
    EXPECT_EQ(bench.A(0), c.a0_out) << c.name;
  }
}

TEST(SystemControlTest, MovesFromSrAndCcrIntoADataRegister) {
  CpuBench bench;
  bench.SetSR(0x2715);
  bench.D(0) = 0xAAAAAAAA;
  StepAt(bench, {0x40C0});
  EXPECT_EQ(bench.D(0), 0xAAAA2715u);
  bench.D(3) = 0xAAAAAAAA;
  StepAt(bench, {0x42C3});
  EXPECT_EQ(bench.D(3), 0xAAAA0015u);
  bench.D(4) = 0xFFFFFF04;
  StepAt(bench, {0x44C4});
  EXPECT_EQ(bench.SR(), 0x2704u);
  bench.D(5) = 0x0000A000;
  StepAt(bench, {0x46C5});
  EXPECT_EQ(bench.SR(), 0xA000u);
}

TEST(SystemControlTest, MoveUsp) {
  CpuBench bench;
  bench.A(3) = 0x00012340;
  StepAt(bench, {0x4E63});  // MOVE A3,USP
  EXPECT_EQ(m68k_cpu.usp, 0x00012340u);
  EXPECT_EQ(bench.A(7), kSsp);
  StepAt(bench, {0x4E6C});  // MOVE USP,A4
  EXPECT_EQ(bench.A(4), 0x00012340u);
  StepAt(bench, {0x4E6F});  // MOVE USP,A7 replaces the active supervisor stack pointer
  EXPECT_EQ(bench.A(7), 0x00012340u);
  bench.SetSR(0x0000);
  EXPECT_EQ(bench.A(7), 0x00012340u);
  EXPECT_EQ(m68k_cpu.isp, 0x00012340u);
}

// MOVEC D0,Rc then MOVEC Rc,D1: what each control register keeps of 0xFFFFFFFF-like values.
TEST(SystemControlTest, MovecWriteAndReadBack) {
  struct Case {
    const char* name;
    uint32_t code, written, read_back;
  };
  const Case cases[] = {
      {"SFC", 0x000, 9, 1},
      {"DFC", 0x001, 0xFFFFFFFF, 7},
      {"USP", 0x800, 0x00ABCDEF, 0x00ABCDEF},
      {"VBR", 0x801, 0x12345678, 0x12345678},
#if KELB_CPU_68020
      {"CACR", 0x002, 0xFFFFFFFF, 3},
      {"CAAR", 0x802, 0xFFFFFFFF, 0xFC},
#endif
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.D(0) = c.written;
    StepAt(bench, {0x4E7B, static_cast<uint16_t>(c.code)});
    EXPECT_EQ(bench.PC(), kP + 4) << c.name;
    bench.D(1) = 0;
    StepAt(bench, {0x4E7A, static_cast<uint16_t>(0x1000 | c.code)});
    EXPECT_EQ(bench.D(1), c.read_back) << c.name;
    bench.A(2) = 0;
    StepAt(bench, {0x4E7A, static_cast<uint16_t>(0xA000 | c.code)});
    EXPECT_EQ(bench.A(2), c.read_back) << c.name;
  }
  CpuBench bench;
  bench.D(0) = 0x00ABCDEF;
  StepAt(bench, {0x4E7B, 0x0800});
  EXPECT_EQ(m68k_cpu.usp, 0x00ABCDEFu);
}

#if KELB_CPU_68020

TEST(SystemControlTest, MovecStackPointersFollowM) {
  CpuBench bench;
  bench.D(0) = 0x5000;
  StepAt(bench, {0x4E7B, 0x0804});  // MOVEC D0,ISP with M = 0 is A7 at once
  EXPECT_EQ(bench.A(7), 0x5000u);
  EXPECT_EQ(m68k_cpu.isp, 0x5000u);
  bench.D(0) = 0x6200;
  StepAt(bench, {0x4E7B, 0x0803});  // MOVEC D0,MSP with M = 0 only stores it
  EXPECT_EQ(bench.A(7), 0x5000u);
  StepAt(bench, {0x4E7A, 0x1803});  // MOVEC MSP,D1 with M = 0: the stored value
  EXPECT_EQ(bench.D(1), 0x6200u);
  bench.SetSR(0x3700);
  EXPECT_EQ(bench.A(7), 0x6200u);
  bench.A(7) = 0x6100;
  StepAt(bench, {0x4E7A, 0x1803});  // with M = 1: the current A7
  EXPECT_EQ(bench.D(1), 0x6100u);
  StepAt(bench, {0x4E7A, 0x2804});  // MOVEC ISP,D2 with M = 1: the stored value
  EXPECT_EQ(bench.D(2), 0x5000u);
}

#else

TEST(SystemControlTest, MovecOfA68020RegisterTakesVector4OnThe68010) {
  for (uint16_t code : {0x002, 0x802, 0x803, 0x804}) {
    CpuBench bench;
    bench.D(0) = 0x1234;
    StepAt(bench, {0x4E7B, code});
    EXPECT_EQ(bench.TakenVector(), 4) << code;
    EXPECT_EQ(bench.FrameAt(bench.A(7)).pc, kP) << code;
    EXPECT_EQ(bench.D(0), 0x1234u);
  }
}

#endif

// MOVEC to an undefined register enters vector 4 with the MOVEC as return address; an RTE from a
// handler that adds 4 continues behind it.
TEST(SystemControlTest, MovecToAnUndefinedRegisterTakesVector4) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("system_control");
  bench.Load(program);
  bench.D(0) = 0x12345678;
  bench.Run("movec_undefined_write");
  ASSERT_EQ(bench.TakenVector(), 4);
  const StackedFrame frame = bench.FrameAt(bench.A(7));
  EXPECT_EQ(frame.pc, program.Address("movec_undefined_write"));
  EXPECT_EQ(frame.format, 0x0010u);
  EXPECT_EQ(bench.D(0), 0x12345678u);
  bench.Write32(bench.A(7) + 2, frame.pc + 4);
  bench.Run("return_from_exception");
  EXPECT_EQ(bench.D(0), 2u);
  EXPECT_EQ(bench.A(7), kSsp);
}

TEST(SystemControlDeathTest, MovecFromAnUndefinedRegisterEndsTheProgram) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("system_control");
  bench.Load(program);
  const std::string message = "Kelb: Illegal instruction: 4e7a at " + Hex8(program.Address("movec_undefined_read"));
  EXPECT_EXIT(bench.Run("movec_undefined_read"), testing::KilledBySignal(SIGUSR2), message);
}

// RESET resets the devices (the memory map's reset turns the overlay on) and nothing of the
// processor. Run from RAM, the instruction after it comes from what the overlay shows at the
// PC, the ROM.
TEST(SystemControlTest, ResetResetsTheDevicesOnly) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("system_control");
  bench.Load(program);
  const std::vector<uint8_t> saved_rom(RomImage, RomImage + kRomSize);
  const uint32_t after_reset = program.Address("reset_devices") + 2;
  StoreBig16(RomImage + (after_reset & (kRomSize - 1)), 0x7002);  // moveq #2,d0
  bench.SetSR(0x2315);
  for (int n = 1; n < 8; ++n) bench.D(n) = 0x01010101u * n;
  for (int n = 0; n < 7; ++n) bench.A(n) = 0x10000u * n;
  m68k_cpu.vbr = 0;
  ASSERT_EQ(OverlayOn, 0);
  bench.Run("reset_devices");
  EXPECT_EQ(OverlayOn, 1);
  EXPECT_EQ(bench.D(0), 2u) << "the instruction after RESET ran from RAM the guest no longer sees";
  for (int n = 1; n < 8; ++n) EXPECT_EQ(bench.D(n), 0x01010101u * n);
  for (int n = 0; n < 7; ++n) EXPECT_EQ(bench.A(n), 0x10000u * n);
  EXPECT_EQ(bench.A(7), kSsp);
  EXPECT_EQ(bench.SR(), 0x2310u);  // MOVEQ #2 cleared N, Z, V and C
  EXPECT_EQ(bench.PC(), after_reset + 2);
  std::copy(saved_rom.begin(), saved_rom.end(), RomImage);
}

// STOP loads SR, leaves the PC behind its immediate and waits; a break request ends the wait.
TEST(SystemControlTest, StopWaitsUntilABreakRequest) {
  struct Case {
    uint16_t immediate;
    uint32_t a7;
  };
  for (const Case& c : {Case{0x2000, kSsp}, Case{0x0004, kUsp}}) {
    CpuBench bench;
    bench.LoadCode(kP, {0x4E72, c.immediate});
    bench.SetPC(kP);
    {
      StopBreaker breaker;
      bench.Step();
      EXPECT_TRUE(breaker.broke());
    }
    EXPECT_EQ(bench.PC(), kP + 4);
    EXPECT_EQ(bench.SR(), c.immediate);
    EXPECT_EQ(bench.A(7), c.a7);
    EXPECT_EQ(m68k_cpu.stopped, 0);
    EXPECT_EQ(m68k_special_flags() & (m68k_sf_stopped | m68k_sf_leave), 0u);
  }
}

// With T1 set before the STOP (or T0, since STOP counts as a change of flow) its trace is due:
// the trace exception follows at once and the processor does not wait.
TEST(SystemControlTest, StopUnderTraceTakesTheTraceAtOnce) {
  for (uint16_t sr : {0xA700, 0x6700}) {
    CpuBench bench;
    bench.SetSR(sr);
    bench.LoadCode(kP, {0x4E71, 0x4E72, sr});
    bench.SetPC(kP);
    StopBreaker guard;
    bench.Step();
    bench.Step();
    EXPECT_FALSE(guard.broke()) << sr;
    ASSERT_EQ(bench.TakenVector(), 9) << sr;
    const StackedFrame frame = bench.FrameAt(bench.A(7));
    EXPECT_EQ(frame.sr, sr);
    EXPECT_EQ(frame.pc, kP + 6);
    EXPECT_EQ(frame.format, 0x2024u);
    EXPECT_EQ(frame.instruction, kP + 2);
    EXPECT_EQ(m68k_cpu.stopped, 0);
  }
}

TEST(SystemControlDeathTest, WordsWithoutAnOperationEndTheProgram) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    const char* message;
  };
  const Case cases[] = {
      {"BKPT #3", {0x484B}, "Kelb: Illegal instruction: 484b at 00020000"},
#if !KELB_CPU_68020
      {"LINK.L on the 68010", {0x480D, 0xFFFF, 0xFF00}, "Kelb: Illegal instruction: 480d at 00020000"},
#endif
  };
  for (const Case& c : cases) {
    CpuBench bench;
    bench.LoadCode(kP, c.words);
    bench.SetPC(kP);
    EXPECT_EXIT(bench.Step(), testing::KilledBySignal(SIGUSR2), c.message) << c.name;
  }
}

}  // namespace
