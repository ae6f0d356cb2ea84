// The processor benchmark: the project's integer workload (bench/workload.c) natively on the
// host and on each build's processor through its real execution loop, with the median of several
// repetitions. Each repetition times the native workload right before the emulated one, so that
// the ratio compares runs made in the same state of the machine. A further workload, when the
// build names one (KELB_EXTRA_WORKLOAD), runs after it in the same way.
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

struct Build {
  const char* name;
  const char* bench;
  const char* program;
  const char* symbols;
};

struct Workload {
  const char* title;
  unsigned expected_checksum;  // what a correct processor computes at WORKLOAD_ROUNDS
  const char* expected_from;   // where that figure comes from, for the line of a mismatch
  // The project's workload computes the same checksum natively; another may not (one that
  // sums the bytes of wider values sees the host's byte order).
  bool native_agrees;
  Build builds[3];
};

const Workload kWorkloads[] = {
    {"bench/workload.c",
     0xe63f0992,
     "a correct processor computes",
     true,
     {{"kelb881", WORKLOAD_KELB881_BENCH, WORKLOAD_BIN_68020, WORKLOAD_SYM_68020},
      {"kelb020", WORKLOAD_KELB020_BENCH, WORKLOAD_BIN_68020, WORKLOAD_SYM_68020},
      {"kelb000", WORKLOAD_KELB000_BENCH, WORKLOAD_BIN_68000, WORKLOAD_SYM_68000}}},
#ifdef EXTRA_WORKLOAD_SOURCE
    {EXTRA_WORKLOAD_SOURCE,
     EXTRA_WORKLOAD_CHECKSUM,
     "the build's setting KELB_EXTRA_WORKLOAD_CHECKSUM expects",
     false,
     {{"kelb881", EXTRA_WORKLOAD_KELB881_BENCH, EXTRA_WORKLOAD_BIN_68020, EXTRA_WORKLOAD_SYM_68020},
      {"kelb020", EXTRA_WORKLOAD_KELB020_BENCH, EXTRA_WORKLOAD_BIN_68020, EXTRA_WORKLOAD_SYM_68020},
      {"kelb000", EXTRA_WORKLOAD_KELB000_BENCH, EXTRA_WORKLOAD_BIN_68000, EXTRA_WORKLOAD_SYM_68000}}},
#endif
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
  unsigned native_checksum = 0;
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
  unsigned checksum = 0, native_checksum = 0;
  double seconds = 0, native = 0;
  while (std::fscanf(output, "%lu %lf %x %lf %x", &instructions, &seconds, &checksum, &native,
                     &native_checksum) == 5) {
    times.push_back(seconds);
    native_times.push_back(native);
    ratios.push_back(seconds / native);
    result.instructions = instructions;
    result.checksum = checksum;
    result.native_checksum = native_checksum;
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

// Prints one table; answers whether every build ran and computed the expected checksum.
bool RunWorkload(const Workload& workload, int repetitions) {
  std::printf("workload: %s, ROUNDS=%d, median of %d runs\n\n", workload.title, WORKLOAD_ROUNDS, repetitions);
  std::printf("%-8s %12s %9s %8s %10s %-9s %9s %8s %9s\n", "build", "instructions", "seconds", "MIPS",
              "checksum", "expected", "native s", "x native", "peak MB");
  bool all_ok = true;
  for (const Build& build : workload.builds) {
    const EmulatedResult r = RunBuild(build, repetitions);
    if (!r.ok) {
      std::printf("%-8s failed to run\n", build.name);
      all_ok = false;
      continue;
    }
    const bool native_ok = !workload.native_agrees || r.native_checksum == r.checksum;
    const bool expected = r.checksum == workload.expected_checksum && native_ok;
    all_ok = all_ok && expected;
    std::printf("%-8s %12lu %9.4f %8.1f   %08x %-9s %9.4f %8.1f %9.1f\n", build.name, r.instructions,
                r.seconds, r.instructions / r.seconds / 1e6, r.checksum, expected ? "yes" : "NO", r.native_seconds,
                r.ratio, r.peak_kb / 1024.0);
    if (r.checksum != workload.expected_checksum)
      std::printf("         %s %08x\n", workload.expected_from, workload.expected_checksum);
    if (!native_ok) std::printf("         the native copy computed %08x\n", r.native_checksum);
  }
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  bool all_ok = true;
  for (const Workload& workload : kWorkloads) {
    if (&workload != kWorkloads) std::printf("\n");
    all_ok = RunWorkload(workload, repetitions) && all_ok;
  }
  return all_ok ? 0 : 1;
}
