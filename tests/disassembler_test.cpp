// The monitor's listing and register dump: the text of each line, the operands evaluated with
// the current registers, and that looking at the machine changes nothing in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/disassembler.h"
#include "cpu_bench.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"

namespace {

// Each test loads guest words or an assembled program through a CpuBench, captures what the
// monitor prints to standard output, and compares that text and the returned next address with
// literals. Snapshots of the processor taken around the call show that printing left the machine
// as it was, apart from the stored field of the active stack, which a register dump refreshes from
// A7. The last fixture puts the Macintosh memory map under the same bench, to list at addresses
// where no memory lies. Setup therefore comes before the snapshot, and the snapshot before the
// call that prints.
constexpr uint32_t kOrigin = CpuBench::kCodeOrigin;
// "xxxxxxxx: " and five "xxxx " words come before the instruction's text.
constexpr size_t kWordsColumnEnd = 10 + 5 * 5;

// The output goes to stdout, not to a returned string, so it is caught with googletest's capture.
// Captures of one stream cannot be nested: a caller must not already be capturing stdout. A null
// next is passed on as it is and means that the caller does not want the address after the last
// line.
std::string Listing(uint32_t address, uint32_t count, uint32_t* next = nullptr) {
  testing::internal::CaptureStdout();
  m68k_list_disassembly(address, next, count);
  return testing::internal::GetCapturedStdout();
}

std::string Dump(uint32_t* next) {
  testing::internal::CaptureStdout();
  m68k_dump_registers(next);
  return testing::internal::GetCapturedStdout();
}

// Text that ends in a newline gives no empty last element, and empty text gives no lines, so the
// size of the result is the number of printed lines. An unterminated last line is still kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The step sets start just past the newline found; when the search fails, start is left at the
  // unterminated rest, which the check after the loop picks up.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The instruction's text of a one-line listing, without the address, the words and the newline.
std::string InstructionText(const std::string& line) {
  // The shortest acceptable line is the 35-character prefix plus its newline. Anything else comes
  // back marked as malformed, so the comparison fails and shows the line, where substr could throw
  // on a short one.
  if (line.size() < kWordsColumnEnd + 1 || line.back() != '\n') return "malformed: " + line;
  return line.substr(kWordsColumnEnd, line.size() - kWordsColumnEnd - 1);
}

// What a listing must leave alone.
struct MachineSnapshot {
  uint32_t pc;
  // A host pointer, compared as well as the guest PC: a listing that restored the PC but left
  // instruction fetching at another place would otherwise pass.
  const uint8_t* fetch_pointer;
  uint32_t registers[16];
  uint32_t usp, isp, msp, special_flags, sr;

  static MachineSnapshot Take() {
    MachineSnapshot s{};
    s.pc = m68k_get_program_counter();
    s.fetch_pointer = m68k_cpu.fetch_pointer;
    for (int i = 0; i < 16; ++i) s.registers[i] = m68k_cpu.da_regs[i];
    s.usp = m68k_cpu.usp;
    s.isp = m68k_cpu.isp;
    s.msp = m68k_cpu.msp;
    s.special_flags = m68k_special_flags();
    // The status register has to be packed before its field is read, or the snapshot could hold a
    // stale sr. Taking a snapshot thus writes that field itself.
    m68k_pack_sr();
    s.sr = m68k_cpu.sr;
    return s;
  }
  // Takes a second snapshot and compares it with this one field by field. The checks are EXPECTs,
  // so one run reports all the differences, with the case's name. Since the object is a plain
  // struct, a test may first edit a copy to allow for a change it expects.
  void ExpectUnchanged(const char* what) const {
    const MachineSnapshot now = Take();
    EXPECT_EQ(now.pc, pc) << what;
    EXPECT_EQ(now.fetch_pointer, fetch_pointer) << what;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(now.registers[i], registers[i]) << what << " register " << i;
    EXPECT_EQ(now.usp, usp) << what;
    EXPECT_EQ(now.isp, isp) << what;
    EXPECT_EQ(now.msp, msp) << what;
    EXPECT_EQ(now.special_flags, special_flags) << what;
    EXPECT_EQ(now.sr, sr) << what;
  }
};

// The setup is a plain function pointer, so its lambdas cannot capture, and null means that the
// bench's initial state will do. The text is compared exactly, including the space that follows a
// mnemonic without operands.
struct LineCase {
  const char* what;
  std::vector<uint16_t> words;
  void (*setup)(CpuBench&);
  const char* text;
  uint32_t length;  // bytes of the instruction
};

// Branch targets count from the word after the opcode: for BEQ.W at 0x1000 with 0xFFFC that is
// 0x1002 - 4 = 0xFFE. TRUE or FALSE is the condition under the current flags, so cases without a
// setup, such as BNE.L and SEQ, rely on Z being clear at the start.
const LineCase kLineCases[] = {
    {"an opcode without a handler", {0xA123}, nullptr, "ILLEGAL.L ", 2},
    {"ILLEGAL itself", {0x4AFC}, nullptr, "ILLEGAL.L ", 2},
    {"byte branch to itself", {0x60FE}, nullptr, "BT .B #$fffffffe == 00001000 (TRUE)", 2},
    {"BEQ.W with Z set", {0x6700, 0xFFFC}, [](CpuBench& b) { b.SetCCR(kZ); }, "BEQ.W #$fffc == 00000ffe (TRUE)", 4},
    {"BEQ.W with Z clear", {0x6700, 0xFFFC}, [](CpuBench& b) { b.SetCCR(kN | kC); },
     "BEQ.W #$fffc == 00000ffe (FALSE)", 4},
    {"BNE.L", {0x66FF, 0x0000, 0x0100}, nullptr, "BNE.L #$00000100 == 00001102 (TRUE)", 6},
    {"DBRA", {0x51C8, 0xFFFC}, nullptr, "DBF .W D0,#$fffc == 00000ffe (FALSE)", 4},
    {"DBNE", {0x56CB, 0x0010}, nullptr, "DBNE.W D3,#$0010 == 00001012 (TRUE)", 4},
    {"Scc targets the word after its opcode", {0x57C0}, nullptr, "SEQ.B D0 == 00001002 (FALSE)", 2},
    {"BSR.B", {0x6106}, nullptr, "BSR.B #$00000006 == 00001008", 2},
    {"BSR.W", {0x6100, 0x0010}, nullptr, "BSR.W #$0010 == 00001012", 4},
    {"displacement and predecrement", {0x3328, 0x0008}, [](CpuBench& b) { b.A(0) = 0x1000; },
     "MOVE.W (A0,$0008) == $00001008,-(A1)", 4},
    {"negative displacement", {0x3328, 0xFFF8}, [](CpuBench& b) { b.A(0) = 0x1000; },
     "MOVE.W (A0,$fff8) == $00000ff8,-(A1)", 4},
    {"brief index, word register", {0x3030, 0x3080},
     [](CpuBench& b) {
       b.A(0) = 0x2000;
       // The high word is set to show that a word index ignores it: 0x2000 + 2 - 0x80 = 0x1F82,
       // whereas the whole register would give 0x11F82.
       b.D(3) = 0x00010002;
     },
     "MOVE.W (A0, D3.W*1, $80) == $00001f82,D0", 4},
    {"brief index, scaled long address register", {0x3030, 0xAC04},
     [](CpuBench& b) {
       b.A(0) = 0x2000;
       // The long index is scaled before it is added: 0x2000 + 0x100 * 4 + 4 = 0x2404.
       b.A(2) = 0x100;
     },
     "MOVE.W (A0, A2.L*4, $04) == $00002404,D0", 4},
    {"brief index from the PC", {0x303B, 0x3080}, [](CpuBench& b) { b.D(3) = 0x00010002; },
     "MOVE.W (PC, D3.W*1, $80) == $00000f84,D0", 4},
    {"PC displacement", {0x303A, 0x0010}, nullptr, "MOVE.W (PC,$0010) == $00001012,D0", 4},
    {"MOVEQ", {0x70FF}, nullptr, "MOVE.L #$ffffffff,D0", 2},
    {"ADDQ of 8", {0x5081}, nullptr, "ADD.L #$00000008,D1", 2},
    {"SUBQ to an address register", {0x5348}, nullptr, "SUBA.W #$00000001,A0", 2},
    {"shift count in the opcode", {0xE543}, nullptr, "ASL.W #$00000002,D3", 2},
    {"immediate byte", {0x0000, 0x0012}, nullptr, "OR.B #$12,D0", 4},
    {"immediate word", {0x0242, 0x1234}, nullptr, "AND.W #$1234,D2", 4},
    {"immediate long", {0x0683, 0x1234, 0x5678}, nullptr, "ADD.L #$12345678,D3", 6},
    {"absolute long", {0x2639, 0x0000, 0x2000}, nullptr, "MOVE.L $00002000,D3", 6},
    {"absolute short is sign-extended", {0x3038, 0x8000}, nullptr, "MOVE.W $ffff8000,D0", 4},
    {"postincrement and indirect", {0x2499}, nullptr, "MOVE.L (A1)+,(A2)", 2},
    {"address registers", {0x284B}, nullptr, "MOVEA.L A3,A4", 2},
    {"two predecrements", {0xC509}, nullptr, "ABCD.B -(A1),-(A2)", 2},
    {"an unsized instruction is long", {0x4E75}, nullptr, "RTS.L ", 2},
    {"trap number", {0x4E4F}, nullptr, "TRAP.L #$0000000f", 2},
    {"extension word of the instruction", {0x4E56, 0xFFF8}, nullptr, "LINK.W A6,#$fff8", 4},
    {"STOP", {0x4E72, 0x2700}, nullptr, "STOP.L #$2700", 4},
    {"bit number of BTST on a register", {0x0800, 0x0003}, nullptr, "BTST.L #$0003,D0", 4},
    {"register mask", {0x48E7, 0xC000}, nullptr, "MVMLE.L #$c000,-(A7)", 4},
#if KELB_FPU_68881
    {"floating-point branch shows condition T", {0xF281, 0x0010}, nullptr,
     "FBT .L #$00000001,#$0010 == 00001012 (TRUE)", 4},
    {"floating-point long branch", {0xF2CE, 0x0000, 0x0100}, nullptr,
     "FBT .L #$0000000e,#$00000100 == 00001102 (TRUE)", 6},
    {"floating-point operation", {0xF200, 0x0422}, nullptr, "FPP.L #$0422,D0", 4},
    {"floating-point operation on memory", {0xF22A, 0x5422, 0x0010}, [](CpuBench& b) { b.A(2) = 0x2000; },
     "FPP.L #$5422,(A2,$0010) == $00002010", 6},
    {"floating-point set on condition", {0xF241, 0x0001}, nullptr, "FST .L #$0001,D1 == 00001004 (TRUE)", 4},
    // The lines step over the words the definitions leave out, so the next line starts right.
    {"floating-point trap with a word", {0xF27A, 0x0001, 0x1234}, nullptr, "FTRAPT .L #$0001 == 00001003 (TRUE)", 6},
    {"floating-point trap with a long", {0xF27B, 0x0001, 0x1234, 0x5678}, nullptr,
     "FTRAPT .L #$00011234 == 00012236 (TRUE)", 8},
    {"floating-point trap without an operand", {0xF27C, 0x0001}, nullptr, "FTRAPT .L  == 00000000 (TRUE)", 4},
    {"floating-point decrement and branch", {0xF249, 0x0001, 0xFFFC}, nullptr,
     "FDBT .L #$0001,D1 == 00001004 (TRUE)", 6},
    {"floating-point extended immediate", {0xF23C, 0x4800, 0x3FFF, 0x8000, 0x0000, 0x0000, 0x0000}, nullptr,
     "FPP.L #$4800,#$3fff8000", 16},
    {"floating-point word immediate", {0xF23C, 0x5000, 0x1234}, nullptr, "FPP.L #$5000,#$12340000", 6},
    {"floating-point byte immediate", {0xF23C, 0x5800, 0x0012}, nullptr, "FPP.L #$5800,#$00120000", 6},
    {"control registers from immediates", {0xF23C, 0x9C00, 1, 2, 3, 4, 5, 6}, nullptr, "FPP.L #$9c00,#$00010002", 16},
    {"floating-point state save", {0xF327}, nullptr, "FSAVE.L -(A7)", 2},
    {"floating-point state restore", {0xF35F}, nullptr, "FRESTORE.L (A7)+", 2},
#endif
};

TEST(DisassemblerTest, InstructionTexts) {
  for (const LineCase& c : kLineCases) {
    CpuBench bench;
    bench.LoadCode(kOrigin, c.words);
    if (c.setup) c.setup(bench);
    // The PC is put away from the listed code on purpose. A listing that started from the PC, or
    // left it behind the instruction, would then be noticed.
    bench.SetPC(0x3000);
    const MachineSnapshot before = MachineSnapshot::Take();
    uint32_t next = 0;
    EXPECT_EQ(InstructionText(Listing(kOrigin, 1, &next)), c.text) << c.what;
    // The length is checked apart from the text, because some floating-point lines print fewer
    // words than the instruction occupies; the extended immediate shows 4 of its 12 data bytes but
    // must still advance by 16.
    EXPECT_EQ(next, kOrigin + c.length) << c.what;
    before.ExpectUnchanged(c.what);
  }
}

// The words column is a fixed window on memory: a two-byte instruction still shows the four words
// after it, the sixth word stays out, and the next address moves by 2 only.
TEST(DisassemblerTest, WordsColumnShowsFiveWordsWhateverTheLength) {
  CpuBench bench;
  bench.LoadCode(kOrigin, {0xA123, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555});
  uint32_t next = 0;
  EXPECT_EQ(Listing(kOrigin, 1, &next), "00001000: a123 1111 2222 3333 4444 ILLEGAL.L \n");
  EXPECT_EQ(next, kOrigin + 2);
}

TEST(DisassemblerTest, ListingOfSeveralLinesStoresTheNextAddressAndKeepsThePc) {
  CpuBench bench;
  bench.LoadCode(kOrigin, {0x70FF, 0x3328, 0x0008, 0x0683, 0x1234, 0x5678, 0x4E75, 0x4E71});
  bench.A(0) = 0x1000;
  bench.SetPC(0x2468);
  const MachineSnapshot before = MachineSnapshot::Take();
  uint32_t next = 0;
  // The four instructions take 2, 4, 6 and 2 bytes, so the lines start at 0x1000, 0x1002, 0x1006
  // and 0x100C and the next address is 0x100E. Their word columns overlap, and the last one runs
  // past the eight loaded words into zeroed memory.
  const std::vector<std::string> lines = Lines(Listing(kOrigin, 4, &next));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "00001000: 70ff 3328 0008 0683 1234 MOVE.L #$ffffffff,D0");
  EXPECT_EQ(lines[1], "00001002: 3328 0008 0683 1234 5678 MOVE.W (A0,$0008) == $00001008,-(A1)");
  EXPECT_EQ(lines[2], "00001006: 0683 1234 5678 4e75 4e71 ADD.L #$12345678,D3");
  EXPECT_EQ(lines[3], "0000100c: 4e75 4e71 0000 0000 0000 RTS.L ");
  EXPECT_EQ(next, 0x100Eu);
  before.ExpectUnchanged("four lines");

  // A count of 0 prints nothing but still stores the start address as the next one.
  EXPECT_EQ(Listing(kOrigin, 0, &next), "");
  EXPECT_EQ(next, kOrigin);
  EXPECT_EQ(Lines(Listing(kOrigin, 2)).size(), 2u);  // no next address asked for
}

TEST(DisassemblerTest, FullFormatIndexWords) {
  CpuBench bench;
  const GuestProgram& program = GuestProgram::Get("disassembler");
  bench.Load(program);
  bench.A(0) = 0x2000;
  // With D1 = 0x10 the pre-indexed form reads its pointer at 0x2000 + 0x40 + 8 = 0x2048 and adds
  // 12: 0x300C. The post-indexed form reads at 0x2008 and adds the index afterwards: 0x4000 + 0x40
  // + 12 = 0x404C. Both print the same operand text, so only the address tells them apart.
  bench.D(1) = 0x10;
  bench.A(2) = 0x00018003;  // as a word: -0x7FFD, times 2 is 0xFFFF0006
  bench.Write32(0x2048, 0x00003000);  // pointer of the pre-indexed form
  bench.Write32(0x2008, 0x00004000);  // pointer of the post-indexed form
  // The decimal 305419896 in the third line is this address. The result is the stored value
  // itself: D1 appears in the text, but its 0x10 is not added.
  bench.Write32(0x12345678, 0x00ABCDEF);
  // PC-relative operands count from the extension word, two bytes after the opcode. The pointer 16
  // bytes before it is part of the assembled program, so it is read back here and the expected
  // line is built from it.
  const uint32_t pc_base = program.Address("pc_memory") + 2;
  const uint32_t pc_pointer = bench.Read32(pc_base - 16);

  uint32_t next = 0;
  const std::vector<std::string> lines = Lines(Listing(program.Address("pre_indexed"), 5, &next));
  ASSERT_EQ(lines.size(), 5u);
  const auto text = [&](int i) { return lines[i].substr(kWordsColumnEnd); };
  EXPECT_EQ(text(0), "MOVE.L (A0, D1.L*4+8)+12 == $0000300c,D2");
  EXPECT_EQ(text(1), "MOVE.L (A0, D1.L*4+8)+12 == $0000404c,D2");
  EXPECT_EQ(text(2), "MOVE.L (D1.W*1+305419896)+0 == $00abcdef,D2");
  char expected[80];
  // The sum relies on unsigned 32-bit wraparound: adding 0xFFFF0006 subtracts 0xFFFA.
  std::snprintf(expected, sizeof expected, "MOVE.L (PC, A2.W*2+-16)+-4 == $%08x,D2", pc_pointer + 0xFFFF0006u - 4);
  EXPECT_EQ(text(3), expected);
  EXPECT_EQ(text(4), "LEA.L (A0, D1.L*4+256)+0 == $00002140,A1");
  EXPECT_EQ(next, program.Address("after_last"));
}

#if KELB_CPU_68020
// TRAPcc without an operand is the one conditional form that prints no operand of its own.
TEST(DisassemblerTest, InstructionWithoutOperandShowsTheEarlierTarget) {
  CpuBench bench;
  // The BEQ.W computes the target 0x1002 - 4 = 0xFFE. The TRAPT at 0x1004 computes none, so within
  // one listing it shows that value again.
  bench.LoadCode(kOrigin, {0x6700, 0xFFFC, 0x50FC});
  const std::vector<std::string> lines = Lines(Listing(kOrigin, 2));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(kWordsColumnEnd), "TRAPT .L  == 00000ffe (TRUE)");
  // Every listing starts from target 0.
  EXPECT_EQ(InstructionText(Listing(kOrigin + 4, 1)), "TRAPT .L  == 00000000 (TRUE)");
}
#endif

TEST(DisassemblerTest, PrintOperandAppendsToABufferAndStepsThePcPastItsWords) {
  CpuBench bench;
  bench.LoadCode(kOrigin, {0xFFFC, 0x1234});
  bench.SetPC(kOrigin);
  char buffer[64] = "x:";
  // This operand takes its word from the PC: 0xFFFC is printed as a word, returned sign-extended
  // as -4, and the PC moves by 2. The "x:" already in the buffer must survive.
  EXPECT_EQ(m68k_print_operand(0, 13, 1, buffer), -4);
  EXPECT_STREQ(buffer, "x:#$fffc");
  EXPECT_EQ(bench.PC(), kOrigin + 2);

  testing::internal::CaptureStdout();
  // Here the value comes from the first argument, not from guest memory: 0xFE is taken as a signed
  // byte. With a null buffer the text goes to stdout. The call after it prints nothing and returns
  // 0, and neither moves the PC.
  EXPECT_EQ(m68k_print_operand(0xFE, 15, 2, nullptr), -2);
  EXPECT_EQ(m68k_print_operand(5, 16, 2, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "#$fffffffe");
  EXPECT_EQ(bench.PC(), kOrigin + 2);
}

TEST(RegisterDumpTest, EveryLineInSupervisorMode) {
  CpuBench bench;
  for (int i = 0; i < 8; ++i) bench.D(i) = 0x01010101u * static_cast<uint32_t>(i);
  for (int i = 0; i < 7; ++i) bench.A(i) = 0x00010001u * static_cast<uint32_t>(i);
  // The status register goes in before A7, because its S and M bits decide which stack A7 stands
  // for; here it is the interrupt stack.
  bench.SetSR(0x6715);  // T0, S, mask 7, X, Z, C
  bench.A(7) = 0x7FF0;
  m68k_cpu.vbr = 0x12340;
  for (double& fp : m68k_cpu.fp) fp = 0;
  m68k_cpu.fp[1] = 1.5;
  m68k_cpu.fp[6] = -0.25;
  // The condition bits are the low four of the top byte: 0x0A is binary 1010, hence N=1 Z=0 I=1
  // NAN=0 in the dump.
  m68k_cpu.fpsr = 0x0A000000;
  bench.LoadCode(kOrigin, {0x70FF});
  bench.SetPC(kOrigin);
  const MachineSnapshot before = MachineSnapshot::Take();

  uint32_t next = 0;
  EXPECT_EQ(Dump(&next),
            "D0: 00000000 D1: 01010101 D2: 02020202 D3: 03030303 \n"
            "D4: 04040404 D5: 05050505 D6: 06060606 D7: 07070707 \n"
            "A0: 00000000 A1: 00010001 A2: 00020002 A3: 00030003 \n"
            "A4: 00040004 A5: 00050005 A6: 00060006 A7: 00007ff0 \n"
            "USP=00007000 ISP=00007ff0 MSP=00006000 VBR=00012340\n"
            "T=01 S=1 M=0 X=1 N=0 Z=1 V=0 C=1 IMASK=7\n"
            "FP0: 0 FP1: 1.5 FP2: 0 FP3: 0 \n"
            "FP4: 0 FP5: 0 FP6: -0.25 FP7: 0 \n"
            "N=1 Z=0 I=1 NAN=0\n"
            "00001000: 70ff 0000 0000 0000 0000 MOVE.L #$ffffffff,D0\n"
            "next PC: 00001002\n");
  EXPECT_EQ(next, kOrigin + 2);
  EXPECT_EQ(m68k_cpu.isp, 0x7FF0u);
  // The snapshot still has the interrupt stack field from before A7 was changed. The dump brings
  // it up to 0x7FF0, and that is the one difference allowed.
  MachineSnapshot expected = before;
  expected.isp = 0x7FF0;
  expected.ExpectUnchanged("dump");
}

// The stored field of the active stack is brought up to date with A7; the others keep theirs.
TEST(RegisterDumpTest, ActiveStackFieldShowsA7) {
  struct StackCase {
    const char* what;
    uint32_t sr;
    const char* expected;
  };
  const StackCase cases[] = {
      {"user mode", 0x0000, "USP=00000100 ISP=00008000 MSP=00006000 VBR=00000000"},
#if KELB_CPU_68020
      {"master stack", 0x3000, "USP=00007000 ISP=00008000 MSP=00000100 VBR=00000000"},
#else
      // The 68010 class has no master stack: with M set, A7 is still the interrupt stack.
      {"supervisor with M set", 0x3000, "USP=00007000 ISP=00000100 MSP=00006000 VBR=00000000"},
#endif
      {"interrupt stack", 0x2000, "USP=00007000 ISP=00000100 MSP=00006000 VBR=00000000"},
  };
  for (const StackCase& c : cases) {
    CpuBench bench;
    // Selecting the stack first makes the following write to A7 land on the stack under test. In
    // user mode, for instance, USP shows 0x100 while ISP and MSP keep 0x8000 and 0x6000.
    bench.SetSR(c.sr);
    bench.A(7) = 0x100;
    const std::vector<std::string> lines = Lines(Dump(nullptr));
    // The ten lines are four of registers, then stacks, flags, two of floating-point registers,
    // their conditions and the instruction. The stack line is therefore index 4; the check is an
    // ASSERT because that index is used next.
    ASSERT_EQ(lines.size(), 10u) << c.what;  // no next-PC line without a reference
    EXPECT_EQ(lines[4], c.expected) << c.what;
    EXPECT_EQ(bench.A(7), 0x100u) << c.what;
    EXPECT_EQ(bench.PC(), kOrigin) << c.what;
  }
}

// Listing over the Macintosh memory map: device areas read as 0 and are never touched, so the
// interrupt-acknowledge range at the top takes no exception.
class DisassemblerMacMapTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kRamBytes = 1u << 20;

  void SetUp() override {
    // Static, because RamBase still points here after a test has ended and the fixture does not
    // restore it. The contents survive from test to test too, hence the fill with zeros.
    static std::vector<uint8_t> ram(kRamBytes);
    std::fill(ram.begin(), ram.end(), 0);
    ram_ = ram.data();
    // The bench member is already constructed when SetUp runs, so the Macintosh map is installed
    // after it. RAM base and size are set before MemoryInit, and the overlay is switched off so
    // that low addresses show RAM, where Put16 stores its words.
    RamBase = ram_;
    RamSize = kRamBytes;
    MemoryInit();
    SetOverlay(0);
  }

  // Stores straight into the host buffer in guest byte order, past the memory map. The address is
  // an offset into that buffer and is not checked: it must leave room for two bytes below
  // kRamBytes.
  void Put16(uint32_t address, uint32_t value) { StoreBig16(ram_ + address, value); }

  CpuBench bench_;
  uint8_t* ram_ = nullptr;
};

TEST_F(DisassemblerMacMapTest, ListingInTheInterruptAcknowledgeAreaReadsNothing) {
  const MachineSnapshot before = MachineSnapshot::Take();
  uint32_t next = 0;
  // Words read as 0 decode as OR.B with an immediate word, four bytes long, which is why the next
  // address is 0xFFFFF4.
  EXPECT_EQ(Listing(0xFFFFF0, 1, &next), "00fffff0: 0000 0000 0000 0000 0000 OR.B #$00,D0\n");
  EXPECT_EQ(next, 0xFFFFF4u);
  EXPECT_EQ(bench_.TakenVector(), -1);
  before.ExpectUnchanged("listing at the interrupt-acknowledge area");
}

TEST_F(DisassemblerMacMapTest, MemoryIndirectionIntoADeviceAreaReadsNothing) {
  Put16(0x1000, 0x2030);  // MOVE.L ([A0]),D0
  Put16(0x1002, 0x0151);
  // The pointer of the indirection would be fetched from this address. It counts as 0 instead, so
  // the operand's address comes out as 0.
  bench_.A(0) = 0xFFFFF0;
  const MachineSnapshot before = MachineSnapshot::Take();
  EXPECT_EQ(InstructionText(Listing(0x1000, 1)), "MOVE.L (A0, D0.W*1+0)+0 == $00000000,D0");
  before.ExpectUnchanged("indirection through the interrupt-acknowledge area");
}

TEST_F(DisassemblerMacMapTest, DumpWithThePcInADeviceArea) {
  bench_.SetPC(0xFFFFF0);
  const MachineSnapshot before = MachineSnapshot::Take();
  uint32_t next = 0;
  const std::vector<std::string> lines = Lines(Dump(&next));
  // Asking for the next address adds an eleventh line to the ten of a plain dump; the instruction
  // is at index 9 and the next PC at index 10.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], "00fffff0: 0000 0000 0000 0000 0000 OR.B #$00,D0");
  EXPECT_EQ(lines[10], "next PC: 00fffff4");
  EXPECT_EQ(next, 0xFFFFF4u);
  // Unlike the supervisor-mode dump, no field needs adjusting here: A7 was not changed after the
  // bench was built, so refreshing the active stack's field leaves its value as it was.
  before.ExpectUnchanged("dump at the interrupt-acknowledge area");
}

}  // namespace
