// The monitor driven through standard input, in-process over the processor test bench: each
// session starts as after a stop into the monitor and reads its script to the end or to "q".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cpu/m68k.h"
#include "cpu_bench.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/time_base.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "process_runner.h"
#include "shell/config.h"
#include "shell/monitor.h"
#include "shell/monitor_command.h"

namespace {

constexpr uint16_t kBranchToSelf = 0x60FE;  // bra.s *

const char kHelp[] =
    "          HELP for Kelb Debugger\n"
    "         -----------------------\n\n"
    "  g: <address>          Start execution at the current address or <address>.\n"
    "  r:                    Dump state of the CPU                               \n"
    "  m <address> <lines>:  Memory dump starting at <address>                   \n"
    "  d <address> <lines>:  Disassembly starting at <address>                   \n"
    "  h,?:                  Show this help page                                 \n"
    "  R:                    Restart the Macintosh Plus.                         \n"
    "  I:                    Interrupt the Macintosh Plus.                       \n"
    "  c:                    Dump the RAM contents into ~Kelb.RAM~.              \n"
    "  D:                    Dump the screen into ~KELB.SCR~.                    \n"
    "  q:                    Quit the emulator.                                \n\n";

// The output split at the prompts: [0] is what the stop showed before the first prompt, [k] what
// the k-th command line printed. Neither the memory dump, the register dump nor the listing
// prints a '>'.
std::vector<std::string> Segments(const std::string& out) {
  std::vector<std::string> segments(1);
  for (char c : out) {
    if (c == '>') segments.emplace_back();
    else segments.back() += c;
  }
  return segments;
}

// One dump line as the monitor prints it, from the bench's memory.
std::string DumpLine(CpuBench& bench, uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x ", address);
  std::string line = text;
  for (uint32_t i = 0; i < 16; ++i) {
    std::snprintf(text, sizeof text, "%04x ", bench.Read16(address + 2 * i));
    line += text;
  }
  return line + "\n";
}

std::string DumpLines(CpuBench& bench, uint32_t address, uint32_t lines) {
  std::string text;
  for (uint32_t i = 0; i < lines; ++i) text += DumpLine(bench, address + 32 * i);
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Runs the action at the first point of each run where the processor performs recorded host
// work, which comes right after the monitor has started it: the stand-in for a key pressed while
// the guest runs. An action that stops the run ends that run's first point; one that does not
// is called again at the next point.
class WhenTheGuestRuns {
 public:
  explicit WhenTheGuestRuns(std::function<void()> action) {
    action_ = std::move(action);
    saved_work_ = m68k_hooks.run_host_work;
    m68k_hooks.run_host_work = AtHostWork;
  }
  ~WhenTheGuestRuns() {
    m68k_hooks.run_host_work = saved_work_;
    action_ = nullptr;
  }

 private:
  static void AtHostWork() {
    saved_work_();
    if (m68k_quit_request.load() == 0) action_();
  }
  static inline std::function<void()> action_;
  static inline void (*saved_work_)() = nullptr;
};

// What a hot key that stops the processor does: the run returns into the monitor.
void StopIntoTheMonitor() {
  DebuggerFlag = 1;
  m68k_quit_request = 1;
  m68k_set_special_flags(m68k_sf_leave);
}

// The monitor hot key while the guest runs: each run that the monitor starts is stopped into
// the monitor, one run per entry, each entry the drive number that the insert-disk key would
// leave in DriveToMount (0 for the monitor key itself).
class HotKeys {
 public:
  explicit HotKeys(std::vector<uint32_t> drives) : drives_(std::move(drives)), keys_([this] { Press(); }) {}

 private:
  void Press() {
    if (next_ == drives_.size()) return;
    DriveToMount = drives_[next_++];
    StopIntoTheMonitor();
  }
  std::vector<uint32_t> drives_;
  size_t next_ = 0;
  WhenTheGuestRuns keys_;
};

class ShellMonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    DebuggerFlag = 1;
    DriveToMount = 0;
    AutoGo = 0;
    m68k_quit_request = 1;
    bench_.LoadCode(0x1000, {kBranchToSelf});
    bench_.SetPC(0x1000);
  }

  void TearDown() override {
    StopIntervalTimer();  // "R" starts a calibration's interval timer
    std::signal(SIGINT, SIG_DFL);
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    std::filesystem::current_path(old_cwd_);
    RamSize = CpuBench::kRamSize;
  }

  // Runs the monitor with the script on standard input and returns what it printed.
  std::string Session(const std::string& script) {
    dir_.Write("script.txt", script);
    EXPECT_NE(std::freopen(dir_.File("script.txt").c_str(), "r", stdin), nullptr);
    std::fflush(stdout);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    DebuggerLoop();
    const std::string out = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    return out;
  }

  std::vector<std::string> SessionSegments(const std::string& script) { return Segments(Session(script)); }

  TempDir dir_;
  CpuBench bench_;
  std::filesystem::path old_cwd_;
  std::string err_;
};

TEST_F(ShellMonitorTest, AStopShowsTheStateAndPrompts) {
  const std::vector<std::string> segments = SessionSegments("q\n");
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_TRUE(segments[0].starts_with("debugging...\n")) << segments[0];
  EXPECT_EQ(segments[1], "");
  EXPECT_EQ(err_, "");
  // The break handler ran: out of graphics mode, a running dump stopped, a break requested.
  EXPECT_EQ(GraphicsModeActive.load(), 0u);
  EXPECT_EQ(DumpAbort.load(), 1u);
  EXPECT_NE(m68k_special_flags() & m68k_sf_leave, 0u);
}

TEST_F(ShellMonitorTest, MemoryDumpWithArgumentsThenContinued) {
  for (uint32_t i = 0; i < 0x100; ++i) bench_.Write16(0x400000 + 2 * i, 0xA000 + i);
  const std::vector<std::string> segments = SessionSegments("m 400000 2\nm\nq\n");
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[1],
            "00400000 a000 a001 a002 a003 a004 a005 a006 a007 a008 a009 a00a a00b a00c a00d a00e a00f \n"
            "00400020 a010 a011 a012 a013 a014 a015 a016 a017 a018 a019 a01a a01b a01c a01d a01e a01f \n");
  EXPECT_EQ(segments[2], DumpLines(bench_, 0x400040, 16));
  EXPECT_EQ(segments[3], "");
}

TEST_F(ShellMonitorTest, MemoryDumpAfterAStopStartsAtZero) {
  const std::vector<std::string> segments = SessionSegments("m\nm\nq\n");
  ASSERT_EQ(segments.size(), 4u);
  // The bench's vectors: vector v points at 0x400 + 4v.
  EXPECT_TRUE(segments[1].starts_with(
      "00000000 0000 0400 0000 0404 0000 0408 0000 040c 0000 0410 0000 0414 0000 0418 0000 041c \n"));
  EXPECT_EQ(segments[1], DumpLines(bench_, 0, 16));
  EXPECT_EQ(segments[2], DumpLines(bench_, 0x200, 16));
}

TEST_F(ShellMonitorTest, MemoryDumpArguments) {
  struct Case {
    const char* line;
    uint32_t first;  // the first address shown
    uint32_t lines;
  };
  const Case cases[] = {
      {"m 40 1", 0x40, 1},
      {"m\t4A\t3", 0x4A, 3},
      {"maBc0 1", 0xABC0, 1},                 // no blank needed after the command
      {"m 0000000000000020 1", 0x20, 1},      // leading zeros are no digits too many
      {"m 40 11", 0x40, 0x11},                // counts are hexadecimal too
      {"m 40 0", 0x40, 0},                    // no line at all
      {"m 40 1 zz", 0x40, 1},                 // text after the numbers a command takes is not looked at
      {"m ffffffe0 2", 0xFFFFFFE0, 2},        // the address wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<std::string> segments = SessionSegments(std::string(c.line) + "\nq\n");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1], DumpLines(bench_, c.first, c.lines));
  }
}

// Stops a run at once when a test's command must not run the guest, so that a fault shows as a
// failure instead of a run without end.
class RunWatch {
 public:
  RunWatch() : watch_([this] {
    ran_ = true;
    StopIntoTheMonitor();
  }) {}
  bool Ran() const { return ran_; }

 private:
  bool ran_ = false;
  WhenTheGuestRuns watch_;
};

TEST_F(ShellMonitorTest, AMalformedNumberIsReportedAndTheCommandDoesNothing) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"g zz", "Kelb: \"zz\" is not a hexadecimal number.\n"},
      {"go", "Kelb: \"o\" is not a hexadecimal number.\n"},
      {"g 0x400000", "Kelb: \"0x400000\" is not a hexadecimal number.\n"},
      {"g 100000000", "Kelb: \"100000000\" does not fit in 32 bits.\n"},
      {"m -1 2", "Kelb: \"-1\" is not a hexadecimal number.\n"},
      {"m 0x10 2", "Kelb: \"0x10\" is not a hexadecimal number.\n"},
      {"m 60,1", "Kelb: \"60,1\" is not a hexadecimal number.\n"},
      {"m 40 1g", "Kelb: \"1g\" is not a hexadecimal number.\n"},
      {"d 1000 -1", "Kelb: \"-1\" is not a hexadecimal number.\n"},
      {"d \x1b[2J", "Kelb: \"?[2J\" is not a hexadecimal number.\n"},
      {"dump", "Kelb: \"ump\" is not a hexadecimal number.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    bool ran;
    std::vector<std::string> segments;
    {
      RunWatch watch;
      // "m" and "d" afterwards show that the defaults did not move either.
      segments = SessionSegments(std::string(c.line) + "\nm 0 0\nd 1000 0\nq\n");
      ran = watch.Ran();
    }
    EXPECT_FALSE(ran);
    ASSERT_EQ(segments.size(), 5u);
    EXPECT_EQ(segments[1], "");
    EXPECT_EQ(err_, c.message);
    EXPECT_EQ(bench_.PC(), 0x1000u);
  }
}

TEST_F(ShellMonitorTest, AMalformedNumberLeavesTheDefaultsInPlace) {
  const std::vector<std::string> plain = SessionSegments("m\nd\nq\n");
  const std::vector<std::string> after_typos = SessionSegments("m 2 zz\nm\nd 40 zz\nd\nq\n");
  ASSERT_EQ(plain.size(), 4u);
  ASSERT_EQ(after_typos.size(), 6u);
  EXPECT_EQ(after_typos[2], plain[1]);
  EXPECT_EQ(after_typos[4], plain[2]);
}

// Memory whose every read counts; the read that reaches the limit raises the break signal, as
// a Ctrl-C on the console would while a long listing or dump runs.
std::atomic<uint32_t> g_reads_before_break;
uint32_t BreakingReadWord(uint32_t) {
  if (g_reads_before_break.fetch_sub(1) == 1) std::raise(SIGINT);
  return 0x4E71;  // nop
}
uint32_t BreakingReadLong(uint32_t address) { return BreakingReadWord(address) << 16 | 0x4E71; }
uint32_t BreakingReadByte(uint32_t address) { return BreakingReadWord(address) & 0xFF; }
void IgnoreWrite(uint32_t, uint32_t) {}
uint8_t* NoHostAddress(uint32_t) { return nullptr; }
int NoRange(uint32_t, uint32_t) { return 0; }
const MemoryBank kBreakingBank = {BreakingReadLong, BreakingReadWord, BreakingReadByte, IgnoreWrite,
                                  IgnoreWrite,      IgnoreWrite,      NoHostAddress,    NoRange};

TEST_F(ShellMonitorTest, TheBreakStopsEveryLongListing) {
  MapBanks(NormalMap, &kBreakingBank, 0x60, 0x10);
  for (const char* line : {"d 600000 10000", "m 600000 10000"}) {
    SCOPED_TRACE(line);
    g_reads_before_break = 200;
    const std::vector<std::string> segments = SessionSegments(std::string(line) + "\nq\n");
    ASSERT_EQ(segments.size(), 3u);
    const size_t lines = Count(segments[1], "\n");
    EXPECT_GT(lines, 5u);
    EXPECT_LT(lines, 200u);
    EXPECT_EQ(segments[2], "");
  }
}

TEST_F(ShellMonitorTest, MemoryDumpContinuesAfterAnEmptyDump) {
  const std::vector<std::string> segments = SessionSegments("m 20 0\nm\nq\n");
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[1], "");
  EXPECT_EQ(segments[2], DumpLines(bench_, 0x20, 16));
}

TEST_F(ShellMonitorTest, MemoryDumpShowsDeviceAreasAsZero) {
  for (uint32_t i = 0; i < 16; ++i) bench_.Write16(0x500000 + 2 * i, 0x1111 * (i + 1));
  MapBanks(NormalMap, &IoBank, 0x50, 1);
  const std::vector<std::string> segments = SessionSegments("m 500000 1\nq\n");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1],
            "00500000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 \n");
}

TEST_F(ShellMonitorTest, HelpText) {
  const std::string out = Session("h\n?\nq\n");
  const std::string after_stop = out.substr(out.find('>'));
  EXPECT_EQ(after_stop, std::string(">") + kHelp + ">" + kHelp + ">");
}

TEST_F(ShellMonitorTest, UnknownCommandsAndBlankLinesDoNothing) {
  const std::string out = Session("x\ne\n\n   \t\nH\nQ\nG\nq\n");
  EXPECT_EQ(out.substr(out.find('>')), ">>>>>>>>");
  EXPECT_EQ(err_, "");
  EXPECT_EQ(bench_.PC(), 0x1000u);
}

TEST_F(ShellMonitorTest, ALongLineIsOneCommandLine) {
  // A command buried in a long line must not run, wherever it falls.
  for (const char* buried : {"q", "c", "R"}) {
    SCOPED_TRACE(buried);
    std::string line = "x" + std::string(78, ' ') + buried + std::string(78, ' ') + buried;
    line += std::string(200 - line.size(), ' ');
    const std::vector<std::string> segments = SessionSegments(line + "\nm 0 1\nq\n");
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[1], "");
    EXPECT_EQ(segments[2], DumpLines(bench_, 0, 1));
    EXPECT_FALSE(dir_.Exists("Kelb.RAM"));
    EXPECT_EQ(bench_.PC(), 0x1000u);
  }
}

TEST_F(ShellMonitorTest, ALineOverTheBoundIsReportedAndIgnored) {
  std::string at_bound = "m 0 1";
  at_bound += std::string(kMaxCommandLine - at_bound.size(), ' ');
  std::string over_bound(kMaxCommandLine + 1, ' ');
  over_bound[0] = 'q';
  const std::vector<std::string> segments = SessionSegments(at_bound + "\n" + over_bound + "\nm 0 1\nq\n");
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[1], DumpLines(bench_, 0, 1));
  EXPECT_EQ(segments[2], "");
  EXPECT_EQ(segments[3], DumpLines(bench_, 0, 1));
  EXPECT_EQ(err_, "Kelb: a line longer than 65536 characters is ignored.\n");
}

// A line far over the bound ends its read once it is too long, and its rest is dropped: a command
// at any point of it, where a read in pieces would start, does not run, and it is reported once.
TEST_F(ShellMonitorTest, ALineFarOverTheBoundIsNotTakenInPieces) {
  std::string line(4 * kMaxCommandLine, ' ');
  for (size_t at : {size_t{0}, kMaxCommandLine, kMaxCommandLine + 1, 2 * kMaxCommandLine + 1,
                    3 * kMaxCommandLine + 1, 4 * kMaxCommandLine - 1})
    line[at] = 'q';
  const std::vector<std::string> segments = SessionSegments(line + "\nm 0 1\nq\n");
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[1], "");
  EXPECT_EQ(segments[2], DumpLines(bench_, 0, 1));
  EXPECT_EQ(err_, "Kelb: a line longer than 65536 characters is ignored.\n");
}

// Input that ends inside a line over the bound ends the monitor; the next input is read afresh.
TEST_F(ShellMonitorTest, InputThatEndsInALineOverTheBoundEndsTheMonitor) {
  const std::vector<std::string> cut = SessionSegments("m 0 1" + std::string(3 * kMaxCommandLine, 'x'));
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[1], "");
  EXPECT_EQ(cut[2], "");
  EXPECT_EQ(err_, "Kelb: a line longer than 65536 characters is ignored.\n");
  const std::vector<std::string> next = SessionSegments("m 0 1\nq\n");
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[1], DumpLines(bench_, 0, 1));
}

TEST_F(ShellMonitorTest, EndOfInputEndsTheMonitorLikeQuit) {
  // The last line needs no line feed; after it the end of input is the end of the session.
  const std::vector<std::string> segments = SessionSegments("m 0 1");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1], DumpLines(bench_, 0, 1));
  EXPECT_EQ(segments[2], "");
}

TEST_F(ShellMonitorTest, EmptyInputEndsTheMonitorAtTheFirstPrompt) {
  const std::vector<std::string> segments = SessionSegments("");
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1], "");
}

TEST_F(ShellMonitorTest, TimingFigures) {
  struct Case {
    uint32_t instructions_per_tick;
    const char* speed;
  };
  const Case cases[] = {
      {6100, "1.006500"},
      {0, "0.000000"},
      {6060606, "999.999990"},
      {30000000, "4950.000000"},  // the product beyond 32 bits
      {43530815, "7182.584475"},
      {0xFFFFFFFF, "708669.603675"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instructions_per_tick);
    InstructionsPerTick = c.instructions_per_tick;
    const std::vector<std::string> segments = SessionSegments("i\nq\n");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1], "Instruction_counter: " + std::to_string(c.instructions_per_tick) +
                               "\nKelb: m68k CPU Speed: " + c.speed + " Mhz.\n");
  }
  InstructionsPerTick = 0;
}

void FillRam(uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) RamBase[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
}

TEST_F(ShellMonitorTest, RamDumpWritesGuestRam) {
  RamSize = 0x100000;
  FillRam(RamSize);
  const std::vector<std::string> segments = SessionSegments("c\nq\n");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1], "");
  const std::string dump = dir_.Read("Kelb.RAM");
  ASSERT_EQ(dump.size(), 1048576u);
  EXPECT_EQ(std::memcmp(dump.data(), RamBase, dump.size()), 0);
}

TEST_F(ShellMonitorTest, RamDumpWritesGuestRamWhileTheOverlayIsOn) {
  RamSize = 0x100000;
  FillRam(RamSize);
  MemoryInit();  // guest address 0 now lies in the ROM image
  ASSERT_EQ(HostAddressOf(0), RomImage);
  Session("c\nq\n");
  const std::string dump = dir_.Read("Kelb.RAM");
  ASSERT_EQ(dump.size(), 1048576u);
  EXPECT_EQ(std::memcmp(dump.data(), RamBase, dump.size()), 0);
}

TEST_F(ShellMonitorTest, ScreenDumpWritesTheMainScreenBuffer) {
  RamSize = 0x100000;
  FillRam(RamSize);
  const std::vector<std::string> segments = SessionSegments("D\nq\n");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1], "");
  const std::string dump = dir_.Read("Kelb.SCR");
  ASSERT_EQ(dump.size(), 21888u);
  EXPECT_EQ(std::memcmp(dump.data(), RamBase + 0x100000 - 0x5900, dump.size()), 0);
}

TEST_F(ShellMonitorTest, DumpFilesAreReplaced) {
  dir_.Write("Kelb.RAM", std::string(3 << 20, 'x'));
  dir_.Write("Kelb.SCR", std::string(30000, 'x'));
  RamSize = 0x100000;
  Session("c\nD\nq\n");
  EXPECT_EQ(dir_.Read("Kelb.RAM").size(), 0x100000u);
  EXPECT_EQ(dir_.Read("Kelb.SCR").size(), 21888u);
}

// What each dump command writes, and where.
struct Dump {
  char command;
  const char* file;
  std::string (*bytes)();
};

std::string RamBytes() { return std::string(reinterpret_cast<const char*>(RamBase), RamSize); }
std::string ScreenBytes() { return std::string(reinterpret_cast<const char*>(RamBase) + RamSize - 0x5900, 21888); }

const Dump kDumps[] = {{'c', "Kelb.RAM", RamBytes}, {'D', "Kelb.SCR", ScreenBytes}};

// What stands under a dump's name: the dump replaces only a regular file that it may write, and
// never one of the program's own files, which it finds through links too.
struct DumpTargetCase {
  const char* name;
  void (*make)(const TempDir& dir, const std::string& file);
  const char* written;  // the file that holds the dump afterwards, null when it is refused
  const char* why;      // why it is refused
};

void Old(const TempDir& dir, const std::string& name, mode_t mode) {
  dir.Write(name, "old contents");
  ASSERT_EQ(chmod(dir.File(name).c_str(), mode), 0);
}

void LinkTo(const TempDir& dir, const std::string& file, const char* target) {
  ASSERT_EQ(symlink(target, dir.File(file).c_str()), 0);
}

const DumpTargetCase kDumpTargetCases[] = {
    {"AFifo", [](const TempDir& d, const std::string& f) { ASSERT_EQ(mkfifo(d.File(f).c_str(), 0644), 0); },
     nullptr, "not a regular file"},
    {"ALinkToADevice", [](const TempDir& d, const std::string& f) { LinkTo(d, f, "/dev/full"); }, nullptr,
     "not a regular file"},
    {"ALinkToAFile", [](const TempDir& d, const std::string& f) {
       std::filesystem::create_directory(d.File("dumps"));
       Old(d, "dumps/old", 0640);
       LinkTo(d, f, "dumps/old");
     }, "dumps/old", nullptr},
    {"ALinkToTheConfigurationFile", [](const TempDir& d, const std::string& f) {
       Old(d, "Kelb.cfg", 0644);
       LinkTo(d, f, "Kelb.cfg");
     }, nullptr, "it is the configuration file"},
    // The configuration file that the end will make.
    {"ALinkToTheConfigurationFileToCome", [](const TempDir& d, const std::string& f) { LinkTo(d, f, "Kelb.cfg"); },
     nullptr, "it is the configuration file"},
    {"ALinkToTheParameterRamFile", [](const TempDir& d, const std::string& f) {
       Old(d, "Kelb.PRA", 0644);
       LinkTo(d, f, "./Kelb.PRA");
     }, nullptr, "it is the parameter-RAM file"},
    {"ALinkToADiskImage", [](const TempDir& d, const std::string& f) {
       Old(d, "mine.img", 0644);
       LinkTo(d, f, "mine.img");
       Config.DrivePath2 = d.File("mine.img");
     }, nullptr, "it is a disk image"},
    {"ASecondNameOfTheConfigurationFile", [](const TempDir& d, const std::string& f) {
       Old(d, "Kelb.cfg", 0644);
       ASSERT_EQ(link(d.File("Kelb.cfg").c_str(), d.File(f).c_str()), 0);
     }, nullptr, "it is the configuration file"},
    // The write bits bind root too.
    {"AReadOnlyFile", [](const TempDir& d, const std::string& f) { Old(d, f, 0444); }, nullptr, "it is read-only"},
    {"AFolder", [](const TempDir& d, const std::string& f) { std::filesystem::create_directory(d.File(f)); },
     nullptr, "Is a directory"},
};

TEST_F(ShellMonitorTest, TheDumpsWriteOnlyWhereTheyMay) {
  RamSize = 0x100000;
  FillRam(RamSize);
  for (const Dump& dump : kDumps) {
    for (const DumpTargetCase& c : kDumpTargetCases) {
      SCOPED_TRACE(std::string(1, dump.command) + " " + c.name);
      TempDir dir;
      std::filesystem::current_path(dir.path());
      c.make(dir, dump.file);
      std::map<std::string, std::string> expected = FolderState(dir.path());
      if (c.written) expected[c.written] = expected[c.written].substr(0, 5) + dump.bytes();
      const std::vector<std::string> segments = SessionSegments(std::string(1, dump.command) + "\nm 0 1\nq\n");
      ASSERT_EQ(segments.size(), 4u);
      EXPECT_EQ(segments[1], "");
      EXPECT_EQ(segments[2], DumpLines(bench_, 0, 1));  // the monitor goes on
      EXPECT_EQ(err_, c.why ? std::string("Kelb: The ") + dump.file + " could not be created (" + c.why + ").\n" : "");
      EXPECT_EQ(FolderState(dir.path()), expected);
      Config.DrivePath2.clear();
      std::filesystem::current_path(dir_.path());
    }
  }
}

TEST_F(ShellMonitorTest, DumpFilesThatCannotBeWrittenAreReportedAndLeftAsTheyWere) {
  SmallFilesystem full(64 * 1024);
  if (!full.mounted()) GTEST_SKIP() << "no small filesystem can be made here";
  for (const Dump& dump : kDumps) {
    const std::string old = full.File(dump.file);
    std::ofstream(old) << "old contents";
    std::filesystem::create_symlink(old, dir_.File(dump.file));
  }
  full.Fill("filler");
  const std::map<std::string, std::string> before = FolderState(full.path());
  RamSize = 0x100000;
  const std::vector<std::string> segments = SessionSegments("c\nD\nq\n");
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(err_,
            "Kelb: The Kelb.RAM could not be written (No space left on device).\n"
            "Kelb: The Kelb.SCR could not be written (No space left on device).\n");
  EXPECT_EQ(FolderState(full.path()), before);
}

TEST_F(ShellMonitorTest, InterruptRequestOnly) {
  const std::vector<std::string> segments = SessionSegments("I\nq\n");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1], "");
  EXPECT_NE(m68k_special_flags() & m68k_sf_irq_now, 0u);
  EXPECT_EQ(bench_.PC(), 0x1000u);
}

TEST_F(ShellMonitorTest, RestartResetsTheMachineFromTheRomVectors) {
  StoreBig32(RomImage + 0, 0x00012340);
  StoreBig32(RomImage + 4, 0x00400008);
  const std::vector<std::string> segments = SessionSegments("R\nq\n");
  std::memset(RomImage, 0, 8);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1], "");
  EXPECT_EQ(bench_.PC(), 0x00400008u);
  EXPECT_EQ(bench_.A(7), 0x00012340u);
}

TEST_F(ShellMonitorTest, RegisterDumpRepeatsTheStopsDump) {
  const std::vector<std::string> segments = SessionSegments("r\nq\n");
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ("debugging...\n" + segments[1], segments[0]);
}

TEST_F(ShellMonitorTest, ListingContinuesAfterTheLastInstruction) {
  bench_.LoadCode(0x1000, std::vector<uint16_t>(64, 0x4E71));  // nop
  // Two lines and then the default ten are the same as twelve lines at once.
  const std::vector<std::string> split = SessionSegments("d 1000 2\nd\nd 1000 C\nq\n");
  ASSERT_EQ(split.size(), 5u);
  EXPECT_EQ(split[1] + split[2], split[3]);
  // The register dump does not move where the next listing starts.
  const std::vector<std::string> plain = SessionSegments("d\nq\n");
  const std::vector<std::string> after_dump = SessionSegments("r\nd\nq\n");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(after_dump.size(), 4u);
  EXPECT_EQ(plain[1], after_dump[2]);
}

TEST_F(ShellMonitorTest, GoRunsUntilTheMonitorKeyAndResumesInPlace) {
  std::string out;
  {
    HotKeys keys({0});
    out = Session("g\nm 0 1\nq\n");
  }
  const std::vector<std::string> segments = Segments(out);
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[1], segments[0]);  // the stop shows the same dump: the guest spins in place
  EXPECT_TRUE(segments[1].starts_with("debugging...\n"));
  EXPECT_EQ(segments[2], DumpLines(bench_, 0, 1));  // the dump address is 0 again after the stop
  EXPECT_EQ(bench_.PC(), 0x1000u);
  EXPECT_EQ(m68k_go_depth, 0u);
  EXPECT_EQ(GraphicsModeActive.load(), 0u);
  EXPECT_NE(m68k_special_flags() & m68k_sf_leave, 0u);
}

// Every "g" keeps the settings as they stand for the fatal end before the guest runs, so that one
// changed at the prompt (a disk given there) is what a fatal end during the run saves.
TEST_F(ShellMonitorTest, EveryGoKeepsTheSettingsForTheFatalEnd) {
  static std::vector<std::string> kept;
  kept.clear();
  const std::string saved_path = Config.DrivePath2;
  const HostCalls saved_calls = HostOut;
  HostOut.prepare_fatal_end_config = [](ConfigForFatalEnd&) {
    kept.push_back(Config.DrivePath2);
    return false;
  };
  int runs = 0;
  {
    WhenTheGuestRuns changes_and_stops([&runs] {
      Config.DrivePath2 = "run " + std::to_string(++runs);
      StopIntoTheMonitor();
    });
    Session("g\ng\nq\n");
  }
  HostOut = saved_calls;
  Config.DrivePath2 = saved_path;
  EXPECT_EQ(kept, (std::vector<std::string>{saved_path, "run 1"}));
}

// After "R" the calibration's interval timer runs while the prompt waits: the host ticks that pile
// up there are dropped when "g" resumes, or the calibration would end at the first instruction
// with one instruction per tick.
TEST_F(ShellMonitorTest, HostTicksHeldAtThePromptDoNotCountTowardCalibration) {
  const TimeBaseCalls saved_calls = TimeBaseOut;
  TimeBaseOut.stop_interval_timer = [] {};
  TimeBaseOut.install_timer_interrupt = [] { return 1; };
  const uint32_t instructions_per_tick = InstructionsPerTick;
  TimeBaseReset();
  for (int tick = 0; tick < 40; ++tick) RecordHostTick();
  {
    HotKeys keys({0});
    Session("g\nq\n");
  }
  EXPECT_EQ(TimeBaseCalibrated.load(), 0u);
  EXPECT_EQ(CalibrationGroups, 0);
  EXPECT_EQ(InstructionsPerTick, instructions_per_tick);
  EXPECT_GT(InstructionsSinceTick(), 0u);
  TimeBaseOut = saved_calls;
  TimeBaseReset();
}

TEST_F(ShellMonitorTest, GoWithAnAddressStartsThere) {
  bench_.LoadCode(0x2000, {kBranchToSelf});
  {
    HotKeys keys({0});
    Session("g 2000\nq\n");
  }
  EXPECT_EQ(bench_.PC(), 0x2000u);
}

TEST_F(ShellMonitorTest, InsertDiskKeyAsksForTheImageAndResumesAtOnce) {
  // Every run of this code steps A0, so a run restarted at 0x2000 would show.
  bench_.LoadCode(0x2000, {0x2018, kBranchToSelf});  // move.l (a0)+,d0 ; bra.s *
  bench_.A(0) = 0x5000;
  std::string out;
  {
    HotKeys keys({2, 0});
    out = Session("g 2000\n\n   disk.img  trailing words\nm 0 1\nq\n");
  }
  const std::vector<std::string> segments = Segments(out);
  ASSERT_EQ(segments.size(), 4u);
  // No prompt between the question and the next stop: the run resumed without reading a line.
  EXPECT_TRUE(segments[1].starts_with("enter filedisk name to mount in drive 2: debugging...\n")) << segments[1];
  EXPECT_EQ(segments[2], DumpLines(bench_, 0, 1));
  EXPECT_EQ(bench_.A(0), 0x5004u);
  EXPECT_EQ(bench_.PC(), 0x2002u);
  EXPECT_EQ(DriveToMount.load(), 0u);
  EXPECT_EQ(Count(out, "debugging...\n"), 2u);
}

TEST_F(ShellMonitorTest, EndOfInputAtTheDiskPromptInsertsNothingAndGoesOn) {
  const std::string before = Config.DrivePath1;
  std::string out;
  {
    HotKeys keys({1, 0});
    out = Session("g\n");
  }
  const std::vector<std::string> segments = Segments(out);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_TRUE(segments[1].starts_with("enter filedisk name to mount in drive 1: debugging...\n"));
  EXPECT_EQ(segments[2], "");
  EXPECT_EQ(Count(out, "enter filedisk name"), 1u);
  EXPECT_EQ(Config.DrivePath1, before);
  EXPECT_EQ(DriveToMount.load(), 0u);
}

TEST_F(ShellMonitorTest, ADriveThatCannotTakeAnImageIsRefused) {
  // Drive numbers outside 1 to 4 never take an image.
  std::string out;
  {
    HotKeys keys({5, 0});
    out = Session("g\nx.img\nq\n");
  }
  EXPECT_NE(out.find("enter filedisk name to mount in drive 5: There already is a disk in drive 5.\ndebugging...\n"),
            std::string::npos)
      << out;
}

TEST_F(ShellMonitorTest, DumpMemoryClearsAnEarlierBreak) {
  testing::internal::CaptureStdout();
  DumpAbort = 1;
  const uint32_t end = DumpMemory(0x100, 0);
  // A break that came before the dump does not stop it: the dump clears the abort when it starts.
  EXPECT_EQ(end, 0x100u);
  EXPECT_EQ(DumpAbort.load(), 0u);
  EXPECT_EQ(DumpMemory(0x100, 3), 0x160u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), DumpLines(bench_, 0x100, 3));
}

}  // namespace
