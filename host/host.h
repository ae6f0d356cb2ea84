// The host layer as the rest of the emulator sees it: display modes, the host start and its
// restore, the fatal-signal handling, the console and the wait of an idle processor. Nothing
// outside host/ knows which host the emulator runs on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/file_replacement.h"

// Start-up and the display.
int StartHost();
int EnterGraphicsMode();
void LeaveGraphicsMode();
void SetTextScreenLines(int lines);
void ResetHost();
void RecalibrateAndRestart();

// The illegal-instruction end: back to the text console before its message.
void RestoreConsole();
// A host set-up that the host refuses: back to the console, the message on the error stream,
// then the fatal end through the first user signal.
[[noreturn]] void HostSetUpFailure(const char* message);
extern uint32_t SavedVideoMode;  // the display mode found at start-up, back at the normal end

// The ends of the program. The fatal end runs in a signal handler, where the standard library
// must not be used (the signal may have come while it held a lock or was allocating): it saves
// the settings with system calls alone, from what the program prepared on the main flow at
// start-up and before every run, through HostOut.prepare_fatal_end_config. The file may have
// been replaced since: the fatal end finds it again, and decides again on one that changed.
struct ConfigForFatalEnd {
  std::string name;   // the configuration file as the user named it
  FileTarget target;  // where the write goes, and why it may not (target.why_not)
  std::string text;   // the whole file
  // Why the existing file under the path may not be replaced, in the buffer, empty when it may;
  // system calls only.
  void (*why_not_replaced)(const char* path, char* why, size_t capacity) = nullptr;
};
// Prepares what the fatal end saves, on the main flow: when the exception handler is installed
// and before every run (nothing changes the settings between the two at start-up).
void KeepConfigForFatalEnd();
// From the program's start to its exit: a write to a pipe whose reader has gone fails (EPIPE) and
// is reported as any failed write is, instead of ending the program. A SIGPIPE that another
// process sends keeps its meaning: the default action, and the fatal end while the fatal signals
// are installed.
void InstallBrokenPipeHandler();
void InstallExceptionHandler();
void ExceptionHandler(int signal);
[[noreturn]] void FatalExit(const char* text);
void RestoreDefaultSignals();
void RestoreHostAtExit();
void RestoreHost();  // the host restore of the normal end; does nothing when the host is not started
extern std::atomic<uint32_t> ConsoleRestored;
extern std::atomic<uint32_t> FatalSignalEntered;
extern std::atomic<uint32_t> FatalExitTaken;
extern std::atomic<uint32_t> GraphicsModeActive;

// True while the guest's screen is shown in a window (and so the hot keys can be typed).
bool HostHasWindow();

// Called by the STOP wait between its passes, so that an idle guest does not keep the host busy.
void HostIdle();

// Called by the monitor before it reads a line: waits until the console has input, keeping the
// window alive meanwhile. False when the user closed the window instead, which the monitor
// takes as the end of its input.
bool HostWaitForConsoleInput();

// The copy made on every tick: a guest screen in the format of base/guest_screen.h, wherever the
// caller keeps it, shown in graphics mode; nothing for a null screen.
void CopyScreenToVga(const uint8_t* screen);

// The host mouse as its driver last reported it (position in the driver's coordinates, buttons:
// bit 0 left, 1 right, 2 middle). The time base also writes the buttons while it holds the
// guest's button at start.
extern std::atomic<int32_t> HostMouseX;
extern std::atomic<int32_t> HostMouseY;
extern std::atomic<uint32_t> HostMouseButtons;
extern std::atomic<uint32_t> MouseHooked;  // 1 while the mouse driver's event routine is ours
int InstallMouseHandler();
void RemoveMouseHandler();  // safe in a signal handler
struct PcMouseEvent;
void MouseCallback(const PcMouseEvent& event);  // the mouse driver's event routine

// The host timers: the interval timer whose ticks calibrate the time base, and the 60 Hz timer
// that only keeps the time of day once calibration has ended. TimeBaseCalibrated says which one
// runs; the ends of the program stop that one.
//
// TimeBaseCalibrated: 0 while the time base calibrates on host ticks, 1 once its ticks come from
// the instruction count. The time base sets it when it switches the timers and at every reset;
// the host reads it, in its keyboard handler too, and clears it when it restarts the machine. It
// lives here, beside the timers it chooses, so that the host needs nothing of the machine.
extern std::atomic<uint32_t> TimeBaseCalibrated;
int StartIntervalTimer();
void StopIntervalTimer();  // also drops the host ticks not yet performed
void TimerSignalHandler(int signal);
int InstallTimerInterrupt();
void RemoveTimerInterrupt();
void TimerInterrupt(int signal);
void StopActiveHostTimer();
// The 60 Hz timer's bookkeeping: its input clocks not yet making a BIOS tick, and the BIOS tick
// count it keeps meanwhile, which its removal writes back to this host's time of day.
extern std::atomic<uint32_t> PitAccumulator;
extern std::atomic<uint32_t> PrivateBiosTicks;
extern uint32_t BiosTickCount;
// Host ticks that came while the processor was held at the monitor's prompt: dropped before it
// runs again, so that they do not count toward a calibration.
void DiscardHeldHostTicks();

// What the host calls in the layers beside and above it, set at start-up; until then each does
// nothing. The host reaches the emulated machine, its disk drives and the program's ends only
// through these, with one exception: the processor core's run-control words (cpu/m68k.h), which
// its handlers change by single stores and read-modify-writes (the special flags that stop the
// execution loop, ask for an interrupt check or mark recorded work, the quit request, DebuggerFlag
// and DriveToMount), and the interrupt mask, which it reads before it posts key events. Else it
// includes only base/: the settings, the file writer, the guest screen's format, the host tick.
struct HostCalls {
  void (*host_timer_tick)();  // one host tick of the time base's calibration
  void (*post_mac_event)(uint16_t what, uint32_t message, uint16_t modifiers);  // a key event
  void (*restart_machine)();  // every device and the processor reset
  // What the fatal end will save, prepared on the main flow; false when nothing could be.
  bool (*prepare_fatal_end_config)(ConfigForFatalEnd& prepared);
  // The normal end, taken when the display is lost, as closing the window does; it does not
  // return (until it is set, the caller's own end follows).
  void (*normal_end)();
  // 1 when the drive holds an image, 0 when it is empty, -1 for no such drive; only reads, so the
  // keyboard interrupt's insert-disk keys may call it (until it is set, no drive is there).
  int (*drive_has_image)(int drive);
};
extern HostCalls HostOut;
