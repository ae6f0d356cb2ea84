// Helpers for tests that compare the data accesses of one instruction with the recording bank.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cpu_bench.h"

inline void PrintTo(const MemoryAccess& access, std::ostream* os) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d @%08X = %X", access.write ? "W" : "R", access.size, access.address,
                access.value);
  *os << text;
}

inline MemoryAccess Rd(uint32_t address, int size, uint32_t value) { return {address, size, false, value}; }
inline MemoryAccess Wr(uint32_t address, int size, uint32_t value) { return {address, size, true, value}; }

// Logs every data access of the whole address space from now on; instruction words are fetched
// through the fetch pointer and never show up.
inline void RecordEverything(CpuBench& bench) {
  bench.RecordPages(0, 256);
  bench.Accesses().clear();
}

// Executes the single instruction at the label and checks that it has consumed exactly its own
// words: the next instruction of every snippet is its STOP.
inline void StepOver(CpuBench& bench, const std::string& label) {
  bench.SetPC(bench.program()->Address(label));
  bench.Step();
  EXPECT_EQ(bench.Read16(bench.PC()), 0x4E72u) << label << ": the PC does not stand on the STOP";
}
