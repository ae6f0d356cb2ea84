// Floating-point C compiled for the 68881 runs on kelb881 and leaves, word for word, the results
// that the same source compiled for the host computes: the arithmetic of doubles and floats,
// square roots, comparisons with NaNs and infinities, and the conversions between int, unsigned,
// float and double.
#include <gtest/gtest.h>

#if KELB_FPU_68881

#include <cstdint>
#include <vector>

#include "cpu_bench.h"
#include "memory/memory.h"

extern "C" {
extern uint32_t float_program_results[];
uint32_t float_program_run(void);
}

namespace {

void RunAndCompare(bool through_bank_calls) {
  const uint32_t host_count = float_program_run();
  const GuestProgram& program = GuestProgram::Get("float_program");
  CpuBench bench;
  bench.Load(program);
  if (through_bank_calls) MapBanks(NormalMap, &kCountingRamBank, 0, 256);
  g_counted_bank_calls = 0;
  bench.RunFrom(program.Address("_start"), 20000000);
  if (through_bank_calls) {
    EXPECT_GT(g_counted_bank_calls, 100000u);
  }
  ASSERT_EQ(bench.TakenVector(), -1) << "the guest took an exception";
  const uint32_t results = program.Address("float_program_results");
  const uint32_t guest_count = bench.Read32(program.Address("float_program_count"));
  ASSERT_EQ(guest_count, host_count);
  ASSERT_GT(host_count, 10000u);
  int mismatches = 0;
  for (uint32_t i = 0; i < host_count && mismatches < 20; ++i) {
    const uint32_t guest = bench.Read32(results + 4 * i);
    if (guest == float_program_results[i]) continue;
    ++mismatches;
    ADD_FAILURE() << "word " << i << ": guest " << std::hex << guest << ", host " << float_program_results[i];
  }
}

TEST(FpuProgramTest, GuestAndHostAgreeBitForBit) { RunAndCompare(false); }

// The values that the floating-point unit keeps in host registers survive the calls into banks.
TEST(FpuProgramTest, GuestAndHostAgreeThroughBankCalls) { RunAndCompare(true); }

}  // namespace

#endif  // KELB_FPU_68881
