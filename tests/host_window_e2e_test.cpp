// The whole program in a real X server of the test's own, driven as a user would: it boots a ROM
// that draws a known picture, and the test photographs the window, types into it, moves the
// mouse over it, uses the hot keys and the monitor, and closes it; the X server goes away under
// it; it is started with a standard stream closed, as a launcher may start it; and every end of
// the program is taken with streams that have gone and displays that do not answer.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "floppy_fixture.h"
#include "process_runner.h"

namespace {

constexpr double kTimeout = 30;  // for anything the program should do within a few seconds

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool OnPath(const std::string& program) {
  return RunCommand("sh", {"-c", "command -v " + program + " >/dev/null"}, {}).status == 0;
}

// An X server of the test's own, on a display that it picks itself and names once it is ready.
class XServer {
 public:
  XServer()
      : process_("sh",
                 {"-c", "exec Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset 2>/dev/null"},
                 ".") {
    size_t end = 0;
    if (process_.WaitForOutput("\n", kTimeout, &end)) display_ = ":" + process_.out().substr(0, end - 1);
  }
  bool ready() const { return display_.size() > 1; }
  // The server goes away under its clients, as one that is stopped or crashes; terminated, it
  // still removes its lock file and socket.
  void Kill() {
    kill(process_.pid(), SIGTERM);
    EXPECT_TRUE(process_.WaitForExit(kTimeout));
  }
  // The server stops answering its clients, as one that hangs, and later goes on.
  void Stop() { kill(process_.pid(), SIGSTOP); }
  void Continue() { kill(process_.pid(), SIGCONT); }
  std::vector<std::string> Environment() const { return DisplayEnvironment(display_); }
  static std::vector<std::string> DisplayEnvironment(const std::string& display) {
    return {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XAUTHORITY="};
  }

 private:
  ChildProcess process_;
  std::string display_;
};

// A display that takes connections and never answers: a listening socket under the name where
// the X library looks for the display first (the abstract name that X servers on Linux also
// listen on), which never accepts.
class SilentDisplay {
 public:
  SilentDisplay() {
    for (int number = 200; number < 400 && fd_ < 0; ++number) {
      fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
      const std::string number_text = std::to_string(number);
      const std::string name = "/tmp/.X11-unix/X" + number_text;
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());  // after a zero: abstract
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd_, 8) == 0) {
        display_ = ":" + number_text;
      } else {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~SilentDisplay() {
    if (fd_ >= 0) close(fd_);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  std::vector<std::string> Environment() const { return XServer::DisplayEnvironment(display_); }
  // Waits until a client has connected; false on time-out.
  bool WaitForAClient() const {
    pollfd listening = {fd_, POLLIN, 0};
    return poll(&listening, 1, static_cast<int>(kTimeout * 1000)) > 0;
  }

 private:
  int fd_ = -1;
  std::string display_;
};

std::string WindowRom() {
  std::ifstream rom(KELB_FIXTURE_DIR "/window_rom.bin", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(rom), std::istreambuf_iterator<char>());
}

// ---- Screenshots ---------------------------------------------------------------------------

struct Screenshot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> lit;  // one per pixel, 1 lit
  int Lit(uint32_t x, uint32_t y) const { return lit[y * width + x]; }
};

uint32_t Big32(const std::string& data, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8 | static_cast<uint8_t>(data[at + 3]);
}

// An xwd image of 24 or 32 bits a pixel, a pixel lit when its green is bright.
std::optional<Screenshot> ParseXwd(const std::string& data) {
  if (data.size() < 100) return std::nullopt;
  const auto field = [&](int n) { return Big32(data, 4 * static_cast<size_t>(n)); };
  const uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7);
  const uint32_t bits_per_pixel = field(11), bytes_per_line = field(12), ncolors = field(19);
  if (field(1) != 7 || field(2) != 2 || bits_per_pixel != 32) return std::nullopt;
  const size_t pixels = header_size + 12ull * ncolors;
  if (data.size() < pixels + static_cast<size_t>(bytes_per_line) * height) return std::nullopt;
  Screenshot shot{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = pixels + static_cast<size_t>(y) * bytes_per_line + 4ull * x;
      const uint8_t green = static_cast<uint8_t>(data[at + (byte_order == 0 ? 1 : 2)]);
      shot.lit[static_cast<size_t>(y) * width + x] = green >= 0x80;
    }
  return shot;
}

// ---- The guest screen that the ROM draws ---------------------------------------------------

constexpr uint32_t kRows = 342, kRowBytes = 64;
constexpr uint32_t kEchoRow = 330;
constexpr uint32_t kMouseShown = 341 * kRowBytes + 60;

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> screen(kRows * kRowBytes);
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kRowBytes; ++c) screen[r * kRowBytes + c] = static_cast<uint8_t>((r + 3 * c) ^ (r >> 3));
  return screen;
}

struct GuestView {
  std::vector<uint8_t> bytes;  // the guest screen as the window shows it
  bool whole = false;          // the window shows a 640 x 480 screen at an integer scale
};

// Reads the guest screen back from a screenshot of a window whose 640 x 480 screen fills it at
// the scale; the border must be dark.
GuestView ReadGuestScreen(const Screenshot& shot, uint32_t scale) {
  GuestView view;
  if (shot.width != 640 * scale || shot.height != 480 * scale) return view;
  view.bytes.assign(kRows * kRowBytes, 0);
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      // Every pixel of the scaled block must agree.
      const int lit = shot.Lit(x * scale, y * scale);
      for (uint32_t dy = 0; dy < scale; ++dy)
        for (uint32_t dx = 0; dx < scale; ++dx)
          if (shot.Lit(x * scale + dx, y * scale + dy) != lit) return view;
      const bool inside = x >= 64 && x < 576 && y >= 69 && y < 411;
      if (!inside) {
        if (lit) return view;
        continue;
      }
      const uint32_t gx = x - 64, gy = y - 69;
      if (!lit) view.bytes[gy * kRowBytes + gx / 8] |= static_cast<uint8_t>(0x80 >> (gx % 8));
    }
  view.whole = true;
  return view;
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// ---- The program in its window -------------------------------------------------------------

class KelbWindow {
 public:
  // config: the text of Kelb.cfg, "" for none; streams: how the program's standard streams differ
  // from the test's pipes.
  explicit KelbWindow(const XServer& x, const std::string& config = "", const ChildStreams& streams = {})
      : x_(x),
        dir_(),
        rom_(CopyRom(dir_, config)),
        program_(KELB_PROGRAM, {}, dir_.path(), x.Environment(), streams) {
    const ProcessResult found =
        Command("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Kelb$"}, kTimeout);
    EXPECT_TRUE(rom_) << "the ROM of the window tests is missing";
    std::istringstream ids(found.out);
    ids >> window_;
    if (HasWindow()) XDoTool({"windowfocus", "--sync", window_});
  }

  bool HasWindow() const { return !window_.empty(); }
  const std::string& window() const { return window_; }
  ChildProcess& program() { return program_; }
  TempDir& dir() { return dir_; }

  ProcessResult Command(const std::string& program, const std::vector<std::string>& arguments,
                        double timeout = kTimeout) const {
    return RunCommand(program, arguments, x_.Environment(), timeout);
  }
  void XDoTool(const std::vector<std::string>& arguments) const {
    const ProcessResult result = Command("xdotool", arguments);
    EXPECT_EQ(result.status, 0) << "xdotool " << arguments[0] << ": " << result.err;
  }
  void Key(const std::string& key) const { XDoTool({"key", "--clearmodifiers", key}); }

  std::optional<Screenshot> Shoot() const {
    const ProcessResult result = Command("xwd", {"-silent", "-id", window_});
    if (result.status != 0) return std::nullopt;
    return ParseXwd(result.out);
  }

  // Photographs the window until the guest screen it shows passes the check; false on time-out.
  bool WaitForScreen(uint32_t scale, const std::function<bool(const std::vector<uint8_t>&)>& check,
                     std::string* last = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    while (Since(start) < kTimeout) {
      if (const std::optional<Screenshot> shot = Shoot()) {
        const GuestView view = ReadGuestScreen(*shot, scale);
        if (view.whole && check(view.bytes)) return true;
        if (last) *last = view.whole ? "a guest screen that fails the check" : "no whole screen";
      }
    }
    return false;
  }

  // The stop into the monitor: the monitor key works once the time base has calibrated, so it
  // is pressed until the monitor answers.
  bool StopIntoMonitor(const std::string& monitor_key = "F9") {
    const auto start = std::chrono::steady_clock::now();
    const size_t from = program_.out().size();
    while (Since(start) < kTimeout) {
      Key(monitor_key);
      size_t after = 0;
      if (program_.WaitForOutput("debugging...\n", 0.5, &after, from) && program_.WaitForOutput(">", kTimeout, nullptr, after))
        return true;
    }
    return false;
  }

  // A monitor command and what it printed up to the next prompt.
  std::string Monitor(const std::string& command) {
    const size_t from = program_.out().size();
    program_.Write(command + "\n");
    size_t end = 0;
    if (!program_.WaitForOutput(">", kTimeout, &end, from)) return "";
    return program_.out().substr(from, end - 1 - from);
  }

  // The guest words from the address, as the monitor's memory dump shows them.
  std::vector<uint32_t> GuestWords(uint32_t address, uint32_t lines) {
    std::istringstream dump(Monitor("m " + Hex(address, 1) + " " + Hex(lines, 1)));
    std::vector<uint32_t> words;
    for (std::string line; std::getline(dump, line);) {
      std::istringstream fields(line);
      std::string word;
      fields >> word;  // the address
      while (fields >> word) words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    }
    return words;
  }

  // Waits until the window's title is the one given; false on time-out, with the last title.
  bool WaitForTitle(const std::string& title, std::string* last) const {
    const auto start = std::chrono::steady_clock::now();
    while (Since(start) < kTimeout) {
      const ProcessResult result = Command("xdotool", {"getwindowname", window_});
      *last = result.out;
      if (result.status == 0 && result.out == title + "\n") return true;
    }
    return false;
  }

  void Close() const {
    const ProcessResult result = Command(KELB_X_CLOSE_WINDOW, {window_});
    EXPECT_EQ(result.status, 0) << result.err;
  }

 private:
  static bool CopyRom(const TempDir& dir, const std::string& config) {
    if (!config.empty()) dir.Write("Kelb.cfg", config);
    const std::string rom = WindowRom();
    dir.Write("Kelb.ROM", rom);
    return !rom.empty();
  }

  const XServer& x_;
  TempDir dir_;
  bool rom_;
  ChildProcess program_;
  std::string window_;
};

// The picture, whatever the echo band and the mouse bytes show.
bool ShowsThePicture(const std::vector<uint8_t>& screen) {
  const std::vector<uint8_t> picture = Picture();
  for (uint32_t i = 0; i < screen.size(); ++i) {
    const bool echo = i >= kEchoRow * kRowBytes && i < (kEchoRow + 4) * kRowBytes;
    const bool mouse = i >= kMouseShown && i < kMouseShown + 4;
    if (!echo && !mouse && screen[i] != picture[i]) return false;
  }
  return true;
}

// The picture with exactly the typed characters echoed.
bool ShowsEcho(const std::vector<uint8_t>& screen, const std::string& typed) {
  const std::vector<uint8_t> picture = Picture();
  for (size_t i = 0; i < 4 * kRowBytes; ++i) {
    const size_t at = kEchoRow * kRowBytes + i;
    if (screen[at] != (i < typed.size() ? static_cast<uint8_t>(typed[i]) : picture[at])) return false;
  }
  return ShowsThePicture(screen);
}

bool ShowsMouse(const std::vector<uint8_t>& screen, uint32_t x, uint32_t y) {
  const uint8_t expected[4] = {static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y), static_cast<uint8_t>(x >> 8),
                               static_cast<uint8_t>(x)};
  for (int i = 0; i < 4; ++i)
    if (screen[kMouseShown + i] != expected[i]) return false;
  return true;
}

// The picture as the ROM first draws it, with the mouse point shown.
bool ShowsAfreshWithTheMouse(const std::vector<uint8_t>& screen, uint32_t x, uint32_t y) {
  std::vector<uint8_t> expected = Picture();
  for (int i = 0; i < 4; ++i) expected[kMouseShown + i] = screen[kMouseShown + i];
  return screen == expected && ShowsMouse(screen, x, y);
}

std::string QuitMessage() { return "Kelb: quit ok.\nKelb: Kelb.cfg saved.\n"; }

std::string DefaultConfig() {
  std::ifstream file(KELB_SOURCE_DIR "/tests/golden/default.cfg", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class HostWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    x_.emplace();
    ASSERT_TRUE(x_->ready()) << "the X server did not start";
  }
  std::optional<XServer> x_;
};

TEST_F(HostWindowTest, AUserSeesTypesPointsUsesTheHotKeysAndClosesTheWindow) {
  KelbWindow kelb(*x_);
  ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
  std::string why;

  // The picture, pixel for pixel, at the window's first size and at twice that.
  ASSERT_TRUE(kelb.WaitForScreen(1, ShowsThePicture, &why)) << why;
  kelb.XDoTool({"windowmove", kelb.window(), "0", "0"});
  kelb.XDoTool({"windowsize", kelb.window(), "1280", "960"});
  EXPECT_TRUE(kelb.WaitForScreen(2, ShowsThePicture, &why)) << why;
  kelb.XDoTool({"windowsize", kelb.window(), "640", "480"});
  ASSERT_TRUE(kelb.WaitForScreen(1, ShowsThePicture, &why)) << why;

  // The mouse: the guest's mouse point follows the pointer over the picture.
  kelb.XDoTool({"mousemove", "--window", kelb.window(), "200", "150"});
  EXPECT_TRUE(kelb.WaitForScreen(1, [](const auto& screen) { return ShowsMouse(screen, 200 - 64, 150 - 69); }));

  // Typing: the guest echoes each character it receives into its screen.
  const std::string typed = "Hi, kelb 42!";
  kelb.XDoTool({"type", "--delay", "30", typed});
  EXPECT_TRUE(kelb.WaitForScreen(1, [&](const auto& screen) { return ShowsEcho(screen, typed); }, &why)) << why;

  // The monitor key stops into the monitor, which sees the same in guest memory; "g" resumes.
  ASSERT_TRUE(kelb.StopIntoMonitor()) << kelb.program().out();
  const std::vector<uint32_t> log = kelb.GuestWords(0x4000, 2);
  ASSERT_EQ(log.size(), 32u);
  EXPECT_EQ(log[0], 1u);  // one boot
  EXPECT_EQ(log[1], typed.size());
  std::string echoed;
  for (size_t i = 8; i < log.size(); ++i) echoed += {static_cast<char>(log[i] >> 8), static_cast<char>(log[i] & 0xFF)};
  EXPECT_EQ(echoed.substr(0, typed.size()), typed);
  const std::vector<uint32_t> mouse = kelb.GuestWords(0x828, 1);
  ASSERT_GE(mouse.size(), 6u);
  for (int i = 0; i < 6; i += 2) {
    EXPECT_EQ(mouse[i], 150u - 69) << i;
    EXPECT_EQ(mouse[i + 1], 200u - 64) << i;
  }
  // Keys pressed while the monitor has the console go nowhere, also once the run goes on.
  kelb.Key("F9");
  kelb.XDoTool({"type", "zz"});
  kelb.program().Write("g\n");
  EXPECT_TRUE(kelb.WaitForScreen(1, [&](const auto& screen) { return ShowsEcho(screen, typed); }, &why)) << why;

  // An insert-disk key asks for an image and the run goes on without the monitor.
  size_t asked = 0;
  const size_t before_disk = kelb.program().out().size();
  kelb.Key("F1");
  ASSERT_TRUE(kelb.program().WaitForOutput("enter filedisk name to mount in drive 1: ", kTimeout, &asked, before_disk))
      << kelb.program().out();
  kelb.program().Write("absent.dsk\n");
  EXPECT_TRUE(kelb.WaitForScreen(1, [&](const auto& screen) { return ShowsEcho(screen, typed); }, &why)) << why;
  EXPECT_EQ(kelb.program().out().find("debugging...", before_disk), std::string::npos);

  // The reset key restarts the machine once for a press and its release: the ROM draws its
  // picture anew (the echo gone) and counts two boots.
  kelb.Key("F12");
  EXPECT_TRUE(kelb.WaitForScreen(1, [](const auto& screen) { return ShowsAfreshWithTheMouse(screen, 136, 81); }));
  ASSERT_TRUE(kelb.StopIntoMonitor()) << kelb.program().out();
  const std::vector<uint32_t> after_reset = kelb.GuestWords(0x4000, 1);
  ASSERT_GE(after_reset.size(), 2u);
  EXPECT_EQ(after_reset[0], 2u);
  EXPECT_EQ(after_reset[1], 0u);
  kelb.program().Write("g\n");
  EXPECT_TRUE(kelb.WaitForScreen(1, ShowsThePicture, &why)) << why;

  // Closing the window is the normal end.
  kelb.Close();
  ASSERT_TRUE(kelb.program().WaitForExit(kTimeout));
  EXPECT_EQ(kelb.program().result().status, 0) << kelb.program().err();
  EXPECT_TRUE(kelb.program().err().ends_with(QuitMessage())) << kelb.program().err();
  EXPECT_TRUE(kelb.dir().Exists("Kelb.cfg"));
  // The ROM set parameter-RAM byte 11h to 4Bh and saved the parameter RAM.
  const std::string pram = kelb.dir().Read("Kelb.PRA");
  ASSERT_EQ(pram.size(), 20u);
  EXPECT_EQ(pram[1], 0x4B);
}

TEST_F(HostWindowTest, TheShutDownKeyEndsTheProgram) {
  KelbWindow kelb(*x_);
  ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
  const auto start = std::chrono::steady_clock::now();
  while (!kelb.program().WaitForExit(0.2) && Since(start) < kTimeout) kelb.Key("F10");
  ASSERT_TRUE(kelb.program().WaitForExit(0));
  EXPECT_EQ(kelb.program().result().status, 0);
  EXPECT_TRUE(kelb.program().err().ends_with(QuitMessage())) << kelb.program().err();
  EXPECT_EQ(kelb.program().err().find("quit ok"), kelb.program().err().rfind("quit ok"));
  EXPECT_EQ(kelb.program().out(), "");
}

// The terminal names the configured keys for the monitor and the end once the window is open,
// and the window's title says when the machine is stopped at the monitor, whose prompt is in
// the terminal.
TEST_F(HostWindowTest, TheKeysAreNamedAndTheTitleSaysWhenTheMachineIsStopped) {
  KelbWindow kelb(*x_, "Debugger = F5\nShutDown = F6\n");
  ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
  std::string title;
  ASSERT_TRUE(kelb.StopIntoMonitor("F5")) << kelb.program().out();
  EXPECT_TRUE(kelb.WaitForTitle("Kelb (stopped at the monitor: see the terminal)", &title)) << title;
  kelb.program().Write("g\n");
  EXPECT_TRUE(kelb.WaitForTitle("Kelb", &title)) << title;
  const auto start = std::chrono::steady_clock::now();
  while (!kelb.program().WaitForExit(0.2) && Since(start) < kTimeout) kelb.Key("F6");
  ASSERT_TRUE(kelb.program().WaitForExit(0));
  EXPECT_EQ(kelb.program().result().status, 0);
  const std::string keys = "Kelb: Keys in the window: F5 stops into the monitor in this terminal, F6 shuts down.\n";
  const std::string& err = kelb.program().err();
  EXPECT_NE(err.find("Kelb: Building CPU table...\n" + keys), std::string::npos) << err;
  EXPECT_EQ(err.find(keys), err.rfind(keys)) << err;
  EXPECT_TRUE(err.ends_with(QuitMessage())) << err;
}

TEST_F(HostWindowTest, ClosingTheWindowAtThePromptEndsTheProgram) {
  KelbWindow kelb(*x_);
  ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
  ASSERT_TRUE(kelb.StopIntoMonitor()) << kelb.program().out();
  kelb.Close();
  ASSERT_TRUE(kelb.program().WaitForExit(kTimeout));
  EXPECT_EQ(kelb.program().result().status, 0);
  EXPECT_TRUE(kelb.program().err().ends_with(QuitMessage())) << kelb.program().err();
}

// Losing the display ends the program as closing the window does: the normal end, with the
// settings saved and the guest's parameter RAM as it saved it.
TEST_F(HostWindowTest, LosingTheDisplayIsTheNormalEnd) {
  for (const bool at_the_prompt : {false, true}) {
    SCOPED_TRACE(at_the_prompt ? "at the monitor's prompt" : "while the guest runs");
    if (at_the_prompt) {
      x_.emplace();
      ASSERT_TRUE(x_->ready()) << "the X server did not start";
    }
    KelbWindow kelb(*x_);
    ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
    ASSERT_TRUE(kelb.WaitForScreen(1, ShowsThePicture));
    if (at_the_prompt) {
      ASSERT_TRUE(kelb.StopIntoMonitor()) << kelb.program().out();
    }
    x_->Kill();
    ASSERT_TRUE(kelb.program().WaitForExit(kTimeout));
    const ProcessResult& result = kelb.program().result();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.ends_with("Kelb: The connection to the display was lost.\n" + QuitMessage())) << result.err;
    EXPECT_EQ(result.err.find("quit ok"), result.err.rfind("quit ok"));
    EXPECT_EQ(kelb.dir().Read("Kelb.cfg"), DefaultConfig());
    const std::string pram = kelb.dir().Read("Kelb.PRA");
    ASSERT_EQ(pram.size(), 20u);
    EXPECT_EQ(pram[1], 0x4B);
  }
}

// Started with a standard stream closed, the program still has its window, its monitor and its
// normal end: the monitor key stops into the monitor, which reads "q" (or the end of its input)
// and ends the program.
TEST_F(HostWindowTest, WithAStandardStreamClosedTheMonitorAndTheNormalEndWork) {
  for (const int closed : {0, 1, 2}) {
    SCOPED_TRACE("stream " + std::to_string(closed) + " closed");
    KelbWindow kelb(*x_, "", {.closed = {closed}});
    ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
    ASSERT_TRUE(kelb.WaitForScreen(1, ShowsThePicture));
    kelb.program().Write("q\n");  // read at the first prompt
    const auto start = std::chrono::steady_clock::now();
    while (!kelb.program().WaitForExit(0.2) && Since(start) < kTimeout) kelb.Key("F9");
    ASSERT_TRUE(kelb.program().WaitForExit(0));
    const ProcessResult& result = kelb.program().result();
    EXPECT_EQ(result.status, 0) << result.err;
    if (closed != 1) {
      EXPECT_TRUE(result.out.starts_with("debugging...\n")) << result.out;
      EXPECT_TRUE(result.out.ends_with("\n>")) << result.out;
    }
    if (closed != 2) {
      EXPECT_TRUE(result.err.ends_with(QuitMessage())) << result.err;
    }
    EXPECT_EQ(kelb.dir().Read("Kelb.cfg"), DefaultConfig());
  }
}

// Every file in the folder but the configuration, which every end writes.
std::map<std::string, std::string> UsersFiles(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename() != "Kelb.cfg") files[entry.path().filename()] = dir.Read(entry.path().filename());
  return files;
}

// A parameter RAM saved earlier: the program says on standard output that it loaded it.
std::string SavedPram() {
  return std::string("\x80\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13", 20);
}

// A closed standard stream takes none of the user's files: the floppy ROM opens its driver, which
// opens the disk images, one of them missing, and the run ends on the fatal end of an ILLEGAL,
// with messages on both streams; every file but the configuration is as it was.
void ExpectAClosedStreamTakesNoFile(const std::vector<std::string>& environment, bool window) {
  for (const int closed : {0, 1, 2}) {
    SCOPED_TRACE("stream " + std::to_string(closed) + " closed");
    TempDir dir;
    dir.Write("Kelb.ROM", FixtureRomImage(fixture::kProbe));
    dir.Write("Kelb.cfg", "DrivePath1 = a.img\nDrivePath2 = missing.img\n");
    dir.Write("a.img", StampedImage());
    dir.Write("Kelb.PRA", SavedPram());
    const std::map<std::string, std::string> before = UsersFiles(dir);
    ChildProcess program(KELB_PROGRAM, {}, dir.path(), environment, {.closed = {closed}});
    program.CloseInput();
    ASSERT_TRUE(program.WaitForExit(kTimeout));
    const ProcessResult& result = program.result();
    EXPECT_EQ(result.status, 1) << result.err;
    if (closed != 1) {
      EXPECT_EQ(result.out, "Kelb: Kelb.PRAM loaded successfully.\n");
    }
    if (closed != 2) {
      char end[80];
      std::snprintf(end, sizeof end, "Kelb: Illegal instruction: 4afc at %08x\n", FloppyRom().Address("probe_writable"));
      EXPECT_NE(result.err.find("Kelb: The disk image \"missing.img\" could not be opened"), std::string::npos)
          << result.err;
      EXPECT_TRUE(result.err.ends_with(std::string(end) +
                                       "Kelb: Fatal Exception: The emulated m68k has encountered an illegal "
                                       "instruction.Kelb cannot continue and will be terminated.\n"))
          << result.err;
      EXPECT_EQ(result.err.find("Kelb: No window (") == std::string::npos, window) << result.err;
    }
    EXPECT_TRUE(UsersFiles(dir) == before) << "a file of the user's changed, or one was made beside them";
    EXPECT_NE(dir.Read("Kelb.cfg").find("DrivePath1 = a.img\nDrivePath2 = missing.img\n"), std::string::npos);
  }
}

TEST_F(HostWindowTest, AClosedStandardStreamTakesNoneOfTheUsersFiles) {
  ExpectAClosedStreamTakesNoFile(x_->Environment(), true);
}

TEST(HostNoWindowTest, AClosedStandardStreamTakesNoneOfTheUsersFiles) {
  ExpectAClosedStreamTakesNoFile({"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, false);
}

// The interrupt key makes a later break stop into the monitor instead of ending the program.
TEST_F(HostWindowTest, AfterTheInterruptKeyABreakStopsIntoTheMonitor) {
  KelbWindow kelb(*x_);
  ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
  // The window's events come in order: once the guest shows the pointer's move, the key before
  // it has been taken.
  kelb.Key("F11");
  kelb.XDoTool({"mousemove", "--window", kelb.window(), "100", "100"});
  ASSERT_TRUE(kelb.WaitForScreen(1, [](const auto& screen) { return ShowsMouse(screen, 100 - 64, 100 - 69); }));
  kill(kelb.program().pid(), SIGINT);
  ASSERT_TRUE(kelb.program().WaitForOutput("debugging...\n", kTimeout)) << kelb.program().err();
  ASSERT_TRUE(kelb.program().WaitForOutput(">", kTimeout));
  kelb.program().Write("q\n");
  ASSERT_TRUE(kelb.program().WaitForExit(kTimeout));
  EXPECT_EQ(kelb.program().result().status, 0);
  EXPECT_TRUE(kelb.program().err().ends_with(QuitMessage())) << kelb.program().err();
}

// Without a display the program runs in the terminal and says so once, with the way to end it;
// it names no keys of a window.
TEST(HostNoWindowTest, WithoutADisplayTheProgramSaysSoOnceAndRuns) {
  struct Case {
    const char* name;
    const char* video_driver;  // SDL_VIDEODRIVER, null for none
  };
  for (const Case& c : {Case{"no display named", nullptr}, Case{"the dummy driver", "dummy"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Kelb.ROM", WindowRom());
    if (c.video_driver) setenv("SDL_VIDEODRIVER", c.video_driver, 1);
    const ProcessResult result = RunProcessSignalledWhenRunning(KELB_PROGRAM, {}, dir.path(), SIGINT);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0);
    const size_t said = result.err.find("Kelb: No window (");
    ASSERT_NE(said, std::string::npos) << result.err;
    EXPECT_EQ(said, result.err.rfind("Kelb: No window (")) << result.err;
    const std::string line = result.err.substr(said, result.err.find('\n', said) + 1 - said);
    EXPECT_TRUE(line.ends_with("): Kelb runs in the terminal only; Ctrl-C ends the program.\n")) << line;
    EXPECT_EQ(result.err.find("Keys in the window"), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with(QuitMessage())) << result.err;
  }
}

// A display named where no X server listens: the line names it, and the program runs on.
TEST(HostNoWindowTest, ADisplayWithoutAServerIsNamed) {
  int number = 900;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  const std::string display = ":" + std::to_string(number);
  TempDir dir;
  dir.Write("Kelb.ROM", WindowRom());
  ChildProcess kelb(KELB_PROGRAM, {}, dir.path(), {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  ASSERT_TRUE(kelb.WaitUntilRunning(kTimeout)) << kelb.err();
  kill(kelb.pid(), SIGINT);
  ASSERT_TRUE(kelb.WaitForExit(kTimeout));
  EXPECT_EQ(kelb.result().status, 0);
  EXPECT_NE(kelb.err().find("Kelb: No window (the X display \"" + display +
                            "\" could not be opened: no X server answers there): Kelb runs in the terminal only; "
                            "Ctrl-C ends the program.\n"),
            std::string::npos)
      << kelb.err();
  EXPECT_TRUE(kelb.err().ends_with(QuitMessage())) << kelb.err();
}

// ---- Every end under streams that have gone and displays that do not answer ----------------

// How a run of the table ends.
enum class Ending {
  kSignalOnceRunning,         // the signal, once the guest runs
  kByItself,                  // the guest's own illegal instruction
  kSignalOnceConnecting,      // the signal, once the program waits for the display's first answer
  kSignalWhileServerStopped,  // the signal, once the program waits on the X server, stopped
  kCloseAtThePrompt,          // at the monitor, the window closed
  kMalformedCommandThenQuit,  // at the monitor, "m zz", then "q"
};

enum class Screen { kNone, kXServer, kSilent };

struct EndCase {
  const char* name;
  ChildStreams streams;
  Screen screen;
  Ending ending;
  int signal;  // sent, 0 for none
  int status;
  std::string err_tail;  // checked when standard error reaches the test
};

std::string FatalEnd(const std::string& text) { return "Kelb: Fatal Exception: " + text + "\n"; }

std::vector<EndCase> EndCases() {
  const std::string terminated = FatalEnd("SIGTERM [termination requested].\nKelb cannot continue and will be terminated.");
  const std::string illegal = FatalEnd(
      "The emulated m68k has encountered an illegal instruction.Kelb cannot continue and will be terminated.");
  const ChildStreams no_error = {.widowed = {2}}, no_output = {.widowed = {1}};
  return {
      {"standard error gone, SIGINT", no_error, Screen::kNone, Ending::kSignalOnceRunning, SIGINT, 0, ""},
      {"standard error gone, SIGTERM", no_error, Screen::kNone, Ending::kSignalOnceRunning, SIGTERM, 1, ""},
      {"standard error gone, an illegal instruction", no_error, Screen::kNone, Ending::kByItself, 0, 1, ""},
      {"standard output gone, SIGINT", no_output, Screen::kNone, Ending::kSignalOnceRunning, SIGINT, 0, QuitMessage()},
      {"standard output gone, SIGTERM", no_output, Screen::kNone, Ending::kSignalOnceRunning, SIGTERM, 1, terminated},
      {"standard output gone, an illegal instruction", no_output, Screen::kNone, Ending::kByItself, 0, 1, illegal},
      {"SIGPIPE from another process", {}, Screen::kNone, Ending::kSignalOnceRunning, SIGPIPE, 1,
       FatalEnd("SIGPIPE [broken pipe] - restart your system.")},
      {"a display that never answers, SIGTERM", {}, Screen::kSilent, Ending::kSignalOnceConnecting, SIGTERM, 1,
       terminated},
      {"an X server stopped, SIGTERM", {}, Screen::kXServer, Ending::kSignalWhileServerStopped, SIGTERM, 1,
       terminated},
      {"standard input without a line feed at the monitor, the window closed", {.files = {{0, "/dev/zero"}}},
       Screen::kXServer, Ending::kCloseAtThePrompt, 0, 0,
       "Kelb: a line longer than 65536 characters is ignored.\n" + QuitMessage()},
      {"standard error gone, a malformed command at the monitor", no_error, Screen::kXServer,
       Ending::kMalformedCommandThenQuit, 0, 0, ""},
  };
}

// Waits until the program's main flow waits in poll(), as it does while the guest runs only
// inside a call of the window system for the X server's answer.
void WaitUntilPolling(int pid) {
  const auto start = std::chrono::steady_clock::now();
  while (Since(start) < kTimeout) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    if (wchan >> where && where == "do_sys_poll") return;
  }
  ADD_FAILURE() << "the program never waited on the stopped X server";
}

// Sends the signal once the guest runs. The interrupt signal is sent again until the program
// ends, since one that comes before the run starts is absorbed by it.
void SignalOnceRunning(ChildProcess& program, int signal) {
  ASSERT_TRUE(program.WaitUntilCatching(SIGINT, kTimeout)) << "the guest never ran";
  kill(program.pid(), signal);
  while (signal == SIGINT && !program.WaitForExit(0.1)) kill(program.pid(), signal);
}

// The ending of the case, on a program started without a window of the test's own.
void EndWithoutTheWindow(const EndCase& c, ChildProcess& program, const std::optional<SilentDisplay>& silent) {
  if (c.ending == Ending::kSignalOnceRunning) SignalOnceRunning(program, c.signal);
  if (c.ending == Ending::kSignalOnceConnecting) {
    ASSERT_TRUE(silent && silent->WaitForAClient()) << "the program never asked the display";
    kill(program.pid(), c.signal);
  }
}

void EndInTheWindow(const EndCase& c, KelbWindow& kelb, XServer& x) {
  ASSERT_TRUE(kelb.HasWindow()) << kelb.program().err();
  ChildProcess& program = kelb.program();
  if (c.ending == Ending::kSignalWhileServerStopped) {
    ASSERT_TRUE(kelb.WaitForScreen(1, ShowsThePicture));
    x.Stop();
    WaitUntilPolling(program.pid());
    kill(program.pid(), c.signal);
    EXPECT_TRUE(program.WaitForExit(kTimeout));
    x.Continue();
    return;
  }
  ASSERT_TRUE(kelb.StopIntoMonitor()) << program.out();
  if (c.ending == Ending::kMalformedCommandThenQuit) {
    EXPECT_EQ(kelb.Monitor("m zz"), "");
    program.Write("q\n");
  }
  if (c.ending == Ending::kCloseAtThePrompt) {
    // The line without end is reported once it is too long, and the monitor prompts again.
    const size_t stop = program.out().rfind("debugging...\n");
    const size_t first_prompt = program.out().find('>', stop);
    ASSERT_TRUE(program.WaitForOutput(">", kTimeout, nullptr, first_prompt + 1)) << program.out();
    kelb.Close();
  }
}

// Every end finishes, saves and exits with its status, within seconds, whatever became of the
// streams and of the display: a write to a stream that has gone fails without ending anything, a
// signal from elsewhere is fatal, a display that does not answer holds up no signal, and input
// that never ends its line holds up no close.
TEST_F(HostWindowTest, EveryEndFinishesSavesAndGivesItsStatus) {
  for (const EndCase& c : EndCases()) {
    SCOPED_TRACE(c.name);
    std::optional<KelbWindow> kelb;
    std::optional<TempDir> dir;
    std::optional<ChildProcess> started;
    std::optional<SilentDisplay> silent;
    if (c.screen == Screen::kSilent) silent.emplace();
    if (c.screen == Screen::kXServer) {
      kelb.emplace(*x_, "", c.streams);
    } else {
      dir.emplace();
      dir->Write("Kelb.ROM", c.ending == Ending::kByItself ? FixtureRomImage(fixture::kProbe) : WindowRom());
      dir->Write("Kelb.PRA", SavedPram());  // so that standard output holds a line to the end
      const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
      started.emplace(KELB_PROGRAM, std::vector<std::string>{}, dir->path(),
                      silent ? silent->Environment() : no_display, c.streams);
    }
    ChildProcess& program = kelb ? kelb->program() : *started;
    if (kelb) EndInTheWindow(c, *kelb, *x_);
    else EndWithoutTheWindow(c, program, silent);
    if (!program.WaitForExit(kTimeout)) {
      ADD_FAILURE() << "the program did not end: " << program.err();
      continue;
    }
    const ProcessResult& result = program.result();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_TRUE(result.err.ends_with(c.err_tail)) << result.err;
    EXPECT_EQ((kelb ? kelb->dir() : *dir).Read("Kelb.cfg"), DefaultConfig());
  }
}

}  // namespace
