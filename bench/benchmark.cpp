// The processor benchmark: the shared integer workload natively on the host and on each build's
// processor through its real execution loop, with the median of several repetitions. Each
// repetition times the native workload right before the emulated one, so that the ratio compares
// runs made in the same state of the machine.
//
//   kelb_benchmark [repetitions]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned kExpectedChecksum = 0x0cbfda50;

struct Build {
  const char* name;
  const char* bench;
  const char* program;
  const char* symbols;
};

const Build kBuilds[] = {
    {"kelb881", KELB881_BENCH, WORKLOAD_68020_BIN, WORKLOAD_68020_SYM},
    {"kelb020", KELB020_BENCH, WORKLOAD_68020_BIN, WORKLOAD_68020_SYM},
    {"kelb000", KELB000_BENCH, WORKLOAD_68000_BIN, WORKLOAD_68000_SYM},
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct EmulatedResult {
  bool ok = false;
  unsigned long instructions = 0;
  double seconds = 0;
  double native_seconds = 0;
  double ratio = 0;
  unsigned checksum = 0;
  long peak_kb = 0;
};

EmulatedResult RunBuild(const Build& build, int repetitions) {
  EmulatedResult result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const std::string count = std::to_string(repetitions);
    execl(build.bench, build.bench, build.program, build.symbols, count.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  FILE* output = fdopen(pipe_fds[0], "r");
  std::vector<double> times, native_times, ratios;
  unsigned long instructions = 0;
  unsigned checksum = 0;
  double seconds = 0, native = 0;
  while (std::fscanf(output, "%lu %lf %x %lf", &instructions, &seconds, &checksum, &native) == 4) {
    times.push_back(seconds);
    native_times.push_back(native);
    ratios.push_back(seconds / native);
    result.instructions = instructions;
    result.checksum = checksum;
  }
  std::fclose(output);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !times.empty();
  result.seconds = times.empty() ? 0 : Median(times);
  result.native_seconds = native_times.empty() ? 0 : Median(native_times);
  result.ratio = ratios.empty() ? 0 : Median(ratios);
  result.peak_kb = usage.ru_maxrss;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("workload: ROUNDS=400, median of %d runs\n\n", repetitions);
  std::printf("%-8s %12s %9s %8s %10s %-9s %9s %8s %9s\n", "build", "instructions", "seconds", "MIPS",
              "checksum", "expected", "native s", "x native", "peak MB");
  bool all_ok = true;
  for (const Build& build : kBuilds) {
    const EmulatedResult r = RunBuild(build, repetitions);
    if (!r.ok) {
      std::printf("%-8s failed to run\n", build.name);
      all_ok = false;
      continue;
    }
    const bool expected = r.checksum == kExpectedChecksum;
    all_ok = all_ok && expected;
    std::printf("%-8s %12lu %9.4f %8.1f   %08x %-9s %9.4f %8.1f %9.1f\n", build.name, r.instructions,
                r.seconds, r.instructions / r.seconds / 1e6, r.checksum, expected ? "yes" : "NO", r.native_seconds,
                r.ratio, r.peak_kb / 1024.0);
  }
  return all_ok ? 0 : 1;
}
