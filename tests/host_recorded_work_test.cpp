// The work that the asynchronous handlers record and the execution loop performs between two
// instructions: key events, a reset request, host ticks and the window's input, in that order.
#include <gtest/gtest.h>

#include "cpu/m68k.h"
#include "host/host.h"
#include "host/recorded_work.h"
#include "machine/keyboard.h"
#include "machine/time_base.h"
#include "memory_fixture.h"

namespace {

int g_screen_copies;

// An empty event queue of ten elements at kBuffer in guest RAM, with posting on.
constexpr uint32_t kBuffer = 0x2000;
void SetUpEmptyEventQueue() {
  WriteLong(kSysEvtBuf, kBuffer);
  WriteLong(kEventQueueHead, 0);
  WriteLong(kEventQueueTail, 0);
  WriteWord(kEvtBufCnt, 10);
  KeyEventsEnabled = 1;
}

class HostRecordedWorkTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_calls_ = TimeBaseOut;
    TimeBaseCalibrated = 0;
  }
  void TearDown() override {
    StopIntervalTimer();
    TimeBaseOut = saved_calls_;
    KeyEventsEnabled = 0;
    m68k_clear_special_flags(~0u);
  }
  // The ticks' screen copies are counted from here on (after the bench, which connects the
  // real ones).
  static void CountScreenCopies() {
    TimeBaseOut.copy_screen_to_vga = [](const uint8_t*) { ++g_screen_copies; };
    g_screen_copies = 0;
  }

 private:
  TimeBaseCalls saved_calls_;
};

TEST_F(HostRecordedWorkTest, NothingRecordedChangesNothing) {
  CpuBench bench;
  CountScreenCopies();
  const int32_t ticks = TickCount;
  RunPendingHostWork();
  EXPECT_EQ(m68k_special_flags(), 0u);
  EXPECT_EQ(TickCount, ticks);
  EXPECT_EQ(g_screen_copies, 0);
  EXPECT_EQ(KeyEventQueue.read.load(), KeyEventQueue.write.load());
}

TEST_F(HostRecordedWorkTest, EachRecordedTickIsOneHostTick) {
  CpuBench bench;
  CountScreenCopies();
  const int32_t ticks = TickCount;
  for (int i = 0; i < 3; ++i) RecordHostTick();
  RecordHostInputPoll();
  EXPECT_EQ(m68k_special_flags(), m68k_sf_host_work);
  RunPendingHostWork();
  EXPECT_EQ(TickCount, ticks + 3);
  EXPECT_EQ(g_screen_copies, 3);
  EXPECT_EQ(PendingHostTicks.load(), 0u);
  EXPECT_EQ(HostInputPollDue.load(), 0u);
  EXPECT_EQ(m68k_special_flags(), 0u);
}

// Key events recorded before a reset request reach the guest's queue before the restart, which
// switches the overlay on (so that a later posting would find no queue); the host ticks recorded
// before it are dropped with the interval timer's restart.
TEST_F(HostRecordedWorkTest, KeyEventsComeBeforeTheRestartAndTicksAreDropped) {
  MacMemory memory(1 << 20);
  const uint8_t vectors[8] = {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x01, 0x00};  // SSP 0x8000, PC 0x400100
  std::memcpy(RomImage, vectors, sizeof vectors);
  SetOverlay(0);
  SetUpEmptyEventQueue();

  const int32_t ticks = TickCount;
  m68k_cpu.interrupt_mask = 0;
  ASSERT_TRUE(QueueKeyEvent({3, 0x0061, 0}));
  ASSERT_TRUE(QueueKeyEvent({4, 0x0061, 0x0200}));
  RecordResetRequest();
  RecordHostTick();
  RecordHostTick();
  RunPendingHostWork();

  const uint8_t* ram = memory.ram();
  EXPECT_EQ(LoadBig32(ram + kEventQueueHead), kBuffer);
  EXPECT_EQ(LoadBig32(ram + kEventQueueTail), kBuffer + 22);
  EXPECT_EQ(LoadBig16(ram + kBuffer + 6), 3u);
  EXPECT_EQ(LoadBig32(ram + kBuffer + 8), 0x61u);
  EXPECT_EQ(LoadBig16(ram + kBuffer + 22 + 6), 4u);
  EXPECT_EQ(LoadBig16(ram + kBuffer + 22 + 20), 0x200u);
  EXPECT_EQ(ResetRequested.load(), 0u);
  EXPECT_EQ(m68k_get_program_counter(), 0x400100u);  // restarted from the ROM's vectors
  EXPECT_EQ(TickCount, ticks);
  EXPECT_EQ(PendingHostTicks.load(), 0u);
}

// Key events wait while the guest masks the keyboard's interrupt level, as the guest's own queue
// updates do, and go, oldest first, at the first recorded work with the mask at 0.
TEST_F(HostRecordedWorkTest, KeyEventsWaitWhileTheGuestMasksInterrupts) {
  MacMemory memory(1 << 20);
  SetOverlay(0);
  SetUpEmptyEventQueue();
  const uint8_t* ram = memory.ram();

  for (uint32_t mask : {7u, 1u}) {
    m68k_cpu.interrupt_mask = mask;
    ASSERT_TRUE(QueueKeyEvent({3, 0x0061 + mask, 0}));
    RunPendingHostWork();
    EXPECT_EQ(LoadBig32(ram + kEventQueueHead), 0u) << "posted at mask " << mask;
    EXPECT_EQ(m68k_special_flags(), 0u);
  }
  m68k_cpu.interrupt_mask = 0;
  RecordHostInputPoll();
  RunPendingHostWork();
  EXPECT_EQ(LoadBig32(ram + kEventQueueHead), kBuffer);
  EXPECT_EQ(LoadBig32(ram + kBuffer + 8), 0x68u);
  EXPECT_EQ(LoadBig32(ram + kBuffer + 22 + 8), 0x62u);
  EXPECT_EQ(KeyEventQueue.read.load(), KeyEventQueue.write.load());
}

// Two requests before the next instruction make one restart; one recorded after it, another.
TEST_F(HostRecordedWorkTest, RequestsBeforeOneRestartMakeOne) {
  MacMemory memory(1 << 20);
  const uint8_t vectors[8] = {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x01, 0x00};
  std::memcpy(RomImage, vectors, sizeof vectors);
  RecordResetRequest();
  RecordResetRequest();
  m68k_set_program_counter(0x400200);
  RunPendingHostWork();
  EXPECT_EQ(m68k_get_program_counter(), 0x400100u);
  m68k_set_program_counter(0x400200);
  RunPendingHostWork();
  EXPECT_EQ(m68k_get_program_counter(), 0x400200u);  // nothing recorded since
  RecordResetRequest();
  RunPendingHostWork();
  EXPECT_EQ(m68k_get_program_counter(), 0x400100u);
}

}  // namespace
