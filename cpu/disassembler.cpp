// The monitor's view of the processor: a listing that shows every operand with the address it
// would use now, and the register dump.
//
// Looking must not change the machine. Instruction words and memory-indirect pointers are read
// with the Peek helpers, which read device areas as 0 without touching the device, and the
// instruction stream is walked with a private cursor over guest addresses rather than with the
// processor's fetch pointer, so the PC never moves.
#include "cpu/disassembler.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cpu/decoder.h"
#include "cpu/m68k.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kIllegalOpcode = 0x4AFC;
constexpr uint32_t kListedWords = 5;

unsigned long Hex32(uint32_t value) { return static_cast<unsigned long>(value); }
int32_t SignExtend8(uint32_t value) { return static_cast<int8_t>(value & 0xFF); }
int32_t SignExtend16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

// Walks the instruction stream at guest addresses.
struct Cursor {
  uint32_t address;

  uint32_t Word() {
    const uint32_t word = PeekWord(address) & 0xFFFF;
    address += 2;
    return word;
  }
  uint32_t Long() {
    const uint32_t high = Word();
    return high << 16 | Word();
  }
};

// The text of one operand, built before it is printed or appended to the caller's buffer.
class Text {
 public:
  __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
    if (length_ >= sizeof data_) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(data_ + length_, sizeof data_ - length_, format, args);
    va_end(args);
    if (written > 0) length_ = std::min(sizeof data_ - 1, length_ + static_cast<size_t>(written));
  }
  const char* c_str() const { return data_; }

 private:
  char data_[192] = {};
  size_t length_ = 0;
};

uint32_t AddressRegister(uint32_t n) { return m68k_areg(n & 7); }

// The index register of an extension word: which one, how wide, and its scaled value.
struct IndexRegister {
  char kind;    // 'D' or 'A'
  int number;
  char size;    // 'W' or 'L'
  int factor;
  uint32_t value;
};

IndexRegister DecodeIndex(uint32_t word) {
  const uint32_t reg = m68k_cpu.da_regs[(word >> 12) & 15];
  const bool is_long = word & 0x800;
  const uint32_t scale = (word >> 9) & 3;
  const uint32_t value = is_long ? reg : static_cast<uint32_t>(SignExtend16(reg));
  return {(word & 0x8000) ? 'A' : 'D', static_cast<int>((word >> 12) & 7), is_long ? 'L' : 'W',
          1 << scale, value << scale};
}

// A base or outer displacement of the full format, by its two-bit size code.
int32_t ReadDisplacement(uint32_t code, Cursor& cursor) {
  if (code == 2) return SignExtend16(cursor.Word());
  if (code == 3) return static_cast<int32_t>(cursor.Long());
  return 0;
}

void BriefIndexText(const char* base_name, uint32_t base, uint32_t word, Cursor&, Text& text) {
  const IndexRegister index = DecodeIndex(word);
  const uint32_t address = base + static_cast<uint32_t>(SignExtend8(word)) + index.value;
  text.Add("(%s, %c%d.%c*%d, $%02x) == $%08lx", base_name, index.kind, index.number, index.size, index.factor,
           static_cast<unsigned>(word & 0xFF), Hex32(address));
}

void FullIndexText(const char* base_name, uint32_t base, uint32_t word, Cursor& cursor, Text& text) {
  const IndexRegister index = DecodeIndex(word);
  char base_text[16];
  std::snprintf(base_text, sizeof base_text, "%s, ", base_name);
  if (word & 0x80) {
    base = 0;
    base_text[0] = 0;
  }
  const uint32_t index_value = (word & 0x40) ? 0 : index.value;
  const int32_t base_displacement = ReadDisplacement((word >> 4) & 3, cursor);
  const int32_t outer_displacement = ReadDisplacement(word & 3, cursor);
  const bool post_indexed = word & 4;
  uint32_t address = base + static_cast<uint32_t>(base_displacement);
  if (!post_indexed) address += index_value;
  if (word & 3) address = PeekLong(address);
  if (post_indexed) address += index_value;
  address += static_cast<uint32_t>(outer_displacement);
  text.Add("(%s%c%d.%c*%d+%ld)+%ld == $%08lx", base_text, index.kind, index.number, index.size, index.factor,
           static_cast<long>(base_displacement), static_cast<long>(outer_displacement), Hex32(address));
}

void IndexText(const char* base_name, uint32_t base, Cursor& cursor, Text& text) {
  const uint32_t word = cursor.Word();
  if (word & 0x100) FullIndexText(base_name, base, word, cursor, text);
  else BriefIndexText(base_name, base, word, cursor, text);
}

// One printer per addressing mode: n is the register number or the field value, and the result
// is the operand's contribution to a branch target.
using OperandPrinter = int32_t (*)(uint32_t n, uint32_t size, Cursor& cursor, Text& text);

int32_t DataRegister(uint32_t n, uint32_t, Cursor&, Text& text) {
  text.Add("D%d", static_cast<int>(n));
  return 0;
}
int32_t AddressRegisterDirect(uint32_t n, uint32_t, Cursor&, Text& text) {
  text.Add("A%d", static_cast<int>(n));
  return 0;
}
int32_t Indirect(uint32_t n, uint32_t, Cursor&, Text& text) {
  text.Add("(A%d)", static_cast<int>(n));
  return 0;
}
int32_t PostIncrement(uint32_t n, uint32_t, Cursor&, Text& text) {
  text.Add("(A%d)+", static_cast<int>(n));
  return 0;
}
int32_t PreDecrement(uint32_t n, uint32_t, Cursor&, Text& text) {
  text.Add("-(A%d)", static_cast<int>(n));
  return 0;
}
int32_t Displaced(uint32_t n, uint32_t, Cursor& cursor, Text& text) {
  const uint32_t d16 = cursor.Word();
  text.Add("(A%d,$%04x) == $%08lx", static_cast<int>(n), static_cast<unsigned>(d16),
           Hex32(AddressRegister(n) + static_cast<uint32_t>(SignExtend16(d16))));
  return 0;
}
int32_t IndexedByRegister(uint32_t n, uint32_t, Cursor& cursor, Text& text) {
  char base_name[8];
  std::snprintf(base_name, sizeof base_name, "A%d", static_cast<int>(n & 7));
  IndexText(base_name, AddressRegister(n), cursor, text);
  return 0;
}
int32_t AbsoluteShort(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  text.Add("$%08lx", Hex32(static_cast<uint32_t>(SignExtend16(cursor.Word()))));
  return 0;
}
int32_t AbsoluteLong(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  text.Add("$%08lx", Hex32(cursor.Long()));
  return 0;
}
int32_t PcDisplaced(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  const uint32_t pc = cursor.address;
  const uint32_t d16 = cursor.Word();
  text.Add("(PC,$%04x) == $%08lx", static_cast<unsigned>(d16), Hex32(pc + static_cast<uint32_t>(SignExtend16(d16))));
  return 0;
}
int32_t IndexedByPc(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  IndexText("PC", cursor.address, cursor, text);
  return 0;
}
int32_t ImmediateOfSize(uint32_t, uint32_t size, Cursor& cursor, Text& text) {
  if (size == 0) text.Add("#$%02x", static_cast<unsigned>(cursor.Word() & 0xFF));
  else if (size == 1) text.Add("#$%04x", static_cast<unsigned>(cursor.Word()));
  else text.Add("#$%08lx", Hex32(cursor.Long()));
  return 0;
}
int32_t ExtensionByte(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  const uint32_t word = cursor.Word();
  text.Add("#$%02x", static_cast<unsigned>(word & 0xFF));
  return SignExtend8(word);
}
int32_t ExtensionWord(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  const uint32_t word = cursor.Word();
  text.Add("#$%04x", static_cast<unsigned>(word));
  return SignExtend16(word);
}
int32_t ExtensionLong(uint32_t, uint32_t, Cursor& cursor, Text& text) {
  const uint32_t value = cursor.Long();
  text.Add("#$%08lx", Hex32(value));
  return static_cast<int32_t>(value);
}
int32_t OpcodeField(uint32_t n, uint32_t, Cursor&, Text& text) {
  const int32_t value = SignExtend8(n);
  text.Add("#$%08lx", Hex32(static_cast<uint32_t>(value)));
  return value;
}

// The printer of every mode that has an operand, in the order of the modes, which the indexing
// by mode relies on.
struct ModePrinter {
  m68k_mode mode;
  OperandPrinter print;
};

constexpr ModePrinter kOperandPrinters[] = {
    {kModeDreg, DataRegister},      {kModeAreg, AddressRegisterDirect}, {kModeAind, Indirect},
    {kModeAipi, PostIncrement},     {kModeApdi, PreDecrement},          {kModeAd16, Displaced},
    {kModeAd8r, IndexedByRegister}, {kModeAbsw, AbsoluteShort},         {kModeAbsl, AbsoluteLong},
    {kModePC16, PcDisplaced},       {kModePC8r, IndexedByPc},           {kModeImmd, ImmediateOfSize},
    {kModeExt8, ExtensionByte},     {kModeExt16, ExtensionWord},        {kModeExt32, ExtensionLong},
    {kModeField, OpcodeField},
};
constexpr uint32_t kPrintableModes = sizeof kOperandPrinters / sizeof kOperandPrinters[0];

constexpr bool PrintersInModeOrder() {
  for (uint32_t i = 0; i < kPrintableModes; ++i)
    if (kOperandPrinters[i].mode != i) return false;
  return true;
}
// Every mode before kModeNone has an operand to print.
static_assert(PrintersInModeOrder() && kPrintableModes == kModeNone, "one printer per operand mode, in mode order");

int32_t PrintOperandAt(uint32_t value, uint32_t mode, uint32_t size, Cursor& cursor, char* buffer) {
  Text text;
  const int32_t result = mode < kPrintableModes ? kOperandPrinters[mode].print(value, size, cursor, text) : 0;
  if (buffer) std::strcat(buffer, text.c_str());
  else std::printf("%s", text.c_str());
  return result;
}

// The record an opcode is listed by: an opcode that has no handler lists as ILLEGAL.
const m68k_opcode_info& ListedRecord(uint32_t opcode) {
  static const m68k_opcode_info kIllegalRecord = [] {
    m68k_opcode_info info{};
    info.operand_size = 2;
    info.source_mode = kModeNone;
    info.dest_mode = kModeNone;
    info.share_with = -1;
    return info;
  }();
  if (!m68k_opcode_table) return kIllegalRecord;
  const m68k_handler handler = m68k_handler_table[opcode];
  if (handler == nullptr || handler == m68k_illegal_opcode) opcode = kIllegalOpcode;
  return m68k_opcode_table[opcode];
}

// Prints the mnemonic with "cc" replaced by the condition's name; tells whether it had one.
bool PrintMnemonic(const m68k_opcode_info& info) {
  const char* name = m68k_mnemonic_text(info.mnemonic_id);
  const char* cc = std::strstr(name, "cc");
  if (!cc) {
    std::printf("%s", name);
    return false;
  }
  std::printf("%.*s%s%s", static_cast<int>(cc - name), name, m68k_condition_names[info.condition_code], cc + 2);
  return true;
}

constexpr const char* kSizeTexts[4] = {".B ", ".W ", ".L ", "   "};

// The branch target carries over from line to line: an instruction without operands shows the
// target of the last one that had some.
struct Listing {
  Cursor cursor;
  uint32_t target;
};

#if KELB_FPU_68881
// Bytes of a floating-point instruction that its definition does not describe, counted from
// where the definition's operands end: the FDBcc displacement, the FTRAPcc operand (and the
// condition word of the form without one), and an immediate of another length than the long the
// listing reads for it. Stepping over them starts the next line at the next instruction.
int32_t UnlistedFloatingPointBytes(uint32_t opcode, uint32_t command) {
  if ((opcode & 0xFFF8) == 0xF248) return 2;
  if (opcode >= 0xF27A && opcode <= 0xF27C) return 2;
  if (opcode != 0xF23C) return 0;  // only FPP #imm takes an immediate of its own size
  // Operand sizes by source format: L, S, X, P, W, D, B (in its word), P.
  static constexpr int32_t kImmediateBytes[8] = {4, 4, 12, 12, 2, 8, 2, 12};
  switch (command >> 13) {
    case 2: return kImmediateBytes[(command >> 10) & 7] - 4;
    case 4: return 4 * std::popcount((command >> 10) & 7u) - 4;  // one long per control register
    default: return 0;
  }
}
#endif

void ListOneInstruction(Listing& listing) {
  Cursor& cursor = listing.cursor;
  std::printf("%08lx: ", Hex32(cursor.address));
  for (uint32_t i = 0; i < kListedWords; ++i)
    std::printf("%04x ", static_cast<unsigned>(PeekWord(cursor.address + 2 * i) & 0xFFFF));

  const uint32_t opcode = cursor.Word();
#if KELB_FPU_68881
  const uint32_t command = PeekWord(cursor.address) & 0xFFFF;
#endif
  const m68k_opcode_info& info = ListedRecord(opcode);
  const bool conditional = PrintMnemonic(info);
  std::printf("%s", kSizeTexts[info.operand_size]);

  if (info.has_source) {
    const uint32_t before = cursor.address;
    listing.target = before + static_cast<uint32_t>(
                                  PrintOperandAt(info.source_reg, info.source_mode, info.operand_size, cursor, nullptr));
  }
  if (info.has_source && info.has_dest) std::printf(",");
  if (info.has_dest) {
    const uint32_t before = cursor.address;
    listing.target = before + static_cast<uint32_t>(
                                  PrintOperandAt(info.dest_reg, info.dest_mode, info.operand_size, cursor, nullptr));
  }

#if KELB_FPU_68881
  if (info.mnemonic_id != 0 && (opcode & 0xF000) == 0xF000)
    cursor.address += static_cast<uint32_t>(UnlistedFloatingPointBytes(opcode, command));
#endif
  if (conditional)
    std::printf(" == %08lx (%s)", Hex32(listing.target), m68k_test_condition(info.condition_code) ? "TRUE" : "FALSE");
  else if ((opcode & 0xFF00) == 0x6100)
    std::printf(" == %08lx", Hex32(listing.target));
  std::printf("\n");
}

void PrintRegisterRows(char letter, const uint32_t* registers) {
  for (int i = 0; i < 8; ++i) {
    std::printf("%c%d: %08lx ", letter, i, Hex32(registers[i]));
    if (i == 3 || i == 7) std::printf("\n");
  }
}

int Bit(uint32_t word, int position) { return static_cast<int>((word >> position) & 1); }

void PrintStatus() {
  const uint32_t cznv = m68k_flag_image.cznv;
  std::printf("T=%d%d S=%d M=%d X=%d N=%d Z=%d V=%d C=%d IMASK=%d\n", m68k_cpu.t1, m68k_cpu.t0, m68k_cpu.s,
              m68k_cpu.m, Bit(m68k_flag_image.x, 0), Bit(cznv, 7), Bit(cznv, 6), Bit(cznv, 11), Bit(cznv, 0),
              static_cast<int>(m68k_cpu.interrupt_mask));
}

void PrintFloatingPoint() {
  for (int i = 0; i < 8; ++i) {
    std::printf("FP%d: %g ", i, m68k_cpu.fp[i]);
    if (i == 3 || i == 7) std::printf("\n");
  }
  const uint32_t fpsr = m68k_cpu.fpsr;
  std::printf("N=%d Z=%d I=%d NAN=%d\n", Bit(fpsr, 27), Bit(fpsr, 26), Bit(fpsr, 25), Bit(fpsr, 24));
}

}  // namespace

void m68k_list_disassembly(uint32_t address, uint32_t* next, uint32_t count, bool (*stop)()) {
  Listing listing{{address}, 0};
  for (uint32_t line = 0; line < count && !(stop && stop()); ++line) ListOneInstruction(listing);
  if (next) *next = listing.cursor.address;
}

int32_t m68k_print_operand(uint32_t value, uint32_t mode, uint32_t size, char* buffer) {
  const uint32_t pc = m68k_get_program_counter();
  Cursor cursor{pc};
  const int32_t result = PrintOperandAt(value, mode, size, cursor, buffer);
  m68k_move_fetch_pointer(static_cast<int32_t>(cursor.address - pc));
  return result;
}

void m68k_dump_registers(uint32_t* next) {
  PrintRegisterRows('D', &m68k_cpu.da_regs[0]);
  PrintRegisterRows('A', &m68k_cpu.da_regs[8]);
  m68k_active_stack_field() = m68k_cpu.da_regs[15];
  std::printf("USP=%08lx ISP=%08lx MSP=%08lx VBR=%08lx\n", Hex32(m68k_cpu.usp), Hex32(m68k_cpu.isp),
              Hex32(m68k_cpu.msp), Hex32(m68k_cpu.vbr));
  PrintStatus();
  PrintFloatingPoint();
  uint32_t after = 0;
  m68k_list_disassembly(m68k_get_program_counter(), &after, 1);
  if (next) {
    *next = after;
    std::printf("next PC: %08lx\n", Hex32(after));
  }
}
