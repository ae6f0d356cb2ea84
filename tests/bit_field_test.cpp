// The bit-field instructions against a model that walks the field one bit at a time: fields that
// wrap in a register, signed register offsets, widths 1 to 32, the five bytes read in memory
// and the bytes written back, the flags and the register results. kelb000 has none of them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cpu_bench.h"

namespace {

#if KELB_CPU_68020

enum class Op { kTst, kExtu, kChg, kExts, kClr, kFfo, kSet, kIns };

struct OpName {
  Op op;
  const char* name;
};
constexpr OpName kOps[] = {{Op::kTst, "bftst"}, {Op::kExtu, "bfextu"}, {Op::kChg, "bfchg"}, {Op::kExts, "bfexts"},
                           {Op::kClr, "bfclr"}, {Op::kFfo, "bfffo"},   {Op::kSet, "bfset"}, {Op::kIns, "bfins"}};

bool Changes(Op op) { return op == Op::kChg || op == Op::kClr || op == Op::kSet || op == Op::kIns; }

// A width value of 0 or any multiple of 32 means 32.
uint32_t WidthOf(uint32_t value) { return value % 32 == 0 ? 32 : value % 32; }

uint32_t LowBits(uint32_t width) { return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// Where bit i of the field (i = 0 is its top bit) lives: a bit of a register or of memory.
struct RegisterBits {
  uint32_t& reg;
  uint32_t offset;
  uint32_t Position(uint32_t i) const { return 31 - (offset + i) % 32; }  // the field wraps at bit 0
  bool Get(uint32_t i) const { return (reg >> Position(i)) & 1; }
  void Put(uint32_t i, bool bit) {
    reg = bit ? reg | (1u << Position(i)) : reg & ~(1u << Position(i));
  }
};

// Memory bits counted from bit 7 of the byte at `base`, which is image[base_index].
struct MemoryBits {
  std::vector<uint8_t>& image;
  int64_t base_index;
  int64_t offset;
  int64_t Bit(uint32_t i) const { return offset + i; }
  int64_t ByteIndex(uint32_t i) const {
    const int64_t p = Bit(i);
    return base_index + (p >= 0 ? p / 8 : -((-p + 7) / 8));
  }
  uint32_t BitInByte(uint32_t i) const { return 7 - static_cast<uint32_t>(((Bit(i) % 8) + 8) % 8); }
  bool Get(uint32_t i) const { return (image[ByteIndex(i)] >> BitInByte(i)) & 1; }
  void Put(uint32_t i, bool bit) {
    uint8_t& byte = image[ByteIndex(i)];
    byte = static_cast<uint8_t>(bit ? byte | (1u << BitInByte(i)) : byte & ~(1u << BitInByte(i)));
  }
};

struct Expected {
  uint32_t d1;
  uint32_t flags;
};

// The instruction on a field of `width` bits; changes the bits in place and gives D1 and flags.
template <typename Bits>
Expected ModelField(Op op, Bits& bits, uint32_t width, uint32_t offset, uint32_t d1, uint32_t start_flags) {
  uint32_t field = 0;
  for (uint32_t i = 0; i < width; ++i) field = field << 1 | bits.Get(i);
  const uint32_t inserted = d1 & LowBits(width);
  uint32_t result = d1;
  switch (op) {
    case Op::kTst: break;
    case Op::kExtu: result = field; break;
    case Op::kExts: result = (field >> (width - 1)) & 1 ? field | ~LowBits(width) : field; break;
    case Op::kFfo: {
      uint32_t i = 0;
      while (i < width && !bits.Get(i)) ++i;
      result = offset + i;
      break;
    }
    case Op::kChg:
      for (uint32_t i = 0; i < width; ++i) bits.Put(i, !bits.Get(i));
      break;
    case Op::kClr:
      for (uint32_t i = 0; i < width; ++i) bits.Put(i, false);
      break;
    case Op::kSet:
      for (uint32_t i = 0; i < width; ++i) bits.Put(i, true);
      break;
    case Op::kIns:
      for (uint32_t i = 0; i < width; ++i) bits.Put(i, (inserted >> (width - 1 - i)) & 1);
      break;
  }
  const uint32_t described = op == Op::kIns ? inserted : field;
  const uint32_t flags =
      (start_flags & kX) | (((described >> (width - 1)) & 1) ? kN : 0) | (described == 0 ? kZ : 0);
  return {result, flags};
}

constexpr uint32_t kStartFlags[] = {kX | kV | kC, kN | kZ};
const uint32_t kRegisterPatterns[] = {0xF000000F, 0x80000001, 0x3C5A96E1};
const uint32_t kInsertValues[] = {0x9E3779B9, 0x00000000};

class BitFieldTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kA0 = 0x30100;
  static constexpr uint32_t kImageStart = kA0 - 0x20;
  static constexpr uint32_t kImageSize = 0x40;

  void SetUp() override { bench.Load(GuestProgram::Get("bit_fields")); }
  uint32_t Label(const std::string& name) { return bench.program()->Address(name); }

  // An extension word with D1 in bits 14-12 and an immediate offset and width.
  void SetExtension(uint32_t snippet, uint32_t offset, uint32_t width_field) {
    bench.Write16(snippet + 2, 0x1000 | offset << 6 | width_field);
  }

  std::vector<uint8_t> FillImage(uint32_t seed) {
    std::vector<uint8_t> image(kImageSize);
    for (uint32_t i = 0; i < kImageSize; ++i) {
      image[i] = static_cast<uint8_t>((i * 0x3B + seed) ^ (i >> 1) * 0x65);
      bench.Write8(kImageStart + i, image[i]);
    }
    return image;
  }

  // Runs a register-operand snippet with the field in D0 and checks D0, D1 and the flags.
  void CheckRegisterField(uint32_t snippet, Op op, uint32_t d0, uint32_t offset, uint32_t width, uint32_t d1,
                          uint32_t flags, const std::string& what) {
    bench.D(0) = d0;
    bench.D(1) = d1;
    bench.SetCCR(flags);
    bench.RunFrom(snippet);
    uint32_t want_d0 = d0;
    RegisterBits bits{want_d0, offset};
    const Expected want = ModelField(op, bits, width, offset, d1, flags);
    ASSERT_EQ(bench.D(0), want_d0) << what << std::hex << " d0 " << d0 << " offset " << offset << " width " << width;
    ASSERT_EQ(bench.D(1), want.d1) << what << std::hex << " d0 " << d0 << " offset " << offset << " width " << width;
    ASSERT_EQ(bench.CCR(), want.flags) << what << std::hex << " d0 " << d0 << " offset " << offset << " width "
                                       << width;
  }

  // Runs a memory snippet on the field at A0 and checks every byte around it, D1, the flags and
  // the exact accesses: the long at B and the byte at B + 4 read, then the long written and the
  // byte only when the field reaches into it.
  void CheckMemoryField(uint32_t snippet, Op op, int32_t offset, uint32_t width, uint32_t d1, uint32_t flags,
                        uint32_t seed, const std::string& what) {
    std::vector<uint8_t> image = FillImage(seed);
    const std::vector<uint8_t> before = image;
    bench.A(0) = kA0;
    bench.D(1) = d1;
    bench.SetCCR(flags);
    bench.Accesses().clear();
    bench.RunFrom(snippet);
    MemoryBits bits{image, kA0 - kImageStart, offset};
    const Expected want = ModelField(op, bits, width, static_cast<uint32_t>(offset), d1, flags);
    const auto where = [&] { return what + " offset " + std::to_string(offset) + " width " + std::to_string(width); };
    for (uint32_t i = 0; i < kImageSize; ++i) ASSERT_EQ(bench.Read8(kImageStart + i), image[i]) << where() << " byte " << i;
    ASSERT_EQ(bench.D(1), want.d1) << where();
    ASSERT_EQ(bench.CCR(), want.flags) << where();

    const int64_t first = bits.ByteIndex(0);  // B, as an index into the image
    const uint32_t b = kImageStart + static_cast<uint32_t>(first);
    const auto long_at = [&](const std::vector<uint8_t>& bytes) {
      return uint32_t{bytes[first]} << 24 | uint32_t{bytes[first + 1]} << 16 | uint32_t{bytes[first + 2]} << 8 |
             bytes[first + 3];
    };
    std::vector<MemoryAccess> accesses = {{b, 4, false, long_at(before)}, {b + 4, 1, false, before[first + 4]}};
    if (Changes(op)) {
      accesses.push_back({b, 4, true, long_at(image)});
      if (bits.ByteIndex(width - 1) == first + 4) accesses.push_back({b + 4, 1, true, image[first + 4]});
    }
    ASSERT_EQ(bench.Accesses(), accesses) << where();
  }

  CpuBench bench;
};

const std::vector<uint32_t>& RegisterOffsets() {
  static const std::vector<uint32_t> offsets = [] {
    std::vector<uint32_t> v = {0xFFFFFFDF /* -33 */, 0xFFFFFFFF, 32, 100, 0x7FFFFFFF, 0x80000000};
    for (uint32_t o = 0; o < 32; ++o) v.push_back(o);
    return v;
  }();
  return offsets;
}

const std::vector<uint32_t>& WidthValues() {
  static const std::vector<uint32_t> widths = [] {
    std::vector<uint32_t> v = {0, 33, 64, 0xFFFFFFFF};
    for (uint32_t w = 1; w <= 32; ++w) v.push_back(w);
    return v;
  }();
  return widths;
}

// Offsets and widths from D2 and D3 on a field in D0.
TEST_F(BitFieldTest, RegisterFieldsWithRegisterOffsetAndWidth) {
  for (const OpName& op : kOps) {
    const uint32_t snippet = Label(std::string(op.name) + "_reg");
    for (uint32_t offset : RegisterOffsets()) {
      for (uint32_t width_value : WidthValues()) {
        for (uint32_t d0 : kRegisterPatterns) {
          for (uint32_t d1 : kInsertValues) {
            bench.D(2) = offset;
            bench.D(3) = width_value;
            CheckRegisterField(snippet, op.op, d0, offset, WidthOf(width_value), d1, kStartFlags[d0 & 1], op.name);
            ASSERT_EQ(bench.D(2), offset);
            ASSERT_EQ(bench.D(3), width_value);
          }
        }
      }
    }
  }
}

// Offsets 0 to 31 and width fields 0 to 31 from the extension word, on a field in D0.
TEST_F(BitFieldTest, RegisterFieldsWithImmediateOffsetAndWidth) {
  for (const OpName& op : kOps) {
    const uint32_t snippet = Label(std::string(op.name) + "_reg_imm");
    for (uint32_t offset = 0; offset < 32; ++offset) {
      for (uint32_t width_field = 0; width_field < 32; ++width_field) {
        SetExtension(snippet, offset, width_field);
        for (uint32_t d0 : kRegisterPatterns)
          CheckRegisterField(snippet, op.op, d0, offset, WidthOf(width_field), 0x9E3779B9, kX | kV | kC, op.name);
      }
    }
  }
}

// Signed register offsets around A0 and every width on a field in memory.
TEST_F(BitFieldTest, MemoryFieldsWithRegisterOffsetAndWidth) {
  bench.RecordPages(3, 1);
  for (const OpName& op : kOps) {
    const uint32_t snippet = Label(std::string(op.name) + "_mem");
    for (int32_t offset = -41; offset <= 41; ++offset) {
      for (uint32_t width = 1; width <= 32; ++width) {
        bench.D(2) = static_cast<uint32_t>(offset);
        bench.D(3) = width == 32 ? 0 : width;
        for (uint32_t d1 : kInsertValues)
          CheckMemoryField(snippet, op.op, offset, width, d1, kStartFlags[width & 1], width + d1, op.name);
      }
    }
  }
}

TEST_F(BitFieldTest, MemoryFieldsWithImmediateOffsetAndWidth) {
  bench.RecordPages(3, 1);
  for (const OpName& op : kOps) {
    const uint32_t snippet = Label(std::string(op.name) + "_mem_imm");
    for (uint32_t offset = 0; offset < 32; ++offset) {
      for (uint32_t width_field = 0; width_field < 32; ++width_field) {
        SetExtension(snippet, offset, width_field);
        CheckMemoryField(snippet, op.op, static_cast<int32_t>(offset), WidthOf(width_field), 0x9E3779B9, kX,
                         offset * 7 + width_field, op.name);
      }
    }
  }
}

TEST_F(BitFieldTest, KnownRegisterCases) {
  // The field wraps from bit 0 to bit 31.
  bench.D(0) = 0xF000000F;
  bench.Run("bfextu_wrap");
  EXPECT_EQ(bench.D(1), 0xFFu);
  // Offset 0 and width field 0 copy all of Dn.
  bench.D(0) = 0x89ABCDEF;
  bench.Run("bfextu_whole");
  EXPECT_EQ(bench.D(1), 0x89ABCDEFu);
  EXPECT_EQ(bench.CCR(), kN);
  // Width registers: 33 is 1, 0 and 64 are 32.
  bench.D(0) = 0x89ABCDEF;
  bench.D(2) = 0;
  for (auto [width, want] : {std::pair{33u, 1u}, {0u, 0x89ABCDEFu}, {64u, 0x89ABCDEFu}}) {
    bench.D(3) = width;
    bench.Run("bfextu_reg");
    EXPECT_EQ(bench.D(1), want) << width;
  }
  // BFFFO: bits 27-20 all 0 give the offset plus the width.
  bench.D(0) = 0xF00FFFFF;
  bench.SetCCR(kX | kV | kC);
  bench.Run("bfffo_4_8");
  EXPECT_EQ(bench.D(1), 12u);
  EXPECT_EQ(bench.CCR(), kX | kZ);
  // BFFFO with D2 = 100: the field is bits 27-20, the whole offset goes into the result.
  bench.D(0) = 0x00100000;
  bench.D(2) = 100;
  bench.Run("bfffo_d2_8");
  EXPECT_EQ(bench.D(1), 107u);
  EXPECT_EQ(bench.CCR(), kX);
  // A negative offset wraps the sum modulo 2^32: offset -1 is bit 0, then bits 31-25.
  bench.D(0) = 0x10000000;
  bench.D(2) = 0xFFFFFFFF;
  bench.Run("bfffo_d2_8");
  EXPECT_EQ(bench.D(1), 3u);
}

TEST_F(BitFieldTest, KnownMemoryCases) {
  bench.RecordPages(3, 1);
  // Offset -1: the long at A0 - 1 and the byte at A0 + 3 are read; the field is bit 0 of the byte
  // at A0 - 1 followed by bits 7-1 of the byte at A0.
  bench.A(0) = kA0;
  bench.D(2) = 0xFFFFFFFF;
  bench.Write32(kA0 - 1, 0x01A30000);
  bench.Write8(kA0 + 3, 0x77);
  bench.Accesses().clear();
  bench.Run("bfextu_negative");
  EXPECT_EQ(bench.D(1), 0xD1u);
  const std::vector<MemoryAccess> negative = {{kA0 - 1, 4, false, 0x01A30000}, {kA0 + 3, 1, false, 0x77}};
  EXPECT_EQ(bench.Accesses(), negative);

  // {7:25} ends inside the long; {7:26} reaches the fifth byte.
  for (uint32_t i = 0; i < 5; ++i) bench.Write8(kA0 + i, 0);
  bench.Accesses().clear();
  bench.Run("bfset_7_25");
  const std::vector<MemoryAccess> only_long = {
      {kA0, 4, false, 0}, {kA0 + 4, 1, false, 0}, {kA0, 4, true, 0x01FFFFFF}};
  EXPECT_EQ(bench.Accesses(), only_long);
  for (uint32_t i = 0; i < 5; ++i) bench.Write8(kA0 + i, 0);
  bench.Accesses().clear();
  bench.Run("bfset_7_26");
  const std::vector<MemoryAccess> with_byte = {
      {kA0, 4, false, 0}, {kA0 + 4, 1, false, 0}, {kA0, 4, true, 0x01FFFFFF}, {kA0 + 4, 1, true, 0x80}};
  EXPECT_EQ(bench.Accesses(), with_byte);
  // Even a one-bit test reads the fifth byte.
  bench.Accesses().clear();
  bench.Run("bftst_0_1");
  const std::vector<MemoryAccess> test_reads = {{kA0, 4, false, 0x01FFFFFF}, {kA0 + 4, 1, false, 0x80}};
  EXPECT_EQ(bench.Accesses(), test_reads);

  // BFEXTS sign-extends.
  bench.Write8(kA0, 0x80);
  bench.Run("bfexts_0_4");
  EXPECT_EQ(bench.D(1), 0xFFFFFFF8u);
  EXPECT_EQ(bench.CCR(), kN);
  // BFINS flags describe the inserted value; BFSET flags the field before the change.
  bench.Write8(kA0, 0);
  bench.D(1) = 0x80;
  bench.Run("bfins_0_8");
  EXPECT_EQ(bench.Read8(kA0), 0x80u);
  EXPECT_EQ(bench.CCR(), kN);
  bench.Write8(kA0, 0);
  bench.Run("bfset_0_8");
  EXPECT_EQ(bench.Read8(kA0), 0xFFu);
  EXPECT_EQ(bench.CCR(), kZ);
}

// The result register is written after the field, offset and width have been read.
TEST_F(BitFieldTest, ResultRegisterAlsoNamedAsAnInput) {
  bench.D(0) = 0x00F00000;  // first 1 of the field {4:16} at distance 4
  bench.D(2) = 4;
  bench.D(3) = 16;
  bench.Run("bfffo_into_offset");
  EXPECT_EQ(bench.D(2), 8u);
  bench.D(2) = 4;
  bench.Run("bfextu_into_width");
  EXPECT_EQ(bench.D(3), 0x0F00u);
  bench.D(0) = 0x08000000;  // bits 27-20: 0x80
  bench.Run("bfexts_into_field");
  EXPECT_EQ(bench.D(0), 0xFFFFFF80u);
  // BFINS D0,D0{24:8}: the low byte of D0 is inserted into itself.
  bench.D(0) = 0x123456A5;
  bench.D(2) = 24;
  bench.D(3) = 8;
  bench.Run("bfins_from_field");
  EXPECT_EQ(bench.D(0), 0x123456A5u);
  EXPECT_EQ(bench.CCR(), kN);
}

// BFEXTU {3:12} in every control mode, and BFINS in every one that it may write to (not the
// PC-relative ones).
TEST_F(BitFieldTest, EveryControlMode) {
  struct Case {
    const char* mode;
    uint32_t address;  // 0: the field in the program
  };
  const Case cases[] = {{"ind", kA0},       {"disp", kA0 + 8},   {"index", kA0 + 8}, {"absw", 0x3000},
                        {"absl", 0x30120},  {"pc", 0},           {"pc_index", 0}};
  for (const Case& c : cases) {
    const uint32_t address = c.address ? c.address : Label("pc_field");
    const std::string mode = c.mode;
    bench.A(0) = kA0;
    bench.D(4) = 4;
    bench.Write32(address, 0x0ABCDEF0);  // bits 28-17: 0x55E
    bench.Write8(address + 4, 0x5A);
    bench.Run("bfextu_" + mode);
    EXPECT_EQ(bench.D(1), 0x55Eu) << mode;
    if (!c.address) continue;
    bench.D(1) = 0xFFFFFAA1;
    bench.Run("bfins_" + mode);
    EXPECT_EQ(bench.Read32(address), 0x1542DEF0u) << mode;
    EXPECT_EQ(bench.Read8(address + 4), 0x5Au) << mode;
    EXPECT_EQ(bench.CCR(), kN) << mode;
  }
}

#else  // kelb000

TEST(BitFieldDeathTest, TakesTheIllegalInstructionPath) {
  CpuBench bench;
  bench.Load(GuestProgram::Get("bit_fields"));
  EXPECT_EXIT(bench.Run("bfextu_reg"), testing::KilledBySignal(SIGUSR2), "Kelb: Illegal instruction");
}

#endif

}  // namespace
