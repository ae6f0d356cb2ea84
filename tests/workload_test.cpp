// A real compiled program end to end: the project's integer workload (bench/workload.c: array
// loops, strings, block moves, sorting, calls, bits, multiply and divide), compiled for the guest
// by the cross compiler, runs through the execution loop and leaves the checksum that the same
// source computes natively, kernel by kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "bench/workload.h"
#include "cpu_bench.h"
#include "memory/memory.h"
#include "shell/monitor.h"

namespace {

constexpr uint32_t kChecksumOf40Rounds = 0xaa59864a;

const char* const kKernelNames[WORKLOAD_KERNELS] = {
    "array loops", "strings", "block moves", "sorting", "calls", "bits", "multiply and divide",
};

// The native copy of the workload, built at the same 40 rounds.
struct NativeRun {
  uint32_t checksum;
  std::array<uint32_t, WORKLOAD_KERNELS> parts;
};

const NativeRun& Native() {
  static const NativeRun run = [] {
    NativeRun native;
    native.checksum = run_workload();
    std::copy(workload_parts, workload_parts + WORKLOAD_KERNELS, native.parts.begin());
    return native;
  }();
  return run;
}

// The execution loop runs until a break request; once the guest has stopped, the break comes as
// from a hot key, where the STOP wait would let the host idle. A workload that never stops runs
// into the test's time limit.
void RunUntilTheGuestStops() {
  static bool stopped;
  stopped = false;
  const auto saved_idle = m68k_hooks.idle;
  m68k_hooks.idle = [] {
    stopped = true;
    m68k_set_special_flags(m68k_sf_leave);
  };
  DebuggerFlag = 1;
  m68k_run();
  DebuggerFlag = 0;
  m68k_hooks.idle = saved_idle;
  EXPECT_TRUE(stopped) << "the run ended before the workload stopped";
}

// The 68010-class build runs the program compiled for the 68000.
const GuestProgram& Workload() {
  return GuestProgram::Get(KELB_CPU_68020 ? "workload_68020" : "workload_68000");
}

// Where the guest goes wrong, the kernel whose part differs tells what kind of code did.
void ExpectTheNativeChecksums(const CpuBench& bench, const GuestProgram& program) {
  const uint32_t parts = program.Address("workload_parts");
  for (int k = 0; k < WORKLOAD_KERNELS; ++k)
    EXPECT_EQ(bench.Read32(parts + 4 * k), Native().parts[k]) << "kernel: " << kKernelNames[k];
  EXPECT_EQ(bench.Read32(program.Address("result")), Native().checksum);
}

// The source keeps clear of byte order, type sizes and what a compiler may choose, so the host
// computes what a correct processor does; every run starts from the same state.
TEST(WorkloadTest, NativeCopyComputesThePinnedChecksumOnEveryRun) {
  EXPECT_EQ(Native().checksum, kChecksumOf40Rounds);
  EXPECT_EQ(run_workload(), kChecksumOf40Rounds);
}

TEST(WorkloadTest, CompiledProgramComputesTheExpectedChecksum) {
  const GuestProgram& program = Workload();
  CpuBench bench;
  bench.Load(program);
  bench.SetPC(program.Address("_start"));
  RunUntilTheGuestStops();
  EXPECT_EQ(bench.Read32(program.Address("result")), kChecksumOf40Rounds);
  ExpectTheNativeChecksums(bench, program);
  EXPECT_EQ(m68k_cpu.stopped, 0);  // the break ended the STOP
  EXPECT_EQ(bench.A(7), 0x00F00000u);  // back at the top of the stack the program set up
}

// Every data access of the program leaves the handlers through the call to another bank, with
// the handler's values live around it: a register that the call does not keep shows in the sum.
TEST(WorkloadTest, CompiledProgramComputesTheExpectedChecksumThroughBankCalls) {
  const GuestProgram& program = Workload();
  CpuBench bench;
  bench.Load(program);
  MapBanks(NormalMap, &kCountingRamBank, 0, 256);
  g_counted_bank_calls = 0;
  bench.SetPC(program.Address("_start"));
  RunUntilTheGuestStops();
  EXPECT_EQ(bench.Read32(program.Address("result")), kChecksumOf40Rounds);
  ExpectTheNativeChecksums(bench, program);
  EXPECT_GT(g_counted_bank_calls, 1000000u);
}

}  // namespace
