// The condition codes read from the host's flag register agree with the computed ones, which
// are what a host without that path uses: every byte pair, and edge values at word and long.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/handlers/families.h"

namespace {

#if M68K_HOST_FLAGS

using m68k_arith::Op;

// Values around every boundary where C, Z, N or V can change at a size of `bits`.
std::vector<uint32_t> EdgeValues(int bits) {
  const uint32_t sign = 1u << (bits - 1);
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  std::vector<uint32_t> values;
  for (uint32_t around : {0u, sign, mask})
    for (uint32_t step = 0; step < 3; ++step) {
      values.push_back((around + step) & mask);
      values.push_back((around - step) & mask);
    }
  values.push_back(0x5A5A5A5A & mask);
  values.push_back(0xA5A5A5A5 & mask);
  return values;
}

template <int Z>
void ExpectPairAgrees(uint32_t d, uint32_t s) {
  // Bits above the operand size must not matter to either path.
  const uint32_t high = 0xC3C3C3C3u & ~m68k_ops::kMask<Z>;
  const auto add_host = m68k_arith::plain_host<Op::kAdd, Z>(d | high, s | high);
  const auto add_computed = m68k_arith::plain_computed<Op::kAdd, Z>(d, s);
  const auto sub_host = m68k_arith::plain_host<Op::kSub, Z>(d | high, s | high);
  const auto sub_computed = m68k_arith::plain_computed<Op::kSub, Z>(d, s);
  ASSERT_EQ(add_host.value, add_computed.value) << Z << ": " << d << " + " << s;
  ASSERT_EQ(add_host.cznv, add_computed.cznv) << Z << ": " << d << " + " << s;
  ASSERT_EQ(sub_host.value, sub_computed.value) << Z << ": " << d << " - " << s;
  ASSERT_EQ(sub_host.cznv, sub_computed.cznv) << Z << ": " << d << " - " << s;
  ASSERT_EQ(m68k_ops::nz_flags_host<Z>(d | high), m68k_ops::nz_flags_computed<Z>(d)) << Z << ": " << d;
}

TEST(HostFlagsTest, AddSubtractAndTestAgreeWithTheComputedFlags) {
  for (uint32_t d = 0; d < 256; ++d)
    for (uint32_t s = 0; s < 256; ++s) ExpectPairAgrees<0>(d, s);
  for (uint32_t d : EdgeValues(16))
    for (uint32_t s : EdgeValues(16)) ExpectPairAgrees<1>(d, s);
  for (uint32_t d : EdgeValues(32))
    for (uint32_t s : EdgeValues(32)) ExpectPairAgrees<2>(d, s);
}

#endif

}  // namespace
