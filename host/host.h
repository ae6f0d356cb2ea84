// The host layer as the rest of the emulator sees it: display modes, the host start and its
// restore, the fatal-signal handling and the wait of an idle processor. Nothing outside host/
// knows which host the emulator runs on.
#pragma once

#include <atomic>
#include <cstdint>

// Start-up and the display.
int StartHost();
int EnterGraphicsMode();
void LeaveGraphicsMode();
void SetTextScreenLines(int lines);
void ResetHost();
void RecalibrateAndRestart();

// The illegal-instruction end: back to the text console before its message.
void RestoreConsole();

// The ends of the program. The fatal end writes the configuration file through this hook,
// which the program sets at start-up.
extern void (*FatalEndWriteConfig)();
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

// Called by the STOP wait between its passes, so that an idle guest does not keep the host busy.
void HostIdle();
