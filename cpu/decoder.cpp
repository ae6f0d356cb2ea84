// Decodes the instruction definitions into one record per opcode and finds, for every opcode,
// the lowest opcode whose handler it can share.
#include "cpu/decoder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/mnemonics.h"
#include "base/internal_check.h"

// Indexed by the four-bit condition field; the two one-letter names are padded to the width of the
// others.
const char* const m68k_condition_names[16] = {"T ", "F ", "HI", "LS", "CC", "CS", "NE", "EQ",
                                              "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

// Allocated by the first decode and reused by later ones. A mnemonic_id of 0 marks an opcode that
// no definition matches, so test it before reading the rest of a record.
m68k_opcode_info* m68k_opcode_table = nullptr;

namespace {

// The table being expanded. m68k_expand_definition takes only an index, so
// m68k_decode_definition_table must set this first.
const m68k_instruction_def* g_defs = nullptr;
uint16_t* g_origins = nullptr;

// One variable field of the opcode being expanded.
struct FieldValue {
  bool present;
  uint32_t value;
  uint32_t width;
  uint32_t position;  // of the field's lowest bit
};

// The defaults describe a missing operand. They go into the record as they are, which lets opcodes
// without that operand compare equal in m68k_form_of.
struct Operand {
  uint32_t mode = kModeNone;
  uint32_t kind = kKindRegister;
  uint32_t reg = 0xFF;
  uint32_t position = kNoPosition;
};

struct ModePattern {
  const char* name;  // "" for a mode that no restriction names
  uint32_t mode;
};

constexpr ModePattern kModePatterns[] = {
#define M68K_MODE_PATTERN(name, pattern) {pattern, kMode##name},
    M68K_ADDRESSING_MODES(M68K_MODE_PATTERN)
#undef M68K_MODE_PATTERN
};

// The operand kinds, indexed by kind.
struct OperandKind {
  char letter;     // after "#" in a pattern; 0 for the kind that no pattern names
  uint32_t field;  // the code of its opcode field
  uint32_t mask;   // the values the field can hold, in its lowest bits
};

// A mask is also the highest field value: a width of 3 gives 7, a width of 8 gives 255.
// m68k_share_handlers_for counts through the field with it.
constexpr OperandKind kOperandKinds[] = {
#define M68K_OPERAND_KIND(name, letter, field, width) {letter, field, (1u << width) - 1},
    M68K_OPERAND_KINDS(M68K_OPERAND_KIND)
#undef M68K_OPERAND_KIND
};

// The kind of an immediate "#letter", or kKindCount for a letter that names none.
uint32_t KindOfLetter(char letter) {
  // The test for 0 keeps a pattern that ends right after "#" from matching the Register kind,
  // whose letter is 0.
  for (uint32_t kind = 0; kind < kKindCount; ++kind)
    if (kOperandKinds[kind].letter != 0 && kOperandKinds[kind].letter == letter) return kind;
  return kKindCount;
}

// Reads a restriction "[...]" at text and tells whether it admits mode; the operand's mode may
// be replaced by the m1-m2 form. Returns false when the mode is rejected.
bool ApplyRestriction(const char*& text, uint32_t& mode, bool& accept_list) {
  // Three forms are read: "[!Areg,Immd]" admits all but the named modes, "[Dreg,Aind]" only those
  // named, and "[Dreg-Areg]" admits the first and turns it into the second. Without a bracket
  // every mode passes, kModeInvalid included, which ParseOperand rejects itself.
  accept_list = false;
  if (*text != '[') return true;
  ++text;
  bool admitted;
  if (*text == '!') {
    ++text;
    admitted = true;
    for (;;) {
      if (m68k_mode_from_name(text) == mode) admitted = false;
      // Mode names are four letters without a terminator, so the text moves on by a fixed four. It
      // is read to the closing bracket even after a rejection.
      text += 4;
      if (*text != ',') break;
      ++text;
    }
  } else {
    const uint32_t first = m68k_mode_from_name(text);
    text += 4;
    if (*text == '-') {
      ++text;
      const uint32_t replacement = m68k_mode_from_name(text);
      text += 4;
      admitted = mode == first;
      if (admitted) mode = replacement;
    } else {
      // Tells ParseOperand that the modes were listed one by one, which lifts its ban on
      // PC-relative and immediate destinations.
      accept_list = true;
      admitted = mode == first;
      while (*text == ',') {
        ++text;
        if (m68k_mode_from_name(text) == mode) admitted = true;
        text += 4;
      }
    }
  }
  if (*text != ']') InternalCheckFailed("Kelb: Bug! malformed operand restriction.\n");
  ++text;
  return admitted;
}

// Parses one operand at text. Returns false when this opcode is to be skipped.
bool ParseOperand(const char*& text, const FieldValue* fields, bool second, Operand& out) {
  const char c = *text++;
  if (c == 'D' || c == 'A') {
    const char letter = *text++;
    uint32_t code;
    if (letter == 'r') code = kFieldRegR;
    else if (letter == 'R') code = kFieldRegRR;
    else InternalCheckFailed("Kelb: Bug! unknown register letter in a definition.\n");
    out.mode = c == 'D' ? kModeDreg : kModeAreg;
    // The letter after the register picks the mode: "ArP" is postincrement and "Arp" predecrement,
    // while plain "Ar" is the address register itself.
    if (c == 'A' && *text == 'P') { out.mode = kModeAipi; ++text; }
    else if (c == 'A' && *text == 'p') { out.mode = kModeApdi; ++text; }
    out.reg = fields[code].value;
    out.position = fields[code].position;
    return true;
  }
  if (c == '#') {
    const char letter = *text++;
    switch (letter) {
      case '0': out.mode = kModeExt8; return true;
      case '1': out.mode = kModeExt16; return true;
      case '2': out.mode = kModeExt32; return true;
      case 'z': out.mode = kModeImmd; return true;
      default: break;
    }
    const uint32_t kind = KindOfLetter(letter);
    if (kind == kKindCount) InternalCheckFailed("Kelb: Bug! unknown immediate letter in a definition.\n");
    const FieldValue& field = fields[kOperandKinds[kind].field];
    out.mode = kModeField;
    out.kind = kind;
    out.reg = field.value;
    // Only a first operand records where its immediate field lies; the records have no position
    // for an immediate destination.
    if (!second) out.position = field.position;
    return true;
  }
  if (c == 's' || c == 'd') {
    const uint32_t mode_code = c == 's' ? kFieldSrcMode : kFieldDstMode;
    const uint32_t reg_code = c == 's' ? kFieldSrcReg : kFieldDstReg;
    // The mode comes from this opcode's own bits, so one pattern gives different operands, or a
    // skipped opcode, as the expansion runs through them.
    uint32_t mode = m68k_mode_from_fields(fields[mode_code].value, fields[reg_code].value);
    bool accept_list = false;
    const bool admitted = ApplyRestriction(text, mode, accept_list);
    if (mode == kModeInvalid || !admitted) return false;
    // A destination normally has to be writable, so these three modes are refused unless the
    // pattern lists them by name.
    if (c == 'd' && !accept_list && (mode == kModePC16 || mode == kModePC8r || mode == kModeImmd)) return false;
    out.mode = mode;
    out.reg = fields[reg_code].value;
    // From abs.W on, the register field selects the mode instead of a register. It then has no
    // position, and the sharing step leaves those bits alone.
    if (mode <= kModeAd8r) out.position = fields[reg_code].position;
    return true;
  }
  InternalCheckFailed("Kelb: Bug! unknown operand in a definition.\n");
}

uint32_t LookUpMnemonic(const char* name) {
  // The list ends at an entry with an empty name.
  for (const m68k_mnemonic_name* entry = m68k_mnemonic_names; entry->name[0]; ++entry)
    if (std::strcmp(entry->name, name) == 0) return entry->id;
  InternalCheckFailed("Kelb: Bug! a mnemonic of the definitions is not in the list.\n");
}

// The mnemonic (with "f" replaced by the direction) and the size from the pattern's name part.
// Returns the position of the first character after the name.
const char* ParseName(const char* pattern, const FieldValue* fields, char* name, uint32_t& size,
                      bool& has_direction) {
  size_t length = 0;
  // A name without a size suffix counts as long.
  size = 2;
  has_direction = false;
  const char* p = pattern;
  for (; *p && !std::isspace(static_cast<unsigned char>(*p)); ++p) {
    if (*p == '.') {
      switch (p[1]) {
        case 'B': size = 0; break;
        case 'W': size = 1; break;
        case 'L': size = 2; break;
        case 'z': size = fields[kFieldSize].value; break;
        default: InternalCheckFailed("Kelb: Bug! unknown size letter in a definition.\n");
      }
      p += 2;
      break;
    }
    char c = *p;
    if (c == 'f') {
      // One definition covers both directions: "ASf" becomes ASL when the field is 1 and ASR when
      // it is 0.
      c = fields[kFieldDirection].value ? 'L' : 'R';
      has_direction = true;
    }
    // The caller's buffer must hold 32 characters; a longer name is cut to 31 and the terminator.
    if (length + 1 < 32) name[length++] = c;
  }
  name[length] = 0;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

void StoreOperands(m68k_opcode_info& info, const Operand& first, const Operand& second) {
  info.source_mode = first.mode;
  info.source_kind = first.kind;
  info.source_reg = first.reg;
  // Only registers and opcode immediates vary within a form. For other modes the position is
  // cleared, so it cannot split a form or be varied in sharing.
  info.source_reg_pos = (first.mode <= kModeAd8r || first.mode == kModeField) ? first.position : kNoPosition;
  info.dest_mode = second.mode;
  info.dest_reg = second.reg;
  info.dest_reg_pos = second.mode <= kModeAd8r ? second.position : kNoPosition;
}

}  // namespace

uint32_t m68k_mode_from_name(const char* text) {
  for (const ModePattern& entry : kModePatterns)
    if (entry.name[0] && std::strncmp(text, entry.name, 4) == 0) return entry.mode;
  InternalCheckFailed("Kelb: Bug! unknown addressing mode name in a definition.\n");
}

static_assert(kModeAd8r == 6 && kModeAbsw == 7 && kModeImmd == 11, "the modes follow the effective-address fields");

uint32_t m68k_mode_from_fields(uint32_t mode_field, uint32_t register_field) {
  if (mode_field < 7) return mode_field;
  // Mode 7 continues the numbering through the register field: register 2 gives 7 + 2 = 9,
  // kModePC16. Registers 5 to 7 encode no mode.
  if (register_field <= 4) return kModeAbsw + register_field;
  return kModeInvalid;
}

// Counts j through all values of the variable bits and fills one record for each opcode that
// survives the checks. With 12 variable bits that is 4096 candidates.
void m68k_expand_definition(uint32_t index) {
  const m68k_instruction_def& def = g_defs[index];
  const uint32_t n = def.variable_count;
  uint32_t cached_id = 0xFFFFFFFF;
  for (uint32_t j = 0; j < (1u << n); ++j) {
    FieldValue fields[18] = {};
    uint32_t opcode = def.fixed_bits;
    uint32_t next_field = 0;
    for (int bit = 15; bit >= 0; --bit) {
      if (def.fixed_mask & (1u << bit)) continue;
      const uint32_t code = def.field_codes[next_field];
      // The top bit of j goes to the highest variable bit of the opcode, matching the order of
      // field_codes.
      const uint32_t value_bit = (j >> (n - 1 - next_field)) & 1;
      ++next_field;
      if (value_bit) opcode |= 1u << bit;
      FieldValue& field = fields[code];
      field.present = true;
      // Bits arrive from high to low, so the value is built by shifting and the last position
      // stored is the field's lowest bit. A field 101 in bits 11 to 9 ends as value 5, width 3,
      // position 9.
      field.value = (field.value << 1) | value_bit;
      field.width++;
      field.position = static_cast<uint32_t>(bit);
    }
    // A quick field of 0 stands for 8. Only the record gets the 8; the opcode keeps its zero bits.
    if (fields[kFieldQuick].present && fields[kFieldQuick].value == 0) fields[kFieldQuick].value = 8;
    // Size 3 is no operand size, and condition 1 in a branch is the encoding of BSR, so neither
    // belongs to the definition being expanded.
    if (fields[kFieldSize].present && fields[kFieldSize].value == 3) continue;
    if (fields[kFieldBranchCond].present && fields[kFieldBranchCond].value == 1) continue;
    // In a 68020 branch these two bytes announce a 16-bit or 32-bit displacement in the following
    // words, so they are no byte displacement.
    if (fields[kFieldDisplacement].present &&
        (fields[kFieldDisplacement].value == 0x00 || fields[kFieldDisplacement].value == 0xFF))
      continue;
    // No operand kind reads the displacement field, so its value and position are copied to where
    // "#i" looks. The branch condition is likewise copied to the field that fills condition_code.
    if (fields[kFieldDisplacement].present) fields[kFieldImmediate8] = fields[kFieldDisplacement];
    if (fields[kFieldBranchCond].present) fields[kFieldCondition] = fields[kFieldBranchCond];

    char name[32];
    uint32_t size = 2;
    bool has_direction = false;
    const char* text = ParseName(def.pattern_text, fields, name, size, has_direction);

    Operand first, second;
    bool has_source = false, has_dest = false;
    if (*text) {
      has_source = true;
      if (!ParseOperand(text, fields, false, first)) continue;
      // Address registers have no byte operations, so such an opcode is skipped, for either
      // operand.
      if (first.mode == kModeAreg && size == 0) continue;
      if (*text == ',') {
        ++text;
        has_dest = true;
        if (!ParseOperand(text, fields, true, second)) continue;
        if (second.mode == kModeAreg && size == 0) continue;
      }
    }

    m68k_opcode_info& info = m68k_opcode_table[opcode];
    // Two definitions claim the opcode. The message does not stop the decoding, and the later
    // definition overwrites the record.
    if (info.mnemonic_id != 0) std::fprintf(stderr, "Double match: %x: %s\n", opcode, def.pattern_text);

    uint32_t id;
    if (has_direction) {
      id = LookUpMnemonic(name);
    } else {
      // Without a direction letter the name is the same for every opcode of the definition, so one
      // search serves them all.
      if (cached_id == 0xFFFFFFFF) cached_id = LookUpMnemonic(name);
      id = cached_id;
    }
    // Bit instructions work on a long in a data register and on a byte in memory. The test needs
    // the mnemonic ids from MN_BTST to MN_BSET to be consecutive.
    if (id >= MN_BTST && id <= MN_BSET) size = second.mode == kModeDreg ? 2 : 0;

    info = m68k_opcode_info{};
    info.mnemonic_id = static_cast<uint8_t>(id);
    info.condition_code = fields[kFieldCondition].value & 15;
    info.privilege_class = def.privilege_class & 3;
    info.operand_size = size & 3;
    info.has_source = has_source;
    info.has_dest = has_dest;
    StoreOperands(info, first, second);
    info.share_with = -1;
    if (g_origins) g_origins[opcode] = static_cast<uint16_t>(index);
  }
}

void m68k_decode_definition_table(const m68k_instruction_def* defs, uint32_t count, uint16_t* origins) {
  if (!m68k_opcode_table) {
    m68k_opcode_table = static_cast<m68k_opcode_info*>(std::calloc(65536, sizeof(m68k_opcode_info)));
    if (!m68k_opcode_table) InternalCheckFailed("Kelb: Sorry, no memory for the opcode records.\n");
  }
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    // Only these two fields are reset. Other fields of an unmatched opcode may still hold values
    // from an earlier decode.
    m68k_opcode_table[opcode].mnemonic_id = 0;
    m68k_opcode_table[opcode].share_with = -1;
  }
  g_defs = defs;
  g_origins = origins;
  for (uint32_t index = 0; index < count; ++index) m68k_expand_definition(index);
  // The caller's array is used only during this call; a later expansion must not write to it.
  g_origins = nullptr;
}

void m68k_decode_definitions() {
  m68k_decode_definition_table(m68k_instruction_defs, m68k_instruction_def_count, nullptr);
}

// Tries each combination of the model's run-time fields. For two register operands at bits 0 and 9
// that is 8 * 8 = 64 opcodes: from model 0x2000, i = 3 and k = 1 give 0x2203.
void m68k_share_handlers_for(uint32_t model) {
  const m68k_opcode_info& a = m68k_opcode_table[model];
  const M68kForm form = m68k_form_of(a);
  // An operand without a position keeps one value and an empty mask, so its loop runs once and
  // changes no bits.
  uint32_t source_values = 1, source_mask = 0, source_shift = 0;
  if (a.source_reg_pos != kNoPosition) {
    if (a.source_kind >= kKindCount) InternalCheckFailed("Kelb: Bug! unknown operand kind in the opcode records.\n");
    source_mask = kOperandKinds[a.source_kind].mask;
    source_values = source_mask + 1;
    source_shift = a.source_reg_pos;
  }
  uint32_t dest_values = 1, dest_mask = 0, dest_shift = 0;
  if (a.dest_reg_pos != kNoPosition) {
    dest_mask = kOperandKinds[kKindRegister].mask;
    dest_values = dest_mask + 1;
    dest_shift = a.dest_reg_pos;
  }
  for (uint32_t i = 0; i < source_values; ++i) {
    for (uint32_t k = 0; k < dest_values; ++k) {
      uint32_t b = (model & ~(source_mask << source_shift)) | (i << source_shift);
      b = ((b & ~(dest_mask << dest_shift)) | (k << dest_shift)) & 0xFFFF;
      if (b == model) continue;
      // The model's handler has everything of its form compiled in, so only an opcode of the
      // same form can use it. An operand that a pattern lacks has the same empty fields in
      // every record.
      if (m68k_form_of(m68k_opcode_table[b]) != form) continue;
      m68k_opcode_table[b].share_with = static_cast<int32_t>(model);
    }
  }
}

// Needs a finished decode. Opcodes are visited upwards, and each model marks its whole group, so
// the first one still at -1 is the lowest of its form and keeps -1 as the owner of the handler.
void m68k_share_handlers() {
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with == -1) m68k_share_handlers_for(opcode);
  }
}
