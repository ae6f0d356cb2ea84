// The instruction-definition table of the build and its decoder into per-opcode records.
#pragma once

#include <cstdint>

#include "cpu/mnemonics.h"

struct m68k_instruction_def {
  uint32_t fixed_bits;
  uint32_t variable_count;
  uint8_t field_codes[16];  // highest variable bit first
  uint32_t fixed_mask;
  uint32_t privilege_class;
  const char* pattern_text;
};

extern const m68k_instruction_def m68k_instruction_defs[];
extern const uint32_t m68k_instruction_def_count;

// Field codes of the variable opcode bits.
enum m68k_field_code : uint8_t {
  kFieldCondition = 2,     // c
  kFieldBranchCond = 3,    // b
  kFieldDirection = 4,     // f
  kFieldImmediate8 = 5,    // i
  kFieldDisplacement = 6,  // e
  kFieldQuick = 7,         // j
  kFieldTrap = 8,          // J
  kFieldBreakpoint = 9,    // k
  kFieldFpCondition = 10,  // K
  kFieldSrcMode = 11,      // s
  kFieldSrcReg = 12,       // S
  kFieldDstMode = 13,      // d
  kFieldDstReg = 14,       // D
  kFieldRegR = 15,         // r
  kFieldRegRR = 16,        // R
  kFieldSize = 17,         // z
};

// The addressing modes of the operands, in the order of their numbers: MODE(name, pattern) gives
// kMode<name> and the four letters by which a pattern's restriction names the mode ("" for the
// modes that a pattern writes otherwise or not at all). The modes 0 to 11 are in the order of the
// mode and register fields of an effective address (m68k_mode_from_fields); every mode before None
// has an operand that the disassembler prints.
#define M68K_ADDRESSING_MODES(MODE)                                                          \
  MODE(Dreg, "Dreg")  /* Dn */                                                              \
  MODE(Areg, "Areg")  /* An */                                                              \
  MODE(Aind, "Aind")  /* (An) */                                                            \
  MODE(Aipi, "Aipi")  /* (An)+ */                                                           \
  MODE(Apdi, "Apdi")  /* -(An) */                                                           \
  MODE(Ad16, "Ad16")  /* (d16,An) */                                                        \
  MODE(Ad8r, "Ad8r")  /* (d8,An,Xn) and the full index forms */                             \
  MODE(Absw, "absw")  /* abs.W */                                                           \
  MODE(Absl, "absl")  /* abs.L */                                                           \
  MODE(PC16, "PC16")  /* (d16,PC) */                                                        \
  MODE(PC8r, "PC8r")  /* (d8,PC,Xn) and the full index forms */                             \
  MODE(Immd, "Immd")  /* immediate data of the operation size, "#z" */                      \
  MODE(Ext8, "")      /* an extension of the instruction's own: a byte "#0", */             \
  MODE(Ext16, "")     /* a word "#1", */                                                    \
  MODE(Ext32, "")     /* a long "#2" */                                                     \
  MODE(Field, "")     /* an immediate from an opcode field, of one of the kinds below */    \
  MODE(None, "")      /* no operand */                                                      \
  MODE(Invalid, "")   /* an encoding of no mode: the opcode is skipped */

enum m68k_mode : uint8_t {
#define M68K_MODE_ENUMERATOR(name, pattern) kMode##name,
  M68K_ADDRESSING_MODES(M68K_MODE_ENUMERATOR)
#undef M68K_MODE_ENUMERATOR
};

#define M68K_COUNT_ENTRY(...) +1
constexpr uint32_t kModeCount = 0 M68K_ADDRESSING_MODES(M68K_COUNT_ENTRY);

// Where the operand of a form comes from at run time: KIND(name, letter, field, width) gives
// kKind<name>, the letter after "#" by which a pattern takes an immediate of mode kModeField from
// the opcode field of that code, and the field's width in bits. An operand of any other mode has
// the kind Register: its register, if it has one, is a three-bit field.
#define M68K_OPERAND_KINDS(KIND)               \
  KIND(Register, 0, 0, 3)                      \
  KIND(Immediate8, 'i', kFieldImmediate8, 8)   \
  KIND(Trap, 'J', kFieldTrap, 4)               \
  KIND(Quick, 'j', kFieldQuick, 3)             \
  KIND(Breakpoint, 'k', kFieldBreakpoint, 3)   \
  KIND(FpCondition, 'K', kFieldFpCondition, 6)

enum m68k_source_kind : uint8_t {
#define M68K_KIND_ENUMERATOR(name, letter, field, width) kKind##name,
  M68K_OPERAND_KINDS(M68K_KIND_ENUMERATOR)
#undef M68K_KIND_ENUMERATOR
};

constexpr uint32_t kKindCount = 0 M68K_OPERAND_KINDS(M68K_COUNT_ENTRY);
#undef M68K_COUNT_ENTRY

struct m68k_opcode_info {
  uint8_t mnemonic_id;
  uint8_t condition_code : 4;
  uint8_t privilege_class : 2;
  uint8_t operand_size : 2;
  uint8_t source_mode : 5;
  uint8_t source_kind : 3;
  uint8_t dest_mode : 5;
  uint8_t has_source : 1;
  uint8_t has_dest : 1;
  uint8_t unused_bits : 1;
  uint8_t unused_a[2];
  uint8_t dest_reg;
  uint8_t source_reg;
  uint8_t dest_reg_pos;
  uint8_t source_reg_pos;
  uint8_t unused_b[2];
  int32_t share_with;
};
static_assert(sizeof(m68k_opcode_info) == 16);
static_assert(kModeCount <= 32 && kKindCount <= 8, "the modes and kinds fit their fields of the record");

constexpr uint8_t kNoPosition = 0xFF;

// Privilege classes of the definitions: 0 open to user code, 1 privileged from the 68010 on, 2
// always privileged. Every build is at least of the 68010 class, so both non-zero classes check.
constexpr uint8_t kNotPrivileged = 0;

// The form of an opcode: what its handler fixes at compile time, which is all of its record but
// the register numbers, quick value, 8-bit data and trap number that the handler reads from the
// opcode. Opcodes of one form share one handler.
struct M68kForm {
  uint8_t mnemonic = 0;
  uint8_t size = 2;       // 0 byte, 1 word, 2 long
  uint8_t condition = 0;  // Bcc, Scc, DBcc, TRAPcc
  uint8_t privilege = kNotPrivileged;
  uint8_t src_mode = kModeNone;
  uint8_t src_kind = kKindRegister;
  uint8_t src_pos = kNoPosition;  // lowest bit of the register or immediate field read at run time
  uint8_t dst_mode = kModeNone;
  uint8_t dst_pos = kNoPosition;
  bool has_src = false;
  bool has_dst = false;
  friend constexpr bool operator==(const M68kForm&, const M68kForm&) = default;
};

constexpr M68kForm m68k_form_of(const m68k_opcode_info& info) {
  return {.mnemonic = info.mnemonic_id,
          .size = info.operand_size,
          .condition = info.condition_code,
          .privilege = info.privilege_class,
          .src_mode = info.source_mode,
          .src_kind = info.source_kind,
          .src_pos = info.source_reg_pos,
          .dst_mode = info.dest_mode,
          .dst_pos = info.dest_reg_pos,
          .has_src = info.has_source != 0,
          .has_dst = info.has_dest != 0};
}

extern const char* const m68k_condition_names[16];
extern m68k_opcode_info* m68k_opcode_table;

void m68k_decode_definitions();
void m68k_expand_definition(uint32_t index);
void m68k_share_handlers();
void m68k_share_handlers_for(uint32_t model);
uint32_t m68k_mode_from_name(const char* text);
uint32_t m68k_mode_from_fields(uint32_t mode_field, uint32_t register_field);

// Decodes an arbitrary definition table into m68k_opcode_table (allocated on first use). When
// origins is not null, origins[opcode] receives the index of the definition that wrote the
// record. The built-in table goes through m68k_decode_definitions.
void m68k_decode_definition_table(const m68k_instruction_def* defs, uint32_t count, uint16_t* origins);

// Converts one row of the definition table as it is written (16 digits and letters, blanks
// allowed) into its record.
constexpr m68k_instruction_def m68k_define(const char* bits, const char* pattern, uint32_t privilege) {
  m68k_instruction_def def{};
  uint32_t position = 16;
  for (const char* p = bits; *p; ++p) {
    if (*p == ' ') continue;
    --position;
    const char c = *p;
    if (c == '0' || c == '1') {
      def.fixed_mask |= 1u << position;
      if (c == '1') def.fixed_bits |= 1u << position;
      continue;
    }
    uint8_t code = 0;
    switch (c) {
      case 'c': code = kFieldCondition; break;
      case 'b': code = kFieldBranchCond; break;
      case 'f': code = kFieldDirection; break;
      case 'i': code = kFieldImmediate8; break;
      case 'e': code = kFieldDisplacement; break;
      case 'j': code = kFieldQuick; break;
      case 'J': code = kFieldTrap; break;
      case 'k': code = kFieldBreakpoint; break;
      case 'K': code = kFieldFpCondition; break;
      case 's': code = kFieldSrcMode; break;
      case 'S': code = kFieldSrcReg; break;
      case 'd': code = kFieldDstMode; break;
      case 'D': code = kFieldDstReg; break;
      case 'r': code = kFieldRegR; break;
      case 'R': code = kFieldRegRR; break;
      case 'z': code = kFieldSize; break;
      default: throw "unknown field letter";  // a compile-time error in a constant expression
    }
    def.field_codes[def.variable_count++] = code;
  }
  if (position != 0) throw "an opcode has 16 bits";
  def.pattern_text = pattern;
  def.privilege_class = privilege;
  return def;
}
