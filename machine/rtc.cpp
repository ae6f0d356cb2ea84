// The real-time clock chip: its bit-serial protocol on three VIA port B lines, the two seconds
// counters, the parameter RAM and the file that keeps it from one run to the next.
#include "machine/rtc.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "base/file_replacement.h"

uint8_t RtcEnableLine;
uint8_t RtcClockLine;
uint8_t RtcAwaitingData;
uint8_t RtcCommand;
uint8_t RtcShift;
uint8_t RtcBitCount;
uint8_t RtcSeconds[2][4];
uint8_t Pram[kPramSize];

RtcClockSource RtcHostClock = RtcLocalTimeSince1904;
std::string PramFileName = "Kelb.PRA";
bool PramSaveFailureReported;

namespace {

// Seconds from the start of 1904 to the start of 1970.
constexpr uint32_t kSeconds1904To1970 = 2082844800;

// Where in Pram the chip's parameter bytes 0x08 to 0x0B and 0x10 to 0x1F lie.
constexpr uint32_t kPramLowFirst = 16;   // byte 0x08
constexpr uint32_t kPramHighFirst = 0;   // byte 0x10

struct PramDefault {
  uint8_t address;
  uint8_t value;
};

constexpr PramDefault kPramDefaults[] = {
    {0x08, 0x03}, {0x09, 0x53}, {0x0A, 0x04}, {0x0B, 0x4C}, {0x10, 0xA8}, {0x13, 0x22},
    {0x14, 0xCC}, {0x15, 0x0A}, {0x16, 0xCC}, {0x17, 0x0A}, {0x1D, 0x02}, {0x1E, 0x63},
};

uint8_t& PramByte(uint32_t address) {
  return address < 0x10 ? Pram[kPramLowFirst + (address - 0x08)] : Pram[kPramHighFirst + (address - 0x10)];
}

// Days from 1 January 1970 to the given date of the proleptic Gregorian calendar.
int64_t DaysFrom1970(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

void SetSeconds(uint32_t copy, uint32_t seconds) {
  for (uint32_t i = 0; i < 4; ++i) RtcSeconds[copy][i] = static_cast<uint8_t>(seconds >> (8 * i));
}

uint32_t Seconds(uint32_t copy) {
  uint32_t seconds = 0;
  for (uint32_t i = 0; i < 4; ++i) seconds |= static_cast<uint32_t>(RtcSeconds[copy][i]) << (8 * i);
  return seconds;
}

void ClearProtocol() {
  RtcAwaitingData = 0;
  RtcCommand = 0;
  RtcShift = 0;
  RtcBitCount = 0;
}

// The register a command addresses: bits 2 to 6.
uint32_t RegisterOf(uint8_t command) { return (command & 0x7C) >> 2; }

uint8_t ReadRegister(uint32_t r) {
  if (r < 8) return RtcSeconds[r / 4][r % 4];
  if (r < 12) return PramByte(0x08 + (r - 8));
  if (r >= 16) return PramByte(0x10 + (r - 16));
  return 0;  // test, write-protect and the two unused registers
}

void WriteRegister(uint32_t r, uint8_t value) {
  if (r < 8) {
    RtcSeconds[r / 4][r % 4] = value;
  } else if (r < 12) {
    PramByte(0x08 + (r - 8)) = value;
  } else if (r >= 16) {
    PramByte(0x10 + (r - 16)) = value;
  } else if (r == 13) {
    // The write-protect register protects nothing; writing it keeps the parameter RAM.
    PramSave();
  }
}

void ByteShiftedIn(uint8_t byte) {
  if (RtcAwaitingData) {
    WriteRegister(RegisterOf(RtcCommand), byte);
    ClearProtocol();
    return;
  }
  RtcCommand = byte;
  RtcShift = 0;
  if (byte & 0x80) {
    // A read: the register's byte goes out, most significant bit first, over the next eight
    // data-line reads (the bit count stays at 8).
    RtcShift = ReadRegister(RegisterOf(byte));
    RtcAwaitingData = 0;
    RtcCommand = 0;
  } else {
    RtcAwaitingData = 1;
    RtcBitCount = 0;
  }
}

bool Selected() { return RtcEnableLine == 0 && RtcClockLine == 1; }

// The open, read-only file of the parameter RAM, or the reason it cannot be read; *missing is
// set when there is no such file at all.
const char* OpenForLoading(FILE** file, bool* missing) {
  *file = nullptr;
  *missing = false;
  struct stat info {};
  if (::stat(PramFileName.c_str(), &info) != 0) {
    *missing = errno == ENOENT;
    return std::strerror(errno);
  }
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  *file = std::fopen(PramFileName.c_str(), "rb");
  if (*file) return nullptr;
  *missing = errno == ENOENT;
  return std::strerror(errno);
}

// Replaces the file, or the file its link names, with the parameter RAM by the rules of every
// writer of the user's files. Gives the reason when it could not, empty when it did.
std::string ReplacePramFile() {
  const FileTarget target = FindFileTarget(PramFileName);
  if (!target.why_not.empty()) return target.why_not;
  if (std::string why = WhyNotWritable(target); !why.empty()) return why;
  const int error = ReplaceFileContents(target, Pram, kPramSize);
  return error != 0 ? ReplacementErrorText(error) : "";
}

}  // namespace

uint32_t RtcLocalTimeSince1904() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  if (!::localtime_r(&now, &local)) return static_cast<uint32_t>(now) + kSeconds1904To1970;
  const int64_t days = DaysFrom1970(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday);
  const int64_t seconds = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return static_cast<uint32_t>(seconds + kSeconds1904To1970);
}

int RtcInit() {
  ClearProtocol();
  RtcEnableLine = 0;
  RtcClockLine = 0;
  std::memset(Pram, 0, sizeof Pram);
  const uint32_t now = RtcHostClock();
  SetSeconds(0, now);
  SetSeconds(1, now);
  for (const PramDefault& d : kPramDefaults) PramByte(d.address) = d.value;
  return PramLoad();
}

// The clock, the parameter RAM and the protocol survive every machine reset.
void RtcReset() {}

void RtcTickSecond() {
  SetSeconds(0, Seconds(0) + 1);
  SetSeconds(1, Seconds(1) + 1);
}

int PramLoad() {
  FILE* file = nullptr;
  bool missing = false;
  if (const char* reason = OpenForLoading(&file, &missing)) {
    if (missing) return 0;  // the defaults stand
    std::fprintf(stderr, "Kelb: The %s could not be read (%s).\n", PramFileName.c_str(), reason);
    return 1;
  }
  uint8_t bytes[kPramSize];
  errno = 0;
  const size_t items = std::fread(bytes, kPramSize, 1, file);
  const bool read_error = std::ferror(file) != 0;
  const int why = errno;
  std::fclose(file);
  if (items != 1) {
    if (read_error)
      std::fprintf(stderr, "Kelb: The %s could not be read (%s).\n", PramFileName.c_str(),
                   std::strerror(why ? why : EIO));
    else
      std::fputs("The Kelb.PRAM is not 20 Bytes large.\n", stderr);
    return 1;
  }
  std::memcpy(Pram, bytes, kPramSize);
  std::fputs("Kelb: Kelb.PRAM loaded successfully.\n", stdout);
  std::fflush(stdout);
  return 0;
}

void PramSave() {
  const std::string reason = ReplacePramFile();
  if (reason.empty() || PramSaveFailureReported) return;
  PramSaveFailureReported = true;
  std::fprintf(stderr,
               "Kelb: The %s could not be written (%s); the parameter RAM changes last only until Kelb "
               "ends.\n",
               PramFileName.c_str(), reason.c_str());
}

uint8_t RtcGetEnableLine() { return 0; }

// Disabling the chip ends whatever transfer was in progress, so that a lost bit or a transfer
// cut short does not put every later one out of step.
void RtcSetEnableLine(uint8_t value) {
  RtcEnableLine = value != 0;
  if (RtcEnableLine) ClearProtocol();
}

uint8_t RtcGetClockLine() { return 0; }
void RtcSetClockLine(uint8_t value) { RtcClockLine = value != 0; }

// There is no edge detection: every data-line access while the chip is enabled and the clock
// line is high moves one bit.
uint8_t RtcGetDataLine() {
  if (!Selected()) return 0;
  RtcBitCount = static_cast<uint8_t>(RtcBitCount - 1);
  return RtcBitCount < 8 ? (RtcShift >> RtcBitCount) & 1 : 0;
}

void RtcSetDataLine(uint8_t bit) {
  if (!Selected()) return;
  RtcShift = static_cast<uint8_t>(RtcShift * 2 + (bit & 1));
  RtcBitCount = static_cast<uint8_t>(RtcBitCount + 1);
  if (RtcBitCount == 8) ByteShiftedIn(RtcShift);
}
