// Writes the opcode handlers of this build: one function per model opcode of the decoded
// definition table, grouped into one file per top opcode nibble, and the handler list.
//
//   generate_handlers <output directory>
//
// Every handler instantiates its family's template with the model's decoded form, so the
// definition table stays the one source of truth for which handlers exist.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/decoder.h"
#include "cpu/mnemonics.h"

namespace {

const char* const kModeNames[] = {"kModeDreg", "kModeAreg",  "kModeAind",  "kModeAipi", "kModeApdi",
                                  "kModeAd16", "kModeAd8r",  "kModeAbsw",  "kModeAbsl", "kModePC16",
                                  "kModePC8r", "kModeImmd",  "kModeExt8",  "kModeExt16", "kModeExt32",
                                  "kModeField", "kModeNone", "kModeInvalid"};
const char* const kKindNames[] = {"kKindRegister", "kKindImmediate8", "kKindTrap",
                                  "kKindQuick",    "kKindBreakpoint", "kKindFpCondition"};

struct Model {
  uint32_t opcode;
  uint32_t sharers;
  uint32_t definition;
};

std::string FormLiteral(const m68k_opcode_info& info) {
  char text[512];
  std::snprintf(text, sizeof text,
                "M68kForm{.mnemonic = MN_%s, .size = %u, .condition = %u, .src_mode = %s, .src_kind = %s, "
                ".src_pos = %u, .dst_mode = %s, .dst_pos = %u, .has_src = %s, .has_dst = %s}",
                m68k_mnemonic_text(info.mnemonic_id), info.operand_size, info.condition_code,
                kModeNames[info.source_mode], kKindNames[info.source_kind], info.source_reg_pos,
                kModeNames[info.dest_mode], info.dest_reg_pos, info.has_source ? "true" : "false",
                info.has_dest ? "true" : "false");
  return text;
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "generate_handlers: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

const char* const kHeader = "// Generated from the instruction definitions of this build; do not edit.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_handlers <output directory>\n");
    return 2;
  }
  const std::string out = argv[1];
  static uint16_t origins[65536];
  m68k_decode_definition_table(m68k_instruction_defs, m68k_instruction_def_count, origins);
  m68k_share_handlers();

  static uint32_t sharers[65536];
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with != -1) ++sharers[info.share_with];
  }
  std::vector<Model> models;
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    const m68k_opcode_info& info = m68k_opcode_table[opcode];
    if (info.mnemonic_id != 0 && info.share_with == -1) models.push_back({opcode, sharers[opcode] + 1, origins[opcode]});
  }

  std::string declarations = std::string(kHeader) + "#pragma once\n\n#include <cstdint>\n\n";
  std::string list = std::string(kHeader) +
                     "#include \"cpu/handlers/handler_list.h\"\n#include \"handlers.h\"\n\n"
                     "const m68k_handler_entry m68k_handler_list[] = {\n";
  std::string nibble_files[16];
  for (const Model& model : models) {
    const m68k_opcode_info& info = m68k_opcode_table[model.opcode];
    char name[32];
    std::snprintf(name, sizeof name, "m68k_op_%04x", model.opcode);
    char comment[256];
    std::snprintf(comment, sizeof comment, "// %04x  %s  (%u opcode%s)\n", model.opcode,
                  m68k_instruction_defs[model.definition].pattern_text, model.sharers,
                  model.sharers == 1 ? "" : "s");
    std::string& file = nibble_files[model.opcode >> 12];
    file += comment;
    file += "void " + std::string(name) + "(uint32_t opcode) {\n  M68kFamily<MN_" +
            m68k_mnemonic_text(info.mnemonic_id) + ">::run<" + FormLiteral(info) + ">(opcode);\n}\n\n";
    declarations += "void " + std::string(name) + "(uint32_t opcode);\n";
    char entry[64];
    std::snprintf(entry, sizeof entry, "    {%s, 0, 0x%04x},\n", name, model.opcode);
    list += entry;
  }
  list += "    {nullptr, 0, 0},\n};\n\nconst uint32_t m68k_handler_list_length = " +
          std::to_string(models.size()) + ";\n";

  bool ok = WriteFile(out + "/handlers.h", declarations) && WriteFile(out + "/handler_list.cpp", list);
  for (int nibble = 0; nibble < 16; ++nibble) {
    if (nibble_files[nibble].empty()) continue;
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "/handlers_%X.cpp", nibble);
    ok = ok && WriteFile(out + file_name, std::string(kHeader) +
                                              "#include \"cpu/handlers/families.h\"\n#include \"handlers.h\"\n\n" +
                                              nibble_files[nibble]);
  }
  return ok ? 0 : 1;
}
