// The monitor and the run loop: starts the processor, and whenever it stops either asks for a
// disk image and resumes, or reads command lines from standard input until "g" or "q".
#include "shell/monitor.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "cpu/disassembler.h"
#include "cpu/m68k.h"
#include "floppy/disk_driver.h"
#include "host/host.h"
#include "machine/time_base.h"
#include "memory/memory.h"
#include "memory/ram_rom.h"
#include "shell/config.h"
#include "shell/lifecycle.h"

std::atomic<uint32_t> DumpAbort;
uint32_t AutoGo;

namespace {

constexpr uint32_t kDefaultListingCount = 0xA;
constexpr uint32_t kDefaultDumpLines = 0x10;
constexpr uint32_t kWordsPerDumpLine = 16;
constexpr uint32_t kScreenOffsetFromRamEnd = 0x5900;
constexpr uint32_t kScreenBytes = 21888;  // 512 x 342 pixels, one bit each

// The command line being parsed and the read position that the parsing operations move.
struct CommandLine {
  std::string text;
  size_t pos = 0;
};

CommandLine g_line;
uint32_t g_listing_address;  // default start of "d"
uint32_t g_dump_address;     // default start of "m"

// ---- Input ---------------------------------------------------------------------------------

// One line of standard input without its line feed, however long: a line is one command line
// and is never taken in pieces. False at the end of input when nothing was read, or when the
// user closed the window while the monitor waited.
bool ReadInputLine(std::string& line) {
  line.clear();
  if (!HostWaitForConsoleInput()) return false;  // the window was closed: as the end of input
  int c;
  while ((c = std::getc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (c == EOF && line.empty()) return false;
  if (const size_t zero = line.find('\0'); zero != std::string::npos) line.resize(zero);
  return true;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SkipBlanks() {
  while (g_line.pos < g_line.text.size() && IsBlank(g_line.text[g_line.pos])) ++g_line.pos;
}

// The character at the read position, '\0' when the line has no more.
char NextCommandChar() {
  SkipBlanks();
  if (g_line.pos >= g_line.text.size()) return '\0';
  return g_line.text[g_line.pos++];
}

bool HasMoreInput() {
  SkipBlanks();
  return g_line.pos < g_line.text.size();
}

// Hexadecimal digits as long as there are any, in 32-bit arithmetic without an overflow check;
// no digit at all gives 0.
uint32_t ParseHex() {
  SkipBlanks();
  uint32_t value = 0;
  for (; g_line.pos < g_line.text.size(); ++g_line.pos) {
    const int digit = HexDigitValue(g_line.text[g_line.pos]);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

uint32_t ParseHexOr(uint32_t absent) { return HasMoreInput() ? ParseHex() : absent; }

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

// Raw guest bytes into a file created or truncated here; a file that cannot be created is
// reported and nothing is written.
void WriteDumpFile(const char* name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(name, "wb+");
  if (!file) {
    std::fprintf(stderr, "Kelb: The %s could not be created.\n", name);
    return;
  }
  const size_t written = data ? std::fwrite(data, 1, size, file) : 0;
  if (std::fclose(file) != 0 || written != size) std::fprintf(stderr, "Kelb: The %s could not be written.\n", name);
}

// ---- Commands ------------------------------------------------------------------------------

// Each command returns false when the loop is to end.
bool CommandGo() {
  if (DebuggerFlag.load() == 1 && HasMoreInput()) m68k_set_program_counter(ParseHex());
  std::fflush(stdout);
  EnterGraphicsMode();
  m68k_clear_special_flags(m68k_sf_leave);
  m68k_quit_request = 0;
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

bool CommandRegisters() {
  uint32_t next = m68k_get_program_counter();
  m68k_dump_registers(&next);
  return true;
}

bool CommandDisassemble() {
  const uint32_t address = ParseHexOr(g_listing_address);
  const uint32_t count = ParseHexOr(kDefaultListingCount);
  uint32_t next = address;
  m68k_list_disassembly(address, &next, count);
  g_listing_address = next;
  return true;
}

bool CommandMemory() {
  const uint32_t address = ParseHexOr(g_dump_address);
  const uint32_t lines = ParseHexOr(kDefaultDumpLines);
  g_dump_address = DumpMemory(address, lines);
  return true;
}

bool CommandHelp() {
  PrintHelp();
  return true;
}

bool CommandRestart() {
  RecalibrateAndRestart();
  return true;
}

bool CommandInterrupt() {
  m68k_set_special_flags(m68k_sf_irq_now);
  return true;
}

// Guest RAM itself, whichever map is in force: with the overlay on, guest address 0 is backed
// by the ROM image, which is shorter than the RAM.
bool CommandRamDump() {
  WriteDumpFile("Kelb.RAM", RamBase, RamBase ? RamSize : 0);
  return true;
}

// The main screen buffer, read straight from guest RAM so that nothing outside it is touched.
bool CommandScreenDump() {
  const bool have_screen = RamBase && RamSize >= kScreenOffsetFromRamEnd;
  WriteDumpFile("Kelb.SCR", have_screen ? RamBase + RamSize - kScreenOffsetFromRamEnd : nullptr, kScreenBytes);
  return true;
}

bool CommandTiming() {
  std::printf("Instruction_counter: %ld\n", static_cast<long>(InstructionsPerTick));
  const uint32_t speed = InstructionsPerTick * 165u;
  std::printf("Kelb: m68k CPU Speed: %lu.%06lu Mhz.\n", static_cast<unsigned long>(speed / 1000000),
              static_cast<unsigned long>(speed % 1000000));
  return true;
}

bool CommandQuit() { return false; }

struct MonitorCommand {
  char name;
  bool (*run)();
};

const MonitorCommand kCommands[] = {
    {'g', CommandGo},        {'r', CommandRegisters}, {'d', CommandDisassemble}, {'m', CommandMemory},
    {'h', CommandHelp},      {'?', CommandHelp},      {'R', CommandRestart},     {'I', CommandInterrupt},
    {'c', CommandRamDump},   {'D', CommandScreenDump}, {'i', CommandTiming},     {'q', CommandQuit},
};

// Characters that name no command, a blank line among them, do nothing.
bool Dispatch(char name) {
  for (const MonitorCommand& command : kCommands)
    if (command.name == name) return command.run();
  return true;
}

// The next command: the automatic "g" without reading anything, or the first character of a
// line read at the prompt. False at the end of input, which ends the loop as "q" does.
bool NextCommand(char& name) {
  if (AutoGo == 1) {
    AutoGo = 0;
    g_line = {};
    name = 'g';
    return true;
  }
  std::fputs(">", stdout);
  std::fflush(stdout);
  g_line.pos = 0;
  if (!ReadInputLine(g_line.text)) return false;
  name = NextCommandChar();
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
  for (char name; NextCommand(name);)
    if (!Dispatch(name)) break;
  std::fflush(stdout);
}

void DebuggerBreak(int) {
  LeaveGraphicsMode();
  DumpAbort = 1;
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
