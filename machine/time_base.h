// The time base: guest time counted in executed instructions (the processor core's instruction
// clock, cpu/instruction_clock.h, counts them). It steps the VIA every fourth instruction and
// makes the ticks: from the host's interval timer while it calibrates, from the instruction count
// once it knows how many instructions the host runs in a tick's time.
//
// The clock's countdown is kept at the distance to the next instruction at which anything can be
// seen to happen (a VIA step that can interrupt, a tick, the end of calibration, the mouse hold);
// everything between two such instructions is counted when it is needed.
#pragma once

#include <cstdint>

// At least 1; kept through resets until the next calibration. A host too fast for the word gets
// its largest value.
extern uint32_t InstructionsPerTick;
extern int32_t TickCount;          // every tick since program start
extern int32_t CalibrationGroups;  // groups of nine host ticks since the reset
extern int32_t TickInGroup;        // 0 to 8
// Whether the ticks come from host ticks (0) or from the instruction count (1) is
// TimeBaseCalibrated, which the host keeps beside the timers it chooses (host/host.h).

int TimeBaseInit();
void TimeBaseReset();

// One host tick of the calibration phase.
void HostTimerTick();

// Instructions since the last instruction-driven tick; while calibrating, since the reset. A fast
// host runs more than 2^32 of them in the calibration's 27 host ticks.
uint64_t InstructionsSinceTick();

// The VIA's clock: the steps due as of the current instruction, and the call the VIA makes when
// its next interrupting step may have come closer.
uint64_t TimeBaseViaSteps();
void TimeBaseScheduleChanged();

// With SkipMemoryTest the guest's mouse button is held at start; the VIA's port B read of the
// button line applies the hold again, so that it wins over the host mouse.
void ReapplyMouseButtonHold();

// One pass of the STOP wait (first_pass 1 at the start of a wait): the instructions of guest time
// that have passed since the last pass, at the calibrated rate in the host's time; 0 while
// calibrating, when the wait counts no time.
uint64_t TimeBaseStoppedTime(int first_pass);

// What the time base calls in other modules, set at start-up (shell/lifecycle.h); until then each
// does nothing. A test may put its own operations in place.
struct TimeBaseCalls {
  void (*stop_interval_timer)();
  int (*install_timer_interrupt)();
  void (*mouse_set_guest_position)();
  void (*copy_screen_to_vga)(const uint8_t* screen);  // the screen buffer shown
  void (*interrupt_source)(uint32_t source);
  void (*post_disk_insert_events)();
  void (*rtc_tick_second)();
};
extern TimeBaseCalls TimeBaseOut;
