// The VIA and the time base as they run (brought up to date only where something can be seen)
// against a straightforward model that steps the VIA on every fourth instruction and does the
// time base's work before every instruction. Both run the same scenarios: register accesses in
// the middle of an instruction, interrupt masks, host ticks, resets and runs of instructions; the
// register values read, the instructions before which the interrupt is entered, the ticks and the
// calibration must be the same, compared after every action and, in a second pass, after every
// instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/configuration.h"
#include "host/host.h"
#include "machine/time_base.h"
#include "machine/via.h"
#include "time_base_bench.h"

namespace {

// Puts the real VIA and time base, driven through TimeBaseBench, and a plain model beside them
// through the same list of actions. Comparison::Perform carries out each action on both sides, and
// Compare then sets registers, counters and logs against each other. Only a run action takes
// instructions; accesses, masks, host ticks and resets fall between two of them. The real side
// keeps its state in globals, so the Comparison constructor brings those to the model's starting
// values before a scenario begins.
constexpr uint8_t kKeyboardAnswer = 0x5A;

// ---- The model ----------------------------------------------------------------------------

struct ModelVia {
  // The counters rely on 16-bit wraparound: one started at 0 goes to 65535 at its first step and
  // runs out after 65,536.
  uint16_t t1c = 0, t1l = 0, t2c = 0;
  uint8_t sr = 0, acr = 0, pcr = 0, ifr = 0, ier = 0;
  bool t1_running = false, t2_running = false, armed = false, pending = false;
  // Counts on below zero when the interrupt at 0 is refused, so it meets 0 once per transfer.
  int32_t delay = 0;
  uint32_t mask = 0;
  std::vector<uint64_t> entries;
  std::vector<uint8_t> sent;
  // Counted from 1 and raised before an instruction's work, so an entry carries the number of the
  // instruction it comes before. An interrupt from a host tick gets the number of the last
  // instruction run.
  uint64_t now = 0;

  // The assignment wipes the whole object, so the processor's mask and the logs are put aside
  // first. Compare checks the logs over the whole scenario, resets included.
  void Reset() {
    const uint32_t keep_mask = mask;
    std::vector<uint64_t> keep_entries = std::move(entries);
    std::vector<uint8_t> keep_sent = std::move(sent);
    const uint64_t keep_now = now;
    *this = {};
    mask = keep_mask;
    entries = std::move(keep_entries);
    sent = std::move(keep_sent);
    now = keep_now;
  }

  // Mask 1 holds off further entries until a kMask action lowers it to 0, as the handler's RTE
  // would. The flags stay set, so a timer flag that is still up enters again at the next step.
  void Accept() {
    entries.push_back(now);
    mask = 1;
  }
  void Check() {
    if ((ifr & 0x80) && mask == 0) Accept();
  }

  void Step() {
    if (pending) {
      // The floor avoids signed overflow and keeps the count from coming round to 0 a second time.
      if (delay > std::numeric_limits<int32_t>::min()) --delay;
      if (delay == 0) {
        if (ier & 0x04) ifr |= 0x84;
        // Under a mask the completion is refused: the flag stays in ifr and pending stays true.
        // Lowering the mask does not by itself let Step enter it later, since delay has passed 0
        // and the closing test looks at timer flags only; the next Raise does.
        if ((ifr & 0x80) && mask == 0) {
          pending = false;
          Accept();
        }
      }
    }
    if (t1_running) {
      --t1c;
      if (t1c == 0) {
        // Free-run reloads in the step that reaches 0. With latch 3, started before the first
        // instruction, the counter runs out at instruction 12 and then every 12 instructions.
        if (acr & 0x40)
          t1c = t1l;
        else
          t1_running = false;
        // A disabled timer leaves no flag, so enabling it afterwards does not bring up an expiry
        // already past.
        if (ier & 0x40) ifr |= 0xC0;
      }
    }
    if (t2_running) {
      --t2c;
      if (t2c == 0) {
        t2_running = false;
        if (ier & 0x20) ifr |= 0xA0;
      }
    }
    // Tests the timer flags and not bit 7. Writing 0xE0 to IFR sets 0x60 without bit 7, and the
    // next unmasked step still enters the interrupt.
    if ((ifr & 0x60) && mask == 0) Accept();
  }

  // Check runs even when this source is disabled, so a tick can bring in an interrupt that an
  // earlier source left waiting in bit 7.
  void Raise(uint32_t source) {
    const uint8_t flags[7] = {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    if (ier & flags[source]) ifr |= 0x80 | flags[source];
    Check();
  }

  // Modes 0 to 3 take the keyboard's answer and drop a written value; modes 4 to 7 send the
  // written byte, or the present sr when a read started the transfer. Clearing armed allows one
  // transfer per ACR write.
  void Transfer(const uint32_t* written) {
    const uint32_t mode = (acr >> 2) & 7;
    if (mode < 4) {
      sr = kKeyboardAnswer;
    } else {
      if (written) sr = static_cast<uint8_t>(*written);
      sent.push_back(sr);
    }
    // 127 steps are 508 instructions when the step phase is at its start.
    delay = 127;
    pending = true;
    armed = false;
  }

  // Bit 7 of the value chooses between setting and clearing the other bits. Setting leaves the
  // register's own bit 7 alone, but clearing drops it too: 0x01 written over 0xC2 gives 0x42.
  static void SetOrClear(uint8_t& reg, uint32_t value) {
    reg = (value & 0x80) ? static_cast<uint8_t>(reg | (value & 0x7F)) : static_cast<uint8_t>(reg & (0x7F - (value & 0x7F)));
  }

  // Reading has effects: 4 and 8 clear their timer's flag but leave bit 7, so 0xC0 becomes 0x80,
  // and 10 can start a transfer. Each side must therefore be read exactly once per action.
  uint32_t Read(uint32_t reg) {
    switch (reg) {
      case 4: ifr &= ~0x40; return t1c & 0xFF;
      case 5: return t1c >> 8;
      case 6: return t1l & 0xFF;
      case 7: return t1l >> 8;
      case 8: ifr &= ~0x20; return t2c & 0xFF;
      case 9: return t2c >> 8;
      case 10: if (armed) Transfer(nullptr); return sr;
      case 11: return acr;
      case 12: return pcr;
      case 13: return ifr;
      case 14: return ier;
    }
    return 0;
  }

  // Values must fit a byte, since the low-byte cases OR them in unmasked.
  void Write(uint32_t reg, uint32_t value) {
    switch (reg) {
      case 4: ifr &= ~0x40; t1c = static_cast<uint16_t>((t1c & 0xFF00) | value); break;
      case 5: t1c = static_cast<uint16_t>((t1c & 0xFF) | value << 8); break;
      case 6: t1l = static_cast<uint16_t>((t1l & 0xFF00) | value); break;
      // Starts timer 1 from the latch, whereas 4 and 5 change the counter in place and leave it
      // running or stopped.
      case 7: t1l = static_cast<uint16_t>((t1l & 0xFF) | value << 8); ifr &= ~0x40; t1c = t1l; t1_running = true; break;
      case 8: t2c = static_cast<uint16_t>((t2c & 0xFF00) | value); break;
      // The low byte stays where the count has brought it: timer 2 started at 16 stands at 9 after
      // 30 instructions, and writing 0 here goes on from 9, not 16.
      case 9: ifr &= ~0x20; t2_running = true; t2c = static_cast<uint16_t>((t2c & 0xFF) | value << 8); break;
      case 10: if (armed) Transfer(&value); break;
      // Mode 0 disarms, but a transfer already pending runs to its end.
      case 11: acr = static_cast<uint8_t>(value); armed = ((acr >> 2) & 7) != 0; break;
      case 12: pcr = static_cast<uint8_t>(value); break;
      case 13: SetOrClear(ifr, value); break;
      case 14: SetOrClear(ier, value); break;
    }
  }
};

struct ModelTimeBase {
  ModelVia via;
  // Host ticks do not clear this, so during calibration it holds the whole count since the reset.
  uint64_t since = 0;
  uint32_t ipt = 0;
  int32_t ticks = 0, groups = 0, in_group = 0, step_counter = 0;
  bool calibrated = false;
  bool skip_memory_test = false;
  uint32_t buttons = 0;
  std::vector<std::string> calls;

  // ticks and ipt survive. Clearing step_counter moves the phase: after 6 instructions and a
  // reset, the next VIA step comes at instruction 10 instead of 8.
  void Reset() {
    since = 0;
    groups = 0;
    calibrated = false;
    step_counter = 0;
    in_group = 0;
  }

  // Source 5 goes before source 6. If its interrupt is entered, the mask is then 1 and the ninth
  // tick's flag has to wait.
  bool TickWork() {
    ++in_group;
    ++ticks;
    via.Raise(5);
    if (in_group != 9) return false;
    in_group = 0;
    calls.push_back("RtcTickSecond");
    via.Raise(6);
    return true;
  }

  // The order counts: the VIA steps before calibration is checked, and a calibration that ends
  // here can tick in the same instruction.
  void InstructionTick() {
    ++via.now;
    ++since;
    ++step_counter;
    if (skip_memory_test) {
      // Tick 30 lies between the two holds and leaves the host's value. As ticks outlives a reset,
      // the hold does not come back.
      if (ticks <= 29)
        buttons = 1;
      else if (ticks >= 31 && ticks <= 34)
        buttons = 0;
    }
    if ((step_counter & 3) == 0) {
      step_counter = 0;
      via.Step();
    }
    if (!calibrated && groups > 2) {
      // 2,700,005 instructions over three groups give 100,000. The lower bound keeps the modulo
      // below from dividing by zero: 51 instructions over ten groups would give 0.
      ipt = static_cast<uint32_t>(std::clamp<uint64_t>(since / (9u * static_cast<uint64_t>(groups)), 1, 0xFFFFFFFF));
      calls.push_back("StopIntervalTimer");
      calls.push_back("InstallTimerInterrupt");
      calibrated = true;
    }
    // since is not cleared when calibration ends, so the first tick comes at the next multiple:
    // after 2,700,005 that is 2,800,000, or 99,995 instructions later.
    if (calibrated && since % ipt == 0) {
      since = 0;
      TickWork();
    }
  }

  // Groups are counted for host ticks only; InstructionTick ignores TickWork's result.
  void HostTimerTick() {
    if (TickWork()) ++groups;
  }
};

// ---- Scenarios ----------------------------------------------------------------------------

enum class Op { kRun, kRead, kWrite, kMask, kHostTicks, kReset, kHostButton, kButtonRead };

// The meaning of a and b depends on op: a count, register, mask or button value in a, and the
// value written in b.
struct Action {
  Op op;
  uint32_t a = 0;
  uint32_t b = 0;
};

std::string Describe(const Action& action) {
  switch (action.op) {
    case Op::kRun: return "run " + std::to_string(action.a);
    case Op::kRead: return "read " + std::to_string(action.a);
    case Op::kWrite: return "write " + std::to_string(action.a) + " " + std::to_string(action.b);
    case Op::kMask: return "mask " + std::to_string(action.a);
    case Op::kHostTicks: return "host ticks " + std::to_string(action.a);
    case Op::kReset: return "reset";
    case Op::kHostButton: return "host button " + std::to_string(action.a);
    case Op::kButtonRead: return "button read";
  }
  return "?";
}

struct Scenario {
  std::string name;
  bool skip_memory_test;
  std::vector<Action> actions;
};

Action Run(uint32_t n) { return {Op::kRun, n}; }
Action Rd(uint32_t reg) { return {Op::kRead, reg}; }
Action Wr(uint32_t reg, uint32_t value) { return {Op::kWrite, reg, value}; }
Action Mask(uint32_t mask) { return {Op::kMask, mask}; }
Action Ticks(uint32_t n) { return {Op::kHostTicks, n}; }

// A kHostButton or tick needs at least one instruction before the next kButtonRead, because the
// model applies the hold only in InstructionTick.
std::vector<Scenario> HandWrittenScenarios() {
  return {
      {"T1 free-run interrupts with the handler's RTE", false,
       {Wr(14, 0xC0), Wr(11, 0x40), Wr(6, 3), Wr(7, 0), Run(13), Mask(0), Rd(4), Run(40), Rd(13), Mask(0), Run(50),
        Rd(4), Mask(0), Run(7)}},
      {"T1 flag left set while masked", false,
       {Mask(3), Wr(14, 0xC0), Wr(6, 1), Wr(7, 0), Run(41), Mask(0), Run(9), Rd(5), Mask(0), Run(3), Rd(4), Run(20)}},
      {"T2 one-shot and reload mid-count", false,
       {Wr(14, 0xA0), Wr(8, 0x10), Wr(9, 0), Run(30), Wr(9, 0), Run(17), Rd(9), Rd(8), Run(100), Mask(0), Run(70)}},
      {"counter bytes written while running", false,
       {Wr(14, 0xC0), Wr(6, 0), Wr(7, 1), Run(9), Wr(5, 0), Run(2), Wr(4, 2), Run(5), Rd(4), Wr(5, 0), Run(40)}},
      {"shift completion refused then raised", false,
       {Wr(14, 0x84), Wr(11, 0x1C), Mask(2), Run(3), Wr(10, 0x16), Run(600), Mask(0), Run(20), Ticks(1), Run(3)}},
      {"shift completion taken", false,
       {Wr(14, 0x84), Wr(11, 0x0C), Run(1), Rd(10), Run(507), Run(2), Wr(11, 0x1C), Wr(10, 0x36), Run(1000)}},
      {"IFR written to set timer flags", false, {Mask(1), Wr(13, 0xE0), Run(10), Mask(0), Run(3), Wr(13, 0x7F), Run(9)}},
      {"reset mid-step changes the step phase", false,
       {Wr(14, 0xA0), Wr(8, 5), Wr(9, 0), Run(6), {Op::kReset}, Wr(14, 0xA0), Wr(8, 3), Wr(9, 0), Run(30)}},
      {"calibration: 2,700,005 instructions", false,
       {Run(2700004), Ticks(27), Run(1), Wr(14, 0x83), Run(100000), Run(1000000), Mask(0), Run(200000)}},
      {"calibration: exactly 2,700,000 ticks at once", false,
       {Wr(14, 0x82), Run(2699999), Ticks(27), Run(1), Run(3), Mask(0), Run(100001)}},
      {"calibration with ten groups and few instructions", false,
       {Run(50), Ticks(90), Run(1), Wr(14, 0x83), Run(30), Mask(0), Run(1), Mask(0), Run(1), Mask(0), Run(5)}},
      {"one-second ticks interrupt too", false,
       {Wr(14, 0x81), Run(20), Ticks(9), Mask(0), Ticks(8), Mask(0), Ticks(1), Run(2)}},
      {"ticks and timers together", false,
       {Run(27000), Ticks(27), Run(1), Wr(14, 0xE3), Wr(11, 0x40), Wr(6, 0x40), Wr(7, 0x01), Run(3000), Mask(0),
        Run(500), Mask(0), Rd(4), Rd(8), Mask(0), Run(4000)}},
      {"mouse hold across the first ticks", true,
       {Run(3), {Op::kButtonRead}, Ticks(29), Run(1), {Op::kHostButton, 0}, Run(1), {Op::kButtonRead}, Ticks(1),
        {Op::kHostButton, 2}, Run(2), {Op::kButtonRead}, Ticks(1), Run(1), {Op::kButtonRead}, Ticks(3), Run(1),
        {Op::kButtonRead}, Ticks(1), {Op::kHostButton, 4}, Run(5), {Op::kButtonRead}, Ticks(5), Run(1),
        {Op::kButtonRead}}},
  };
}

// Random scenarios over the registers that count, with short runs and, in half of them, long ones.
std::vector<Scenario> RandomScenarios(int count) {
  std::vector<Scenario> scenarios;
  for (int seed = 1; seed <= count; ++seed) {
    // Seeding with the number in the scenario's name lets a failing one be run again by itself.
    std::mt19937 random(static_cast<unsigned>(seed));
    auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    Scenario scenario{"random " + std::to_string(seed), seed % 5 == 0, {}};
    const bool long_runs = seed % 2 == 1;  // the others are compared after every instruction too
    bool calibrating = true;
    for (int i = 0; i < 120; ++i) {
      switch (pick(16)) {
        case 0: case 1: case 2: scenario.actions.push_back(Run(1 + pick(12))); break;
        case 3: case 4: scenario.actions.push_back(Run(1 + pick(3000))); break;
        case 5: scenario.actions.push_back(Run(1 + pick(long_runs ? 300000 : 300))); break;
        // Values below 40, with extra zeros, keep many counts short enough to run out within the
        // runs.
        case 6: scenario.actions.push_back(Wr(4 + pick(6), pick(4) == 0 ? 0 : pick(40))); break;
        // 0x65 leaves out 0x02, the flag of source 5, so here ticks interrupt through the ninth
        // one or through a bit 7 already standing.
        case 7: scenario.actions.push_back(Wr(14, (pick(2) << 7) | (pick(128) & 0x65))); break;
        case 8: scenario.actions.push_back(Wr(13, (pick(2) << 7) | pick(128))); break;
        case 9: scenario.actions.push_back(Wr(11, (pick(2) << 6) | (pick(8) << 2))); break;
        case 10: scenario.actions.push_back(pick(2) ? Rd(10) : Wr(10, pick(256))); break;
        case 11: scenario.actions.push_back(Rd(4 + pick(11))); break;
        case 12: scenario.actions.push_back(Mask(pick(3) == 0 ? 1 : 0)); break;
        case 13:
          // Host ticks come freely at first so that many scenarios get through calibration, and
          // rarely afterwards.
          if (calibrating || pick(4) == 0) scenario.actions.push_back(Ticks(1 + pick(14)));
          if (pick(3) == 0) calibrating = false;
          break;
        case 14:
          if (pick(6) == 0) scenario.actions.push_back({Op::kReset});
          break;
        case 15:
          scenario.actions.push_back({Op::kHostButton, pick(8)});
          scenario.actions.push_back(Run(1 + pick(5)));
          scenario.actions.push_back({Op::kButtonRead});
          break;
      }
    }
    scenarios.push_back(std::move(scenario));
  }
  return scenarios;
}

// ---- The comparison -----------------------------------------------------------------------

class Comparison {
 public:
  Comparison(const Scenario& scenario, bool every_instruction)
      : every_instruction_(every_instruction) {
    Config.SkipMemoryTest = scenario.skip_memory_test ? 1 : 0;
    model_.skip_memory_test = scenario.skip_memory_test;
    // TimeBaseReset keeps these two, so a value from the previous scenario would differ from the
    // fresh model.
    TickCount = 0;
    InstructionsPerTick = 0;
    tb_.keyboard_answer = kKeyboardAnswer;
    tb_.SetMask(0);
    TimeBaseReset();  // the hold applies from the first instruction on
  }

  void Perform(const Action& action) {
    switch (action.op) {
      case Op::kRun:
        if (every_instruction_) {
          // Stops at the first difference, since later instructions would mostly repeat it.
          for (uint32_t i = 0; i < action.a && !testing::Test::HasFailure(); ++i) {
            Instruction(1);
            Compare("instruction");
          }
        } else {
          // The whole count goes to the bench in one call, without a look at the state in between.
          Instruction(action.a);
        }
        break;
      case Op::kRead: EXPECT_EQ(tb_.Read(action.a), model_.via.Read(action.a)); break;
      case Op::kWrite:
        tb_.Write(action.a, action.b);
        model_.via.Write(action.a, action.b);
        break;
      case Op::kMask:
        tb_.SetMask(action.a);
        model_.via.mask = action.a;
        break;
      case Op::kHostTicks:
        for (uint32_t i = 0; i < action.a; ++i) {
          tb_.HostTicks(1);
          model_.HostTimerTick();
        }
        break;
      case Op::kReset:
        ViaReset();
        TimeBaseReset();
        model_.via.Reset();
        model_.Reset();
        break;
      case Op::kHostButton:
        HostMouseButtons = action.a;
        model_.buttons = action.a;
        break;
      case Op::kButtonRead:
        // The model needs no counterpart, its last instruction having applied the hold already.
        ReapplyMouseButtonHold();
        EXPECT_EQ(HostMouseButtons.load(), model_.buttons);
        break;
    }
    Compare("action");
  }

 private:
  void Instruction(uint32_t count) {
    tb_.Instructions(count);
    for (uint32_t i = 0; i < count; ++i) model_.InstructionTick();
    // The bench notes an interrupt and goes on at mask 1, as the model does.
  }

  void Compare(const char* where) {
    SCOPED_TRACE(where);
    const ViaRegisters& via = ViaState();
    const ModelVia& m = model_.via;
    EXPECT_EQ(via.t1_counter, m.t1c);
    EXPECT_EQ(via.t2_counter, m.t2c);
    EXPECT_EQ(via.t1_latch, m.t1l);
    EXPECT_EQ(via.ifr, m.ifr);
    EXPECT_EQ(via.ier, m.ier);
    EXPECT_EQ(via.sr, m.sr);
    EXPECT_EQ(via.Timer1Running, m.t1_running);
    EXPECT_EQ(via.Timer2Running, m.t2_running);
    EXPECT_EQ(via.ShiftArmed, m.armed);
    EXPECT_EQ(via.ShiftPending, m.pending);
    EXPECT_EQ(via.ShiftDelay, m.delay);
    EXPECT_EQ(m68k_cpu.interrupt_mask, m.mask);
    EXPECT_EQ(tb_.entries, m.entries);
    EXPECT_EQ(tb_.keyboard_commands, m.sent);
    EXPECT_EQ(TickCount, model_.ticks);
    EXPECT_EQ(TickInGroup, model_.in_group);
    EXPECT_EQ(CalibrationGroups, model_.groups);
    EXPECT_EQ(TimeBaseCalibrated.load(), model_.calibrated ? 1u : 0u);
    EXPECT_EQ(InstructionsPerTick, model_.ipt);
    EXPECT_EQ(InstructionsSinceTick(), model_.since);
    // The bench also logs calls such as CopyScreenToVga that the model does not make, so only the
    // three shared names are compared, in their order.
    std::vector<std::string> calls;
    for (const std::string& call : tb_.calls)
      if (call == "RtcTickSecond" || call == "StopIntervalTimer" || call == "InstallTimerInterrupt") calls.push_back(call);
    EXPECT_EQ(calls, model_.calls);
  }

  TimeBaseBench tb_;
  ModelTimeBase model_;
  bool every_instruction_;
};

void RunScenario(const Scenario& scenario, bool every_instruction) {
  SCOPED_TRACE(scenario.name + (every_instruction ? ", compared after every instruction" : ""));
  Comparison comparison(scenario, every_instruction);
  for (size_t i = 0; i < scenario.actions.size() && !testing::Test::HasFailure(); ++i) {
    SCOPED_TRACE("action " + std::to_string(i) + ": " + Describe(scenario.actions[i]));
    comparison.Perform(scenario.actions[i]);
  }
}

// Comparing everything after each instruction is costly, so scenarios above 400,000 instructions
// get only the pass that compares after actions.
bool Long(const Scenario& scenario) {
  uint64_t instructions = 0;
  for (const Action& action : scenario.actions)
    if (action.op == Op::kRun) instructions += action.a;
  return instructions > 400000;
}

TEST(TimeBaseReferenceTest, HandWrittenScenarios) {
  for (const Scenario& scenario : HandWrittenScenarios()) {
    RunScenario(scenario, false);
    if (!Long(scenario)) RunScenario(scenario, true);
  }
}

TEST(TimeBaseReferenceTest, RandomScenarios) {
  for (const Scenario& scenario : RandomScenarios(60)) {
    RunScenario(scenario, false);
    if (!Long(scenario)) RunScenario(scenario, true);
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
