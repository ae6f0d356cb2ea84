// The sixteen conditions of the 68000 family as data, in the form of the processor manual's
// table of conditional tests: each condition's name and its test as a sum of products of the
// flags, with "!" for a complemented flag, "." for and, "+" for or, "1" for always and "0" for
// never. The tests evaluate it themselves, apart from the processor's own condition code.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu_bench.h"

struct ConditionTest {
  const char* name;  // as the disassembler prints it
  const char* test;
};

inline constexpr ConditionTest kConditionTests[16] = {
    {"T ", "1"},
    {"F ", "0"},
    {"HI", "!C.!Z"},
    {"LS", "C + Z"},
    {"CC", "!C"},
    {"CS", "C"},
    {"NE", "!Z"},
    {"EQ", "Z"},
    {"VC", "!V"},
    {"VS", "V"},
    {"PL", "!N"},
    {"MI", "N"},
    {"GE", "N.V + !N.!V"},
    {"LT", "N.!V + !N.V"},
    {"GT", "N.V.!Z + !N.!V.!Z"},
    {"LE", "Z + N.!V + !N.V"},
};

// One flag of the test's text, or 1 and 0, on the CCR value (X N Z V C).
inline bool FlagTerm(char letter, uint32_t ccr) {
  switch (letter) {
    case '1': return true;
    case 'N': return ccr & kN;
    case 'Z': return ccr & kZ;
    case 'V': return ccr & kV;
    case 'C': return ccr & kC;
    default: return false;  // '0'
  }
}

// Whether condition cc holds on the CCR value, by its test in the table.
inline bool ConditionHolds(int cc, uint32_t ccr) {
  bool sum = false, product = true, complement = false;
  for (char c : std::string_view(kConditionTests[cc].test)) {
    if (c == ' ' || c == '.') continue;
    if (c == '!') {
      complement = true;
    } else if (c == '+') {
      sum = sum || product;
      product = true;
    } else {
      product = product && (FlagTerm(c, ccr) != complement);
      complement = false;
    }
  }
  return sum || product;
}
