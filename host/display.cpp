// The window that stands for the PC's monitor, keyboard and mouse: it shows video memory
// scaled to the window with its aspect kept, turns key events into the keyboard's scan codes
// and pointer events into the mouse driver's reports. SDL is known here and nowhere else, and so
// is the X library under it, for a connection that breaks.
//
// SDL and the libraries under it start threads of their own when the library starts and when the
// window and its renderer are made; those calls run with the signals held (SignalsHeld), so that
// such a thread inherits the mask and the program's signals all come to its one flow. Every other
// call runs with the signals open: a display that stops answering keeps the program in a call for
// as long as it does, and a termination signal meanwhile still takes the fatal end, which calls
// nothing of the window system (it only marks the display as back in text mode).
#include <SDL.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/message_text.h"
#include "base/signals_held.h"
#include "host/host.h"
#include "host/pc.h"
#include "host/picture.h"
#include "host/scan_codes.h"

namespace {

struct Display {
  bool tried = false;
  bool sdl_started = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool cursor_hidden = false;
  bool titled_stopped = false;
  uint16_t buttons = 0;
  uint32_t pixels[kPcScreenWidth * kPcScreenHeight] = {};
};

constinit Display g_display;

#if defined(__SANITIZE_ADDRESS__)
// In the instrumented build the leak checker looks at the libraries under SDL too: the message
// bus library keeps a buffer to the end, and the OpenGL drivers keep allocations past their
// unloading, where the checker cannot even name them. The software renderer loads no driver.
constexpr const char* kRenderDriver = "software";
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#else
constexpr const char* kRenderDriver = nullptr;  // the best that the display offers
#endif
std::atomic<bool> g_video_written{false};
std::atomic<bool> g_close_requested{false};
std::atomic<bool> g_display_lost{false};
std::atomic<bool> g_say_stopped{false};

constexpr const char* kRunningTitle = "Kelb";
constexpr const char* kStoppedTitle = "Kelb (stopped at the monitor: see the terminal)";

// Xlib calls this when the connection to the X server breaks (the server ended, or the
// connection was cut), and ends the process itself when it returns, so it does not return:
// losing the display ends the program as closing the window does, with the normal end, and
// nothing more is asked of the window system, whose connection is gone. It runs on the main
// flow inside the window call that met the break.
int DisplayConnectionLost(::Display*) {
  if (g_display_lost.exchange(true)) _exit(0);  // met again while the normal end exits
  std::fputs("Kelb: The connection to the display was lost.\n", stderr);
  HostOut.normal_end();
  return 0;  // no normal end to take: Xlib's own end
}

void SayNoWindow(const std::string& why) {
  std::fprintf(stderr, "Kelb: No window (%s): Kelb runs in the terminal only; Ctrl-C ends the program.\n",
               why.c_str());
}

// The display that the environment names, for the message when it cannot be opened: "the X
// display ":0"", or the Wayland one.
std::string NamedDisplay() {
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool wayland = driver && std::strcmp(driver, "wayland") == 0;
  const char* name = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  return std::string(wayland ? "the Wayland display " : "the X display ") + Quoted(name ? name : "");
}

void SayDisplayNotOpened(const char* why) { SayNoWindow(NamedDisplay() + " could not be opened: " + why); }

// Which window system to ask: the one that the environment names, or none at all when it names
// none (SDL would otherwise try them in turn and settle on one that shows nothing).
bool ChooseVideoDriver() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (set("SDL_VIDEODRIVER")) return true;
  if (set("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  else if (set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  else return false;
  return true;
}

// Xlib waits for the X server's answer for as long as it takes, and a server that accepts and
// never answers would keep the library's start, which holds the signals, waiting for ever. The
// first connection is made here with them open, so that a termination signal meanwhile takes the
// fatal end; the library's start then finds a server that has answered.
// False when there is no server to answer under the name.
bool WaitForTheXServer() {
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!driver || std::strcmp(driver, "x11") != 0) return true;
  XInitThreads();  // before any other call of Xlib's, for the library's threads
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

bool OpenWindow() {
  if (!ChooseVideoDriver()) {
    SayNoWindow("no display is named");
    return false;
  }
  if (!WaitForTheXServer()) {
    SayDisplayNotOpened("no X server answers there");
    return false;
  }
  SignalsHeld held;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program has its own
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (kRenderDriver) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, kRenderDriver);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // nor for the window's own pixels
  }
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  Display& d = g_display;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SayDisplayNotOpened(SDL_GetError());
    SDL_Quit();
    return false;
  }
  d.sdl_started = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    SayNoWindow("the video driver shows nothing");
    PcDisplayClose();
    return false;
  }
  if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(DisplayConnectionLost);
  d.window = SDL_CreateWindow(kRunningTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPcScreenWidth,
                              kPcScreenHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (d.window) d.renderer = SDL_CreateRenderer(d.window, -1, 0);
  if (d.renderer)
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  kPcScreenWidth, kPcScreenHeight);
  if (!d.texture) {
    SayNoWindow(SDL_GetError());
    PcDisplayClose();
    return false;
  }
  SDL_StopTextInput();  // key events only: no input method
  return true;
}

// Where the 640 x 480 screen lies in the window's drawable: as large as fits, aspect kept,
// centred.
SDL_Rect ScreenRectIn(int width, int height) {
  SDL_Rect rect;
  if (static_cast<int64_t>(width) * kPcScreenHeight <= static_cast<int64_t>(height) * kPcScreenWidth) {
    rect.w = width;
    rect.h = static_cast<int>(static_cast<int64_t>(width) * kPcScreenHeight / kPcScreenWidth);
  } else {
    rect.h = height;
    rect.w = static_cast<int>(static_cast<int64_t>(height) * kPcScreenWidth / kPcScreenHeight);
  }
  rect.x = (width - rect.w) / 2;
  rect.y = (height - rect.h) / 2;
  return rect;
}

void ExpandVideoMemory(uint32_t* pixels) {
  for (uint32_t i = 0; i < kPcScreenWidth * kPcScreenHeight / 8; ++i) {
    const uint8_t byte = PcVideoMemory[i];
    for (int bit = 0; bit < 8; ++bit) *pixels++ = (byte & (0x80 >> bit)) ? 0xFFFFFFFFu : 0xFF000000u;
  }
}

void Present() {
  Display& d = g_display;
  ExpandVideoMemory(d.pixels);
  SDL_UpdateTexture(d.texture, nullptr, d.pixels, kPcScreenWidth * sizeof(uint32_t));
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(d.renderer, &width, &height);
  const SDL_Rect target = ScreenRectIn(width, height);
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, &target);
  SDL_RenderPresent(d.renderer);
}

// ---- Keyboard ------------------------------------------------------------------------------

void SendKey(const SDL_KeyboardEvent& key) {
  const KeyTransition transition = key.state == SDL_RELEASED ? KeyTransition::kRelease
                                   : key.repeat                ? KeyTransition::kRepeat
                                                               : KeyTransition::kPress;
  // SDL's scan codes are the keys' USB usages.
  const ScanCodeBytes sent = ScanCodesForUsbKey(static_cast<uint16_t>(key.keysym.scancode), transition);
  for (size_t i = 0; i < sent.count; ++i) PcKeyboardSend(sent.bytes[i]);
}

// ---- Mouse ---------------------------------------------------------------------------------

// The mouse driver's coordinates: the pixel of the guest picture under the pointer, held to the
// picture's edges. The host's own cursor is hidden over the picture, where the guest draws its
// own.
void ReportPointer(int window_x, int window_y, uint16_t causes) {
  Display& d = g_display;
  int width = 0, height = 0;
  SDL_GetWindowSize(d.window, &width, &height);
  const SDL_Rect screen = ScreenRectIn(width, height);
  if (screen.w <= 0 || screen.h <= 0) return;
  constexpr int kLeft = kPictureLeft, kTop = kPictureTop, kWidth = kGuestScreenWidth, kHeight = kGuestScreenHeight;
  const int x = (window_x - screen.x) * static_cast<int>(kPcScreenWidth) / screen.w - kLeft;
  const int y = (window_y - screen.y) * static_cast<int>(kPcScreenHeight) / screen.h - kTop;
  const bool over_picture = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
  if (over_picture == !d.cursor_hidden) {
    SDL_ShowCursor(over_picture ? SDL_DISABLE : SDL_ENABLE);
    d.cursor_hidden = over_picture;
  }
  const auto held = [](int value, int limit) { return static_cast<uint16_t>(value < 0 ? 0 : value >= limit ? limit - 1 : value); };
  PcMouseReport(causes, d.buttons, held(x, kWidth), held(y, kHeight));
}

void ReportButton(const SDL_MouseButtonEvent& button) {
  static const struct {
    uint8_t sdl;
    uint16_t bit, down, up;
  } kButtons[] = {
      {SDL_BUTTON_LEFT, 1, kPcMouseLeftDown, kPcMouseLeftUp},
      {SDL_BUTTON_RIGHT, 2, kPcMouseRightDown, kPcMouseRightUp},
      {SDL_BUTTON_MIDDLE, 4, kPcMouseMiddleDown, kPcMouseMiddleUp},
  };
  for (const auto& b : kButtons) {
    if (b.sdl != button.button) continue;
    const bool down = button.state == SDL_PRESSED;
    g_display.buttons = static_cast<uint16_t>(down ? g_display.buttons | b.bit : g_display.buttons & ~b.bit);
    ReportPointer(button.x, button.y, down ? b.down : b.up);
  }
}

void TakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      g_close_requested = true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      SendKey(event.key);
      break;
    case SDL_MOUSEMOTION:
      ReportPointer(event.motion.x, event.motion.y, kPcMouseMoved);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ReportButton(event.button);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) g_close_requested = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        g_video_written = true;
      break;
    default:
      break;
  }
}

void ShowTitle() {
  Display& d = g_display;
  const bool stopped = g_say_stopped.load();
  if (stopped == d.titled_stopped) return;
  SDL_SetWindowTitle(d.window, stopped ? kStoppedTitle : kRunningTitle);
  d.titled_stopped = stopped;
}

}  // namespace

bool PcDisplayOpen() {
  if (!g_display.tried) {
    g_display.tried = true;
    if (OpenWindow()) PcStartInputTimer();
  }
  return PcDisplayAvailable();
}

bool PcDisplayAvailable() { return g_display.texture != nullptr; }

void PcDisplayDoWithout() {
  if (!PcDisplayAvailable()) g_display.tried = true;
}

void PcDisplayClose() {
  PcStopInputTimer();
  auto& d = g_display;
  // A lost display is only forgotten: its library would meet the broken connection again.
  if (!g_display_lost.load()) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    if (d.renderer) SDL_DestroyRenderer(d.renderer);
    if (d.window) SDL_DestroyWindow(d.window);
    if (d.sdl_started) SDL_Quit();  // all of it, the libraries it started included
  }
  d.sdl_started = false;
  d.texture = nullptr;
  d.renderer = nullptr;
  d.window = nullptr;
}

void PcVideoMemoryWritten() { g_video_written.store(true, std::memory_order_relaxed); }

void PcDisplayPoll() {
  if (!PcDisplayAvailable()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) TakeEvent(event);
  if (g_video_written.exchange(false)) Present();
  ShowTitle();
}

bool PcDisplayCloseRequested() { return g_close_requested.load(); }

void PcDisplaySayStopped(bool stopped) { g_say_stopped.store(stopped); }
