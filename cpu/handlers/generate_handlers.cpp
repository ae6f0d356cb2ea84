// Writes the opcode handlers of this build: one function per model opcode of the decoded
// definition table, grouped into one file per top opcode nibble, and the handler list.
//
//   generate_handlers <output directory>
//
// Every one of the sixteen nibble files is written, also for a nibble without handlers (nibble
// A, whose opcodes all take the illegal-instruction path, and nibble F in the builds without the
// floating-point unit), so the build compiles the same files for every definition table. Every
// handler instantiates its family's template with the model's form, so the definition table stays
// the one source of truth for which handlers exist and what each one fixes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/decoder.h"
#include "cpu/mnemonics.h"

namespace {

// The enumerators of the modes and kinds, indexed by mode and by kind.
const char* const kModeNames[] = {
#define M68K_MODE_NAME(name, pattern) "kMode" #name,
    M68K_ADDRESSING_MODES(M68K_MODE_NAME)
#undef M68K_MODE_NAME
};
const char* const kKindNames[] = {
#define M68K_KIND_NAME(name, letter, field, width) "kKind" #name,
    M68K_OPERAND_KINDS(M68K_KIND_NAME)
#undef M68K_KIND_NAME
};

struct Model {
  uint32_t opcode;
  uint32_t sharers;
  uint32_t definition;
};

// The form as a literal of its type. Every field is bound by name, so a field added to the form
// does not compile here until it is printed too.
std::string FormLiteral(const M68kForm& form) {
  const auto& [mnemonic, size, condition, privilege, src_mode, src_kind, src_pos, dst_mode, dst_pos, has_src,
               has_dst] = form;
  char text[512];
  std::snprintf(text, sizeof text,
                "M68kForm{.mnemonic = MN_%s, .size = %u, .condition = %u, .privilege = %u, .src_mode = %s, "
                ".src_kind = %s, .src_pos = %u, .dst_mode = %s, .dst_pos = %u, .has_src = %s, .has_dst = %s}",
                m68k_mnemonic_text(mnemonic), size, condition, privilege, kModeNames[src_mode], kKindNames[src_kind],
                src_pos, kModeNames[dst_mode], dst_pos, has_src ? "true" : "false", has_dst ? "true" : "false");
  return text;
}

std::string NibbleFileName(uint32_t nibble) {
  char name[32];
  std::snprintf(name, sizeof name, "handlers_%X.cpp", nibble);
  return name;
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

// Every model opcode of the built-in table, in ascending order, with the number of opcodes that
// use its handler and the definition that decoded it.
std::vector<Model> DecodeModels() {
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
  return models;
}

bool WriteHandlers(const std::string& out, const std::vector<Model>& models) {
  std::string declarations = std::string(kHeader) + "#pragma once\n\n#include <cstdint>\n\n";
  std::string list = std::string(kHeader) +
                     "#include \"cpu/handlers/handler_list.h\"\n#include \"handlers.h\"\n\n"
                     "const m68k_handler_entry m68k_handler_list[] = {\n";
  std::string nibble_files[16];
  for (const Model& model : models) {
    char name[32];
    std::snprintf(name, sizeof name, "m68k_op_%04x", model.opcode);
    char comment[256];
    std::snprintf(comment, sizeof comment, "// %04x  %s  (%u opcode%s)\n", model.opcode,
                  m68k_instruction_defs[model.definition].pattern_text, model.sharers,
                  model.sharers == 1 ? "" : "s");
    std::string& file = nibble_files[model.opcode >> 12];
    file += comment;
    file += "void " + std::string(name) + "(uint32_t opcode) {\n  m68k_run_form<" +
            FormLiteral(m68k_form_of(m68k_opcode_table[model.opcode])) + ">(opcode);\n}\n\n";
    declarations += "void " + std::string(name) + "(uint32_t opcode);\n";
    char entry[64];
    std::snprintf(entry, sizeof entry, "    {%s, 0, 0x%04x},\n", name, model.opcode);
    list += entry;
  }
  list += "    {nullptr, 0, 0},\n};\n\nconst uint32_t m68k_handler_list_length = " +
          std::to_string(models.size()) + ";\n";

  bool ok = WriteFile(out + "/handlers.h", declarations) && WriteFile(out + "/handler_list.cpp", list);
  for (uint32_t nibble = 0; nibble < 16; ++nibble) {
    const std::string& handlers = nibble_files[nibble];
    ok = ok && WriteFile(out + "/" + NibbleFileName(nibble),
                         std::string(kHeader) +
                             (handlers.empty() ? "// No opcode of this nibble has a handler in this build.\n"
                                               : "#include \"cpu/handlers/families.h\"\n#include \"handlers.h\"\n\n" +
                                                     handlers));
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_handlers <output directory>\n");
    return 2;
  }
  return WriteHandlers(argv[1], DecodeModels()) ? 0 : 1;
}
