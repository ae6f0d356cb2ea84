// Runs a guest program on this build's processor through the real execution loop and reports,
// for each repetition, the instructions executed, the seconds taken, the checksum, and the
// seconds the same workload takes natively and the checksum it computes there, measured right
// before it so that both see the machine in the same state:
//
//   <build>_<workload>_bench <program.bin> <program.sym> <repetitions>
//
// The program is loaded at 0x1000 into 4 MB of flat guest RAM (mirrored over the whole address
// space), starts at its _start symbol in supervisor mode and ends on a STOP; its checksum is the
// long word at its `result` symbol. The time base and the VIA run as in the program, calibrated
// to a tick every kInstructionsPerTick instructions.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu/instruction_clock.h"
#include "cpu/m68k.h"
#include "host/host.h"
#include "machine/time_base.h"
#include "machine/via.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "shell/lifecycle.h"

extern "C" unsigned int run_workload(void);

namespace {

constexpr uint32_t kGuestRam = 4u << 20;
constexpr uint32_t kOrigin = 0x1000;
// About what this host runs in a tick's time (109.85 ms).
constexpr uint64_t kInstructionsPerTick = 25'000'000;
constexpr int kCalibrationHostTicks = 27;

std::map<std::string, uint32_t> ReadSymbols(const char* path) {
  std::map<std::string, uint32_t> symbols;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string value, type, name;
    if (fields >> value >> type >> name) symbols[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
  }
  return symbols;
}

void MapFlatRam() {
  RamSize = kGuestRam;
  RamBase = static_cast<uint8_t*>(std::calloc(1, kGuestRam));
  if (!RamBase) {
    std::fputs("processor_bench: no memory for guest RAM\n", stderr);
    std::exit(2);
  }
  BuildMemoryMaps();
  MapBanks(NormalMap, &RamBank, 0, 256);
  SetOverlay(0);
}

// A calibration fed by hand: three groups of nine host ticks over as many ticks' worth of
// instructions, then the instruction that ends it.
void CalibrateTimeBase() {
  ViaInit();
  TimeBaseInit();
  for (uint64_t left = kCalibrationHostTicks * kInstructionsPerTick; left > 0;)
    left -= m68k_count_unexecuted_instructions(left);
  for (int tick = 0; tick < kCalibrationHostTicks; ++tick) HostTimerTick();
  InstructionTick();
}

// The final STOP waits only for the watcher: counting guest time there would add to the
// instructions reported.
uint64_t NoStoppedTime(int) { return 0; }

void PrepareRun(const std::vector<uint8_t>& program, uint32_t start) {
  std::memset(RamBase, 0, kGuestRam);
  std::memcpy(RamBase + kOrigin, program.data(), program.size());
  m68k_cpu.s = 1;
  m68k_cpu.m = 0;
  m68k_cpu.interrupt_mask = 7;
  m68k_cpu.da_regs[15] = kGuestRam - 16;
  m68k_cpu.special_flags.store(0);
  m68k_set_program_counter(start);
}

// The execution loop runs until a break request; a watcher ends the run once the guest has
// stopped, as a hot key would.
double NativeRun(unsigned& checksum) {
  const auto begin = std::chrono::steady_clock::now();
  checksum = run_workload();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double TimedRun() {
  std::atomic<bool> done{false};
  std::thread watcher([&done] {
    while (!(m68k_special_flags() & m68k_sf_stopped)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m68k_set_special_flags(m68k_sf_leave);
    done = true;
  });
  const auto begin = std::chrono::steady_clock::now();
  m68k_run();
  const auto end = std::chrono::steady_clock::now();
  watcher.join();
  return std::chrono::duration<double>(end - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: processor_bench <program.bin> <program.sym> <repetitions>\n", stderr);
    return 2;
  }
  std::ifstream binary(argv[1], std::ios::binary);
  const std::vector<uint8_t> program((std::istreambuf_iterator<char>(binary)), std::istreambuf_iterator<char>());
  std::map<std::string, uint32_t> symbols = ReadSymbols(argv[2]);
  if (program.empty() || !symbols.count("_start") || !symbols.count("result") ||
      program.size() > kGuestRam - kOrigin) {
    std::fputs("processor_bench: cannot load the guest program\n", stderr);
    return 2;
  }
  const int repetitions = std::atoi(argv[3]);
  InstallLayerHooks();
  MapFlatRam();
  m68k_build_handler_table();
  CalibrateTimeBase();
  if (TimeBaseCalibrated != 1 || InstructionsPerTick != kInstructionsPerTick) {
    std::fputs("processor_bench: the time base did not calibrate\n", stderr);
    return 2;
  }
  m68k_hooks.stopped_time = NoStoppedTime;
  DebuggerFlag = 1;
  for (int run = 0; run < repetitions; ++run) {
    unsigned native_checksum = 0;
    const double native = NativeRun(native_checksum);
    PrepareRun(program, symbols["_start"]);
    const uint64_t counted_before = m68k_instructions_counted();
    const double seconds = TimedRun();
    const uint32_t instructions = static_cast<uint32_t>(m68k_instructions_counted() - counted_before);
    std::printf("%u %.6f %08x %.6f %08x\n", instructions, seconds, ReadLong(symbols["result"]), native,
                native_checksum);
    std::fflush(stdout);
  }
  return 0;
}
