// The keyboard's answers to the ROM's commands, and key events posted into the guest's event
// queue, read back by walking the queue's links as the guest does.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/keyboard.h"
#include "memory_fixture.h"

namespace {

struct Answer {
  uint8_t command;
  uint8_t reply;
};

TEST(KeyboardTest, AnswersTheRomsCommands) {
  const Answer answers[] = {
      {0x10, 0x7B}, {0x14, 0x7B}, {0x16, 0x0B}, {0x36, 0x7D},
      {0x20, 0x00}, {0x00, 0x00}, {0x11, 0x00}, {0xFF, 0x00},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(a.command));
    KeyboardCommand(0x36);
    KeyboardCommand(a.command);
    EXPECT_EQ(KeyboardResponse(), a.reply);
    EXPECT_EQ(KeyboardResponse(), a.reply);  // reading changes nothing
  }
  KeyEventsEnabled = 0;
}

TEST(KeyboardTest, OnlyTheModelNumberCommandSwitchesPostingOn) {
  KeyEventsEnabled = 0;
  for (uint8_t command : {0x10, 0x14, 0x36, 0x20}) KeyboardCommand(command);
  EXPECT_EQ(KeyEventsEnabled, 0);
  KeyboardCommand(0x16);
  EXPECT_EQ(KeyEventsEnabled, 1);
  KeyboardCommand(0x10);
  EXPECT_EQ(KeyEventsEnabled, 1);
  KeyEventsEnabled = 0;
}

// One element of the queue as the guest finds it.
struct Element {
  uint32_t address;
  uint16_t type;
  uint16_t what;
  uint32_t message;
  uint32_t when;
  uint32_t where;
  uint16_t modifiers;
  bool operator==(const Element&) const = default;
};

void PrintTo(const Element& e, std::ostream* os) {
  *os << std::hex << "{at 0x" << e.address << " type " << e.type << " what " << e.what << " message 0x"
      << e.message << " when 0x" << e.when << " where 0x" << e.where << " modifiers 0x" << e.modifiers << "}";
}

constexpr uint32_t kBuffer = 0x1000;
constexpr uint32_t kSlots = 5;
constexpr uint32_t kTicksValue = 0x00012345;
constexpr uint32_t kMouseValue = 0x00640032;

uint32_t Slot(uint32_t n) { return kBuffer + n * kEventElementSize; }

// The Mac memory map with the overlay off, an empty queue over a buffer of five elements, and
// posting switched on.
class EventQueueTest : public ::testing::Test {
 protected:
  EventQueueTest() : memory_(0x100000) {
    SetOverlay(0);
    WriteLong(kSysEvtBuf, kBuffer);
    WriteWord(kEvtBufCnt, kSlots);
    WriteLong(kEventQueueHead, 0);
    WriteLong(kEventQueueTail, 0);
    WriteLong(kTicks, kTicksValue);
    WriteLong(kMousePoint, kMouseValue);
    KeyEventsEnabled = 1;
  }
  ~EventQueueTest() override { KeyEventsEnabled = 0; }

  // The queue from its head by the links; stops after more elements than the buffer holds.
  std::vector<Element> Walk() {
    std::vector<Element> elements;
    for (uint32_t at = ReadLong(kEventQueueHead); at != 0 && elements.size() <= kSlots; at = ReadLong(at))
      elements.push_back({at, static_cast<uint16_t>(ReadWord(at + 4)), static_cast<uint16_t>(ReadWord(at + 6)),
                          ReadLong(at + 8), ReadLong(at + 12), ReadLong(at + 16),
                          static_cast<uint16_t>(ReadWord(at + 20))});
    return elements;
  }

  // A key event whose message tells the postings apart.
  static void Post(uint32_t n) { PostMacEvent(3, 0x1200 + n, static_cast<uint16_t>(0x0100 + n)); }
  static Element Posted(uint32_t at, uint32_t n, uint32_t when = kTicksValue) {
    return {at, 4, 3, 0x1200 + n, when, kMouseValue, static_cast<uint16_t>(0x0100 + n)};
  }

  // The guest takes the head element, as its dequeue does.
  void TakeHead() {
    const uint32_t head = ReadLong(kEventQueueHead);
    const uint32_t next = ReadLong(head);
    WriteLong(kEventQueueHead, next);
    if (next == 0) WriteLong(kEventQueueTail, 0);
  }

  std::vector<uint8_t> Ram() const { return std::vector<uint8_t>(RamBase, RamBase + RamSize); }

  MacMemory memory_;
};

TEST_F(EventQueueTest, TheFirstEventFillsTheFirstSlot) {
  const std::vector<uint8_t> before = Ram();
  PostMacEvent(3, 0x00001261, 0x0180);
  const uint8_t element[22] = {0, 0, 0, 0, 0, 4, 0, 3, 0, 0, 0x12, 0x61, 0, 1, 0x23, 0x45, 0, 0x64, 0, 0x32, 0x01, 0x80};
  EXPECT_EQ(std::memcmp(RamBase + kBuffer, element, sizeof element), 0);
  EXPECT_EQ(ReadLong(kEventQueueHead), kBuffer);
  EXPECT_EQ(ReadLong(kEventQueueTail), kBuffer);
  // Nothing else changed.
  std::vector<uint8_t> after = Ram();
  std::memcpy(after.data() + kBuffer, before.data() + kBuffer, sizeof element);
  for (uint32_t word : {kEventQueueHead, kEventQueueTail}) std::memcpy(after.data() + word, before.data() + word, 4);
  EXPECT_TRUE(after == before);
}

TEST_F(EventQueueTest, EveryNewElementIsLinkedBehindTheTail) {
  Post(1);
  WriteLong(kTicks, kTicksValue + 7);  // the guest's tick count at the moment of posting
  Post(2);
  Post(3);
  EXPECT_EQ(Walk(), (std::vector<Element>{Posted(Slot(0), 1), Posted(Slot(1), 2, kTicksValue + 7),
                                          Posted(Slot(2), 3, kTicksValue + 7)}));
  EXPECT_EQ(ReadLong(kEventQueueHead), Slot(0));
  EXPECT_EQ(ReadLong(kEventQueueTail), Slot(2));
}

TEST_F(EventQueueTest, AFullBufferDropsTheEventAndNothingIsWrittenPastIt) {
  const std::vector<uint8_t> before = Ram();
  for (uint32_t n = 1; n <= kSlots + 3; ++n) Post(n);
  std::vector<Element> expected;
  for (uint32_t n = 1; n <= kSlots; ++n) expected.push_back(Posted(Slot(n - 1), n));
  EXPECT_EQ(Walk(), expected);
  EXPECT_EQ(ReadLong(kEventQueueTail), Slot(kSlots - 1));
  const std::vector<uint8_t> after = Ram();
  const uint32_t end = Slot(kSlots);
  EXPECT_TRUE(std::equal(after.begin() + end, after.end(), before.begin() + end));
  EXPECT_TRUE(std::equal(after.begin() + 0x158, after.begin() + kBuffer, before.begin() + 0x158));
}

// Free-slot policy: the slot after the tail while it lies in the buffer and is free, else the
// buffer's first free slot.
TEST_F(EventQueueTest, AfterTheBuffersEndTheFirstFreeSlotIsTaken) {
  for (uint32_t n = 1; n <= kSlots; ++n) Post(n);
  TakeHead();
  TakeHead();
  Post(6);
  Post(7);
  Post(8);  // full again
  EXPECT_EQ(Walk(), (std::vector<Element>{Posted(Slot(2), 3), Posted(Slot(3), 4), Posted(Slot(4), 5),
                                          Posted(Slot(0), 6), Posted(Slot(1), 7)}));
  EXPECT_EQ(ReadLong(kEventQueueTail), Slot(1));
  // The guest empties the queue: the next event starts it again at the buffer's start.
  for (int i = 0; i < 5; ++i) TakeHead();
  Post(9);
  EXPECT_EQ(Walk(), (std::vector<Element>{Posted(Slot(0), 9)}));
}

TEST_F(EventQueueTest, AHoleLeftByTheGuestIsFilled) {
  for (uint32_t n = 1; n <= kSlots; ++n) Post(n);
  WriteLong(Slot(1), Slot(3));  // the guest takes the element in slot 2 out of the middle
  Post(6);
  EXPECT_EQ(Walk(), (std::vector<Element>{Posted(Slot(0), 1), Posted(Slot(1), 2), Posted(Slot(3), 4),
                                          Posted(Slot(4), 5), Posted(Slot(2), 6)}));
}

TEST_F(EventQueueTest, ATakenSlotAfterTheTailIsPassedOver) {
  // The guest leaves the head in slot 1, linked to slot 4; after an event goes into slot 0, the
  // slot after the tail is the head's.
  for (uint32_t n = 1; n <= kSlots; ++n) Post(n);
  TakeHead();  // head slot 1: 1 -> 2 -> 3 -> 4
  WriteLong(Slot(1), Slot(4));
  WriteLong(Slot(4), 0);
  Post(6);  // the slot after slot 4 lies outside the buffer: slot 0
  Post(7);  // the slot after slot 0 is the head's: the first free one, slot 2
  EXPECT_EQ(Walk(), (std::vector<Element>{Posted(Slot(1), 2), Posted(Slot(4), 5), Posted(Slot(0), 6),
                                          Posted(Slot(2), 7)}));
  EXPECT_EQ(ReadLong(kEventQueueTail), Slot(2));
}

TEST_F(EventQueueTest, NothingIsPostedBeforeTheModelNumberCommand) {
  KeyEventsEnabled = 0;
  const std::vector<uint8_t> before = Ram();
  Post(1);
  EXPECT_TRUE(Ram() == before);
}

// Queues whose words do not describe a queue in guest RAM: nothing is posted, no byte changes.
struct BadQueue {
  const char* name;
  void (*spoil)();
};

TEST_F(EventQueueTest, AQueueOutsideGuestRamGetsNothing) {
  const BadQueue cases[] = {
      {"OverlayOn", [] { SetOverlay(1); }},
      {"NoBuffer", [] { WriteWord(kEvtBufCnt, 0); }},
      {"BufferInTheRom", [] { WriteLong(kSysEvtBuf, 0x400000); }},
      {"BufferInARamMirror", [] { WriteLong(kSysEvtBuf, 0x101000); }},
      {"BufferInADeviceArea", [] { WriteLong(kSysEvtBuf, 0xEFE1FE); }},
      {"BufferPastTheEndOfRam", [] { WriteLong(kSysEvtBuf, 0x100000 - 4 * kEventElementSize); }},
      {"HugeBufferCount", [] { WriteWord(kEvtBufCnt, 0xFFFF); }},
      {"HeadInTheRom", [] {
         PostMacEvent(3, 1, 0);
         WriteLong(kEventQueueHead, 0x400000);
       }},
      {"HeadAtTheEndOfRam", [] {
         PostMacEvent(3, 1, 0);
         WriteLong(kEventQueueHead, 0x100000 - 8);
       }},
      {"TailUnmapped", [] {
         PostMacEvent(3, 1, 0);
         WriteLong(kEventQueueTail, 0x500000);
       }},
      {"LinkLeavesRam", [] {
         PostMacEvent(3, 1, 0);
         WriteLong(Slot(0), 0xF00000);
       }},
      {"LinksInACircle", [] {
         PostMacEvent(3, 1, 0);
         PostMacEvent(3, 2, 0);
         WriteLong(Slot(1), Slot(0));
       }},
      {"ElementLinkedToItself", [] {
         PostMacEvent(3, 1, 0);
         WriteLong(Slot(0), Slot(0));
       }},
  };
  for (const BadQueue& c : cases) {
    SCOPED_TRACE(c.name);
    SetOverlay(0);
    WriteLong(kSysEvtBuf, kBuffer);
    WriteWord(kEvtBufCnt, kSlots);
    WriteLong(kEventQueueHead, 0);
    WriteLong(kEventQueueTail, 0);
    std::memset(RamBase + kBuffer, 0xEE, kSlots * kEventElementSize);
    c.spoil();
    const std::vector<uint8_t> before = Ram();
    Post(9);
    EXPECT_TRUE(Ram() == before);
  }
  SetOverlay(0);
}

// An element that lies in guest RAM outside the buffer still counts towards the capacity, and
// a buffer that ends exactly at the end of RAM is used to its last byte.
TEST_F(EventQueueTest, ElementsOutsideTheBufferAndABufferAtTheEndOfRam) {
  const uint32_t end_buffer = 0x100000 - 2 * kEventElementSize;
  WriteLong(kSysEvtBuf, end_buffer);
  WriteWord(kEvtBufCnt, 2);
  WriteLong(0x3000, 0);  // a guest element of its own as the head and tail
  WriteLong(kEventQueueHead, 0x3000);
  WriteLong(kEventQueueTail, 0x3000);
  Post(1);
  Post(2);  // the queue holds as many elements as the buffer: full
  EXPECT_EQ(ReadLong(0x3000), end_buffer);
  EXPECT_EQ(ReadLong(end_buffer), 0u);
  EXPECT_EQ(ReadLong(kEventQueueTail), end_buffer);
  TakeHead();
  Post(3);
  EXPECT_EQ(ReadLong(end_buffer), end_buffer + kEventElementSize);
  EXPECT_EQ(ReadWord(0x100000 - 2), 0x0103u);  // the last element's modifiers
}

}  // namespace
