// The monitor and the run loop: starts the processor, and whenever it stops either asks for a
// disk image and resumes, or reads command lines from standard input until "g" or "q".
#include "shell/monitor.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "base/guest_screen.h"
#include "cpu/disassembler.h"
#include "cpu/m68k.h"
#include "floppy/disk_driver.h"
#include "host/host.h"
#include "machine/screen.h"
#include "machine/time_base.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "shell/config.h"
#include "shell/dump_file.h"
#include "shell/lifecycle.h"
#include "shell/monitor_command.h"

std::atomic<uint32_t> DumpAbort;
uint32_t AutoGo;

namespace {

constexpr uint32_t kDefaultListingCount = 0xA;
constexpr uint32_t kDefaultDumpLines = 0x10;
constexpr uint32_t kWordsPerDumpLine = 16;
// The speed line's figure is a clock rate in Hz, printed in MHz: that of a 68000 which ran as many
// instructions a second at some 18 clocks each. Instructions per tick, times 9.10 ticks a second
// (a host tick is 109.85 ms), times 18.1 clocks, is instructions per tick times this factor.
constexpr uint64_t kHertzPerInstructionPerTick = 165;

uint32_t g_listing_address;  // default start of "d"
uint32_t g_dump_address;     // default start of "m"

// ---- Input ---------------------------------------------------------------------------------

// Set while the rest of a line that was too long is still to be read past.
bool g_skipping_long_line = false;

enum class InputStop { kLineFeed, kEndOfInput, kBound };

// Takes characters of standard input until the line feed (not kept), the end of input or the
// bound of characters taken; into the line, or dropped when there is none.
InputStop TakeCharacters(std::string* line, size_t bound) {
  for (size_t taken = 0; taken < bound; ++taken) {
    const int c = std::getc(stdin);
    if (c == EOF) return InputStop::kEndOfInput;
    if (c == '\n') return InputStop::kLineFeed;
    if (line) line->push_back(static_cast<char>(c));
  }
  return InputStop::kBound;
}

// One line of standard input without its line feed: a line is one command line and is never
// taken in pieces. A line longer than kMaxCommandLine ends the read there: it is reported and
// given as empty, and its rest is dropped at the next reads, a stretch of that length at a time,
// each after the wait for input; so input that never ends its line (/dev/zero) neither makes the
// program hold more nor keeps the window's close from being seen. False at the end of input when
// nothing was read, or when the user closed the window while the monitor waited.
bool ReadInputLine(std::string& line) {
  for (;;) {
    line.clear();
    if (!HostWaitForConsoleInput()) return false;  // the window was closed: as the end of input
    if (g_skipping_long_line) {
      const InputStop stop = TakeCharacters(nullptr, kMaxCommandLine);
      g_skipping_long_line = stop == InputStop::kBound;
      if (stop == InputStop::kEndOfInput) return false;
      continue;
    }
    const InputStop stop = TakeCharacters(&line, kMaxCommandLine + 1);
    if (stop == InputStop::kEndOfInput && line.empty()) return false;
    if (stop == InputStop::kBound) {
      std::fprintf(stderr, "Kelb: a line longer than %zu characters is ignored.\n", kMaxCommandLine);
      line.clear();
      g_skipping_long_line = true;
    }
    if (const size_t zero = line.find('\0'); zero != std::string::npos) line.resize(zero);
    return true;
  }
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first word of the next line that holds one; the rest of that line is dropped.
bool ReadImageName(std::string& name) {
  for (std::string line; ReadInputLine(line);) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size()) continue;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    name = line.substr(start, end - start);
    return true;
  }
  return false;
}

// ---- Output --------------------------------------------------------------------------------

void ShowStop() {
  std::fputs("debugging...\n", stdout);
  uint32_t next = m68k_get_program_counter();
  m68k_dump_registers(&next);
  g_listing_address = next;
  g_dump_address = 0;
}

void PrintHelp() {
  static const char* const kHelp[] = {
      "          HELP for Kelb Debugger\n",
      "         -----------------------\n\n",
      "  g: <address>          Start execution at the current address or <address>.\n",
      "  r:                    Dump state of the CPU                               \n",
      "  m <address> <lines>:  Memory dump starting at <address>                   \n",
      "  d <address> <lines>:  Disassembly starting at <address>                   \n",
      "  h,?:                  Show this help page                                 \n",
      "  R:                    Restart the Macintosh Plus.                         \n",
      "  I:                    Interrupt the Macintosh Plus.                       \n",
      "  c:                    Dump the RAM contents into ~Kelb.RAM~.              \n",
      "  D:                    Dump the screen into ~KELB.SCR~.                    \n",
      "  q:                    Quit the emulator.                                \n\n",
  };
  for (const char* line : kHelp) std::fputs(line, stdout);
}

// ---- Commands ------------------------------------------------------------------------------

// The number given in the place, or the default when the line gives none there.
uint32_t NumberOr(const MonitorLine& line, size_t place, uint32_t absent) {
  return place < line.count ? line.numbers[place] : absent;
}

// Each command returns false when the loop is to end.
bool CommandGo(const MonitorLine& line) {
  if (DebuggerFlag.load() == 1 && line.count > 0) m68k_set_program_counter(line.numbers[0]);
  std::fflush(stdout);
  KeepConfigForFatalEnd();  // with what was changed at the prompt, a disk given there say
  EnterGraphicsMode();
  m68k_clear_special_flags(m68k_sf_leave);
  m68k_quit_request = 0;
  // Held at the prompt, the guest saw no time pass: a calibration that "R" started counts only
  // the host ticks that come while it runs.
  DiscardHeldHostTicks();
  if (m68k_go(1) == M68kStop::kEndProgram) NormalEnd();
  // Back to the console: the break handler leaves graphics mode and sets the break request,
  // which the next "g" clears.
  std::signal(SIGINT, DebuggerBreak);
  std::raise(SIGINT);
  if (DriveToMount.load() > 0) {
    PromptDiskImage();
    DriveToMount = 0;
    AutoGo = 1;
  } else {
    ShowStop();
  }
  return true;
}

bool CommandRegisters(const MonitorLine&) {
  uint32_t next = m68k_get_program_counter();
  m68k_dump_registers(&next);
  return true;
}

// Listed one instruction at a time, so that the break stops a long listing before its next
// line, as it stops a memory dump.
bool CommandDisassemble(const MonitorLine& line) {
  uint32_t next = NumberOr(line, 0, g_listing_address);
  DumpAbort = 0;
  m68k_list_disassembly(next, &next, NumberOr(line, 1, kDefaultListingCount), [] { return DumpAbort.load() != 0; });
  g_listing_address = next;
  return true;
}

bool CommandMemory(const MonitorLine& line) {
  g_dump_address = DumpMemory(NumberOr(line, 0, g_dump_address), NumberOr(line, 1, kDefaultDumpLines));
  return true;
}

bool CommandHelp(const MonitorLine&) {
  PrintHelp();
  return true;
}

bool CommandRestart(const MonitorLine&) {
  RecalibrateAndRestart();
  return true;
}

bool CommandInterrupt(const MonitorLine&) {
  m68k_set_special_flags(m68k_sf_irq_now);
  return true;
}

// Guest RAM itself, whichever map is in force: with the overlay on, guest address 0 is backed
// by the ROM image, which is shorter than the RAM.
bool CommandRamDump(const MonitorLine&) {
  WriteDumpFile("Kelb.RAM", RamBase, RamBase ? RamSize : 0);
  return true;
}

// The main screen buffer, read straight from guest RAM so that nothing outside it is touched.
bool CommandScreenDump(const MonitorLine&) {
  WriteDumpFile("Kelb.SCR", MainScreen(), kGuestScreenBytes);
  return true;
}

// The speed line's product is taken in 64 bits, where it cannot wrap (in 32 it does from 26
// million per tick on).
bool CommandTiming(const MonitorLine&) {
  std::printf("Instruction_counter: %ld\n", static_cast<long>(InstructionsPerTick));
  const uint64_t speed = uint64_t{InstructionsPerTick} * kHertzPerInstructionPerTick;
  std::printf("Kelb: m68k CPU Speed: %llu.%06llu Mhz.\n", static_cast<unsigned long long>(speed / 1000000),
              static_cast<unsigned long long>(speed % 1000000));
  return true;
}

bool CommandQuit(const MonitorLine&) { return false; }

struct MonitorCommand {
  char name;
  bool (*run)(const MonitorLine& line);
};

const MonitorCommand kCommands[] = {
    {'g', CommandGo},        {'r', CommandRegisters}, {'d', CommandDisassemble}, {'m', CommandMemory},
    {'h', CommandHelp},      {'?', CommandHelp},      {'R', CommandRestart},     {'I', CommandInterrupt},
    {'c', CommandRamDump},   {'D', CommandScreenDump}, {'i', CommandTiming},     {'q', CommandQuit},
};

// Characters that name no command, a blank line among them, do nothing. A malformed number
// is reported and the command does nothing: a typo must not send the guest anywhere.
bool Dispatch(const MonitorLine& line) {
  if (!line.error.empty()) {
    std::fflush(stdout);
    std::fputs(line.error.c_str(), stderr);
    return true;
  }
  for (const MonitorCommand& command : kCommands)
    if (command.name == line.command) return command.run(line);
  return true;
}

// The next command: the automatic "g" without reading anything, or a line read at the prompt.
// False at the end of input, which ends the loop as "q" does.
bool NextCommand(MonitorLine& line) {
  if (AutoGo == 1) {
    AutoGo = 0;
    line = MonitorLine{};
    line.command = 'g';
    return true;
  }
  std::fputs(">", stdout);
  std::fflush(stdout);
  std::string text;
  if (!ReadInputLine(text)) return false;
  line = ParseMonitorLine(text);
  return true;
}

}  // namespace

void DebuggerLoop() {
  std::signal(SIGINT, DebuggerBreak);
  if (DebuggerFlag.load() == 0) {
    AutoGo = 1;
  } else {
    std::raise(SIGINT);
    ShowStop();
  }
  for (MonitorLine line; NextCommand(line);)
    if (!Dispatch(line)) break;
  std::fflush(stdout);
}

// A break from the console can come while the guest runs in its window: the quit request makes
// it stop into the monitor when the monitor is wanted (otherwise the break ends the program),
// rather than run on with the window's keyboard unhooked.
void DebuggerBreak(int) {
  LeaveGraphicsMode();
  DumpAbort = 1;
  m68k_quit_request = 1;
  m68k_set_special_flags(m68k_sf_leave);
  std::signal(SIGINT, DebuggerBreak);
}

void PromptDiskImage() {
  const int drive = static_cast<int>(DriveToMount.load() & 0xFFFF);
  std::printf("enter filedisk name to mount in drive %d: ", drive);
  std::fflush(stdout);
  std::string name;
  if (!ReadImageName(name)) return;  // end of input: nothing to insert, the run goes on
  if (DriveHasImage(drive) != 0) {
    std::printf("There already is a disk in drive %d.\n", drive);
    return;
  }
  DiskInsert(drive, name.c_str());
  if (DriveHasImage(drive) == 1)
    if (std::string* path = DrivePathOf(drive)) *path = name;
}

uint32_t DumpMemory(uint32_t address, uint32_t lines) {
  DumpAbort = 0;
  for (; lines > 0 && DumpAbort.load() == 0; --lines) {
    std::printf("%08lx ", static_cast<unsigned long>(address));
    for (uint32_t word = 0; word < kWordsPerDumpLine; ++word)
      std::printf("%04x ", static_cast<unsigned>(PeekWord(address + 2 * word) & 0xFFFF));
    std::fputs("\n", stdout);
    address += 2 * kWordsPerDumpLine;
  }
  return address;
}
