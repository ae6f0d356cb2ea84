/*
 * Runs labelled pieces of the guest program move_smoke on a CpuBench and checks the registers,
 * memory and flags they leave.
 */
#include <gtest/gtest.h>

#include "cpu_bench.h"

TEST(MoveSmokeTest, PostIncrementOnBothSides) {
  CpuBench bench;
  bench.Load(GuestProgram::Get("move_smoke"));
  bench.A(0) = 0x3000;
  bench.Write8(0x3000, 0x5A);
  bench.Run("move_postinc_to_postinc");
  EXPECT_EQ(bench.Read8(0x3001), 0x5Au);
  // A0 serves both sides: read at 0x3000, write at 0x3001, end at 0x3002.
  EXPECT_EQ(bench.A(0), 0x3002u);
}

TEST(MoveSmokeTest, MoveqAndMovea) {
  CpuBench bench;
  bench.Load(GuestProgram::Get("move_smoke"));
  bench.SetCCR(kX | kV | kC);
  bench.Run("moveq_minus_one");
  EXPECT_EQ(bench.D(0), 0xFFFFFFFFu);
  // MOVEQ clears V and C but keeps X.
  EXPECT_EQ(bench.CCR(), kX | kN);
  bench.Run("movea_word");
  EXPECT_EQ(bench.A(0), 0xFFFF8000u);
  EXPECT_EQ(bench.CCR(), kX | kN);
  bench.Write32(0x2000, 0x12345678);
  bench.Run("move_long_abs");
  EXPECT_EQ(bench.D(3), 0x12345678u);
}

TEST(MoveSmokeTest, BranchesTakenAndNot) {
  CpuBench bench;
  bench.Load(GuestProgram::Get("move_smoke"));
  bench.Run("branch_if_equal");
  EXPECT_EQ(bench.D(1), 0u);
}
