// The decoded definition table of each build: the number of models and opcodes, the forms of
// single definitions, the sharing rule and the register-list tables.
#include <gtest/gtest.h>

#include "cpu/decoder.h"
#include "cpu/handlers/handler_list.h"
#include "cpu/m68k.h"
#include "cpu/mnemonics.h"
#include "cpu/register_lists.h"
#include "build_counts.h"

namespace {

// The opcode table is global and filled once for the whole suite, so these tests may only read it;
// a test that decodes another table here would change what the later ones see.
class DecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Sharing compares decoded entries, so it has to follow the decoding; share_with means nothing
    // to the helpers below before both calls have run.
    m68k_decode_definitions();
    m68k_share_handlers();
  }
  static const m68k_opcode_info& Info(uint32_t opcode) { return m68k_opcode_table[opcode]; }
  // Mnemonic id 0 marks an opcode that no definition covers. It is tested as well as share_with,
  // so that an undefined opcode never counts as a model.
  static bool IsModel(uint32_t opcode) { return Info(opcode).mnemonic_id != 0 && Info(opcode).share_with == -1; }
  // share_with holds the model's opcode, or -1 for an opcode that shares with nobody:
  // ModelOf(0x6002) gives 0x6001, and ModelOf(0x6001) gives itself. An undefined opcode is not
  // filtered out here.
  static uint32_t ModelOf(uint32_t opcode) {
    return Info(opcode).share_with == -1 ? opcode : static_cast<uint32_t>(Info(opcode).share_with);
  }
};

TEST_F(DecoderTest, CountsOfModelsAndOpcodesPerBuildAndNibble) {
  EXPECT_EQ(m68k_instruction_def_count, kDefinitions.here());
  uint32_t opcodes = 0;
  uint32_t per_nibble[16] = {};
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    if (Info(opcode).mnemonic_id == 0) continue;
    ++opcodes;
    // The total counts each defined opcode, the nibble counts only models: the 2048 MOVEQ opcodes
    // add 2048 to the total but a single model to nibble 7.
    if (IsModel(opcode)) ++per_nibble[opcode >> 12];
  }
  EXPECT_EQ(opcodes, kDecodedOpcodes.here());
  for (int nibble = 0; nibble < 16; ++nibble) EXPECT_EQ(per_nibble[nibble], kHandlersPerNibble[nibble].here()) << nibble;
}

TEST_F(DecoderTest, HandlerListEqualsTheModels) {
  std::vector<bool> listed(65536, false);
  uint32_t entries = 0;
  // An entry with a null handler_fn ends the list. It is not counted, and m68k_handler_list_length
  // below leaves it out too.
  for (const m68k_handler_entry* entry = m68k_handler_list; entry->handler_fn; ++entry) {
    EXPECT_TRUE(IsModel(entry->base_opcode)) << std::hex << entry->base_opcode;
    EXPECT_FALSE(listed[entry->base_opcode]) << "listed twice: " << std::hex << entry->base_opcode;
    EXPECT_EQ(entry->specific_only, 0u);
    listed[entry->base_opcode] = true;
    ++entries;
  }
  EXPECT_EQ(entries, HandlersOfThisBuild());
  EXPECT_EQ(m68k_handler_list_length, HandlersOfThisBuild());
  // The loop above proves that the list holds only models, each once; this one goes the other way
  // and names any model that has no entry.
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    if (IsModel(opcode)) {
      EXPECT_TRUE(listed[opcode]) << std::hex << opcode;
    }
  }
}

TEST_F(DecoderTest, OpcodesWithoutAnyDefinition) {
  // 0x4AFC has the bit layout of TAS with mode 7, register 4 (immediate), so it stays undefined
  // only if TAS does not admit that mode.
  EXPECT_EQ(Info(0x4AFC).mnemonic_id, 0);  // ILLEGAL
  for (uint32_t opcode = 0xA000; opcode <= 0xAFFF; ++opcode) EXPECT_EQ(Info(opcode).mnemonic_id, 0);
  EXPECT_EQ(Info(0x00C0).mnemonic_id, 0);                             // CHK2 admits no data register
  EXPECT_EQ(Info(0x00D0).mnemonic_id, KELB_CPU_68020 ? MN_CHK2 : 0);  // size field 3 of ORI is CHK2
  EXPECT_EQ(Info(0x0AC0).mnemonic_id, 0);                             // CAS.B with a data register
  EXPECT_EQ(Info(0x1008).mnemonic_id, 0);                             // MOVE.B from an address register
  EXPECT_EQ(Info(0x7100).mnemonic_id, 0);                             // MOVEQ with bit 8 set
#if !KELB_FPU_68881
  // Compiled only without the FPU, because with it part of this range is defined, such as 0xF200
  // in BuildDifferences.
  for (uint32_t opcode = 0xF000; opcode <= 0xFFFF; ++opcode) EXPECT_EQ(Info(opcode).mnemonic_id, 0);
#endif
}

// The low byte of a branch is its displacement, except that 0x00 announces a 16-bit extension word
// and 0xFF a 32-bit one. Each source needs its own handler, and the 254 values between share that
// of 0x6001.
TEST_F(DecoderTest, BranchFormsAreThreeHandlers) {
  EXPECT_TRUE(IsModel(0x6000));
  EXPECT_TRUE(IsModel(0x6001));
  EXPECT_TRUE(IsModel(0x60FF));
  for (uint32_t opcode = 0x6002; opcode <= 0x60FE; ++opcode) EXPECT_EQ(ModelOf(opcode), 0x6001u);
  EXPECT_EQ(Info(0x6000).source_mode, kModeExt16);
  EXPECT_EQ(Info(0x60FF).source_mode, kModeExt32);
  EXPECT_EQ(Info(0x6001).source_mode, kModeField);
  // Condition 1 in bits 11-8 would be "never", and the processor uses that encoding for BSR.
  EXPECT_EQ(Info(0x6101).mnemonic_id, MN_BSR);
  EXPECT_EQ(Info(0x6701).condition_code, 7);
}

TEST_F(DecoderTest, MoveqSharesOneHandler) {
  for (uint32_t opcode = 0x7000; opcode <= 0x7EFF; ++opcode) {
    // Bit 8 must be clear in MOVEQ, so only the even high bytes 0x70 to 0x7E belong to it, one for
    // each data register.
    if (opcode & 0x100) continue;
    EXPECT_EQ(ModelOf(opcode), 0x7000u) << std::hex << opcode;
  }
}

TEST_F(DecoderTest, BitTestSizeFollowsTheOperand) {
  EXPECT_EQ(Info(0x0800).mnemonic_id, MN_BTST);
  // Sizes are coded 0 byte, 1 word, 2 long. A bit test works on all 32 bits of a data register but
  // on a single byte in memory.
  EXPECT_EQ(Info(0x0800).operand_size, 2);  // BTST #n,Dn
  EXPECT_EQ(Info(0x0810).operand_size, 0);  // BTST #n,(An)
  EXPECT_EQ(Info(0x0300).operand_size, 2);  // BTST D1,D0
}

TEST_F(DecoderTest, ShiftDirectionGivesTwoMnemonics) {
  // Bit 8 is the direction: clear shifts right, set shifts left. Size field 3, as in 0xE0D0,
  // selects the memory forms, which have mnemonics of their own.
  EXPECT_EQ(Info(0xE000).mnemonic_id, MN_ASR);
  EXPECT_EQ(Info(0xE100).mnemonic_id, MN_ASL);
  EXPECT_NE(ModelOf(0xE000), ModelOf(0xE100));
  EXPECT_EQ(Info(0xE0D0).mnemonic_id, MN_ASRW);
  EXPECT_EQ(Info(0xE1D0).mnemonic_id, MN_ASLW);
}

TEST_F(DecoderTest, BuildDifferences) {
  const bool full = KELB_CPU_68020;
  EXPECT_EQ(Info(0x4808).mnemonic_id != 0, full);  // LINK.L
  EXPECT_EQ(Info(0x4848).mnemonic_id != 0, full);  // BKPT
  EXPECT_EQ(Info(0x4C00).mnemonic_id != 0, full);  // MULL
  // The layout is that of Scc with mode 7, register 4, which Scc does not admit, so without TRAPcc
  // nothing else claims the opcode.
  EXPECT_EQ(Info(0x51FC).mnemonic_id != 0, full);  // TRAPcc
  EXPECT_EQ(Info(0xE8C0).mnemonic_id != 0, full);  // BFTST
  EXPECT_EQ(Info(0x8140).mnemonic_id != 0, full);  // PACK
  EXPECT_EQ(Info(0xF200).mnemonic_id != 0, bool(KELB_FPU_68881));
  // The expectations from here on do not depend on the build, although the 68000 itself has none
  // of these instructions.
  EXPECT_EQ(Info(0x60FF).mnemonic_id, MN_Bcc);  // Bcc.L in every build
  EXPECT_EQ(Info(0x61FF).mnemonic_id, MN_BSR);
  EXPECT_EQ(Info(0x49C0).mnemonic_id, MN_EXT);  // EXTB.L
  EXPECT_EQ(Info(0x4100).mnemonic_id, MN_CHK);  // CHK.L
  EXPECT_EQ(Info(0x4E74).mnemonic_id, MN_RTD);
  EXPECT_EQ(Info(0x4E7A).mnemonic_id, MN_MOVEC2);
}

TEST_F(DecoderTest, OperandFieldsAndPositions) {
  // ADD.W D1,D2 (d242): source D1 from bits 2-0, destination D2 from bits 11-9.
  const m68k_opcode_info& add = Info(0xD441);
  // 0xD441 is 1101 010 001 000 001: destination register 2, word size with a register destination,
  // source mode 0, register 1.
  EXPECT_EQ(add.mnemonic_id, MN_ADD);
  EXPECT_EQ(add.operand_size, 1);
  EXPECT_EQ(add.source_mode, kModeDreg);
  EXPECT_EQ(add.source_reg, 1);
  EXPECT_EQ(add.source_reg_pos, 0);
  EXPECT_EQ(add.dest_mode, kModeDreg);
  EXPECT_EQ(add.dest_reg, 2);
  EXPECT_EQ(add.dest_reg_pos, 9);
  // ADDQ.L #8,D3: a quick value 0 stands for 8; its field is bits 11-9.
  const m68k_opcode_info& addq = Info(0x5083);
  EXPECT_EQ(addq.source_mode, kModeField);
  EXPECT_EQ(addq.source_kind, kKindQuick);
  // For a quick operand source_reg holds the value itself, not a register number: the field 000 in
  // 0x5083 is stored as 8.
  EXPECT_EQ(addq.source_reg, 8);
  EXPECT_EQ(addq.source_reg_pos, 9);
  // ABCD -(A1),-(A2): the Areg-Apdi restriction turns the first operand into -(An).
  const m68k_opcode_info& abcd = Info(0xC509);
  EXPECT_EQ(abcd.source_mode, kModeApdi);
  EXPECT_EQ(abcd.dest_mode, kModeApdi);
  // MOVE.W $1234.W,D0: mode 7 keeps no register position.
  const m68k_opcode_info& move = Info(0x3038);
  // In mode 7 the low three bits select the addressing mode, here 0 for absolute short, so there
  // is no register number to extract from the opcode. 0x3238 differs only in its destination
  // register and therefore shares the handler.
  EXPECT_EQ(move.source_mode, kModeAbsw);
  EXPECT_EQ(move.source_reg_pos, kNoPosition);
  EXPECT_EQ(ModelOf(0x3238), ModelOf(0x3038));
  // TRAP #n: the vector number is an immediate field shared by 16 opcodes.
  for (uint32_t opcode = 0x4E40; opcode <= 0x4E4F; ++opcode) EXPECT_EQ(ModelOf(opcode), 0x4E40u);
}

TEST_F(DecoderTest, RegisterListTables) {
  m68k_fill_register_list_tables();
  // 0x90 has bits 7 and 4 set. The MOVEM tables take the lowest bit, 4, and leave 0x80; the FPU
  // tables take the highest, 7, and leave 0x10.
  EXPECT_EQ(m68k_movem_lowest_bit[0x90], 4);
  EXPECT_EQ(m68k_movem_rest[0x90], 0x80);
  EXPECT_EQ(fpu_list_top_bit[0x90], 7);
  EXPECT_EQ(fpu_list_rest[0x90], 0x10);
  // An empty list gives 8 when searched from below and -1 when searched from above. A mirror entry
  // is 7 minus the plain one, hence 7 - 8 = -1, 7 - (-1) = 8, and 7 for the list 0x01, whose
  // lowest bit is 0.
  EXPECT_EQ(m68k_movem_lowest_bit[0], 8);
  EXPECT_EQ(m68k_movem_lowest_bit_mirror[0], -1);
  EXPECT_EQ(fpu_list_top_bit[0], -1);
  EXPECT_EQ(fpu_list_top_bit_mirror[0], 8);
  EXPECT_EQ(m68k_movem_lowest_bit_mirror[0x01], 7);
}

// A definition table that describes one opcode twice keeps the later definition and says so.
TEST(DecoderSyntheticTest, DoubleMatchIsReportedAndTheLaterDefinitionWins) {
  // The f in the second pattern is the direction bit, so that definition covers 0x4E70 as ROR and
  // 0x4E71 as ROL; only the latter collides with NOP.
  static constexpr m68k_instruction_def defs[] = {
      m68k_define("0100 1110 0111 0001", "NOP", 0),
      m68k_define("0100 1110 0111 000f", "ROf", 0),
  };
  testing::internal::CaptureStderr();
  m68k_decode_definition_table(defs, 2, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // The comparison is exact, so a second report, for instance one for 0x4E70, would fail the test
  // too.
  EXPECT_EQ(err, "Double match: 4e71: ROf\n");
  EXPECT_EQ(m68k_opcode_table[0x4E71].mnemonic_id, MN_ROL);
  EXPECT_EQ(m68k_opcode_table[0x4E70].mnemonic_id, MN_ROR);
  // The table is global: the full definitions and their sharing are put back so that the two-entry
  // table does not outlive this test.
  m68k_decode_definitions();
  m68k_share_handlers();
}

TEST(DecoderDeathTest, UnknownNamesEndTheProgram) {
  // The arrays are constexpr, so m68k_define has to accept the bad names at compile time; they are
  // rejected only when the table is decoded.
  static constexpr m68k_instruction_def bad_mnemonic[] = {m68k_define("0100 1110 0111 0001", "NOPE", 0)};
  static constexpr m68k_instruction_def bad_size[] = {m68k_define("0100 1110 0111 0001", "NOP.Q", 0)};
  static constexpr m68k_instruction_def bad_mode[] = {m68k_define("0100 1110 10ss sSSS", "JSR s[!Xreg]", 0)};
  static constexpr m68k_instruction_def bad_operand[] = {m68k_define("0100 1110 0111 0001", "NOP q", 0)};
  // Each table has one fault, and the expected word in the message tells which check ended the
  // program. EXPECT_EXIT runs the decoding in a child process, so the table here stays intact and
  // needs no restoring.
  EXPECT_EXIT(m68k_decode_definition_table(bad_mnemonic, 1, nullptr), testing::ExitedWithCode(1), "mnemonic");
  EXPECT_EXIT(m68k_decode_definition_table(bad_size, 1, nullptr), testing::ExitedWithCode(1), "size letter");
  EXPECT_EXIT(m68k_decode_definition_table(bad_mode, 1, nullptr), testing::ExitedWithCode(1), "mode name");
  EXPECT_EXIT(m68k_decode_definition_table(bad_operand, 1, nullptr), testing::ExitedWithCode(1), "operand");
}

}  // namespace
