// The Macintosh keyboard as the ROM questions it over the VIA's shift register, and the posting
// of key events straight into the guest system's event queue: no key travels over the
// keyboard's serial line.
#include "machine/keyboard.h"

#include <algorithm>
#include <vector>

#include "memory/memory.h"
#include "memory/ram_rom.h"

uint8_t KeyboardReply;
uint8_t KeyEventsEnabled;

namespace {

struct KeyboardAnswer {
  uint8_t command;
  uint8_t reply;
};

constexpr KeyboardAnswer kAnswers[] = {
    {0x10, 0x7B},  // inquiry: no key transition
    {0x14, 0x7B},  // instant: no key transition
    {0x16, 0x0B},  // model number
    {0x36, 0x7D},  // test: passed
};

constexpr uint8_t kModelNumberCommand = 0x16;
constexpr uint32_t kPageSize = 0x10000;

// A guest range that the map in force gives wholly to guest RAM, below its end: the pointers the
// queue is built from must name real RAM, not ROM (the overlay), a mirror or a device area.
bool InGuestRam(uint32_t address, uint32_t size) {
  const uint32_t offset = address & kBankWindowMask;
  if (size == 0 || offset > RamSize || size > RamSize - offset) return false;
  const uint32_t window = address & ~kBankWindowMask;
  for (uint32_t page = offset / kPageSize; page <= (offset + size - 1) / kPageSize; ++page)
    if (BankOf(window + page * kPageSize) != &RamBank) return false;
  return true;
}

// The event buffer's slots and which of them the queue's elements take.
class EventBuffer {
 public:
  EventBuffer(uint32_t start, uint32_t count) : start_(start), taken_(count, 0) {}

  uint32_t count() const { return static_cast<uint32_t>(taken_.size()); }
  uint32_t SlotAddress(uint32_t slot) const { return start_ + slot * kEventElementSize; }

  // Marks every slot that the element at the address overlaps.
  void Take(uint32_t element) {
    const int64_t from = Offset(element);
    const int64_t to = from + kEventElementSize - 1;
    if (to < 0 || from >= static_cast<int64_t>(count()) * kEventElementSize) return;
    const int64_t first = from < 0 ? 0 : from / kEventElementSize;
    const int64_t last = std::min<int64_t>(to / kEventElementSize, count() - 1);
    for (int64_t slot = first; slot <= last; ++slot) taken_[slot] = 1;
  }

  // The slot after the given element when it is a free slot of the buffer, else the first free
  // slot; false when every slot is taken.
  bool FreeSlotAfter(uint32_t element, bool has_element, uint32_t* slot) const {
    if (has_element) {
      const int64_t offset = Offset(element);
      if (offset >= 0 && offset % kEventElementSize == 0) {
        const int64_t next = offset / kEventElementSize + 1;
        if (next < count() && !taken_[next]) {
          *slot = static_cast<uint32_t>(next);
          return true;
        }
      }
    }
    for (uint32_t s = 0; s < count(); ++s)
      if (!taken_[s]) {
        *slot = s;
        return true;
      }
    return false;
  }

 private:
  int64_t Offset(uint32_t address) const {
    return static_cast<int64_t>(address & kBankWindowMask) - static_cast<int64_t>(start_ & kBankWindowMask);
  }

  uint32_t start_;
  std::vector<uint8_t> taken_;
};

// Walks the queue from its head, marking the slots its elements take. Gives the last element,
// or false when an element lies outside guest RAM or the queue already holds as many elements
// as the buffer (it is full, or its links run in a circle).
bool WalkQueue(uint32_t head, EventBuffer& buffer, uint32_t* last) {
  uint32_t element = head;
  for (uint32_t seen = 1; seen < buffer.count(); ++seen) {
    if (!InGuestRam(element, kEventElementSize)) return false;
    buffer.Take(element);
    const uint32_t link = ReadLong(element);
    if (link == 0) {
      *last = element;
      return true;
    }
    element = link;
  }
  return false;
}

void WriteElement(uint32_t address, uint16_t what, uint32_t message, uint16_t modifiers) {
  WriteLong(address + 0, 0);  // qLink
  WriteWord(address + 4, kEventQueueType);
  WriteWord(address + 6, what);
  WriteLong(address + 8, message);
  WriteLong(address + 12, ReadLong(kTicks));
  WriteLong(address + 16, ReadLong(kMousePoint));
  WriteWord(address + 20, modifiers);
}

}  // namespace

void KeyboardCommand(uint8_t byte) {
  KeyboardReply = 0;
  if (byte == kModelNumberCommand) KeyEventsEnabled = 1;
  for (const KeyboardAnswer& answer : kAnswers)
    if (answer.command == byte) KeyboardReply = answer.reply;
}

uint8_t KeyboardResponse() { return KeyboardReply; }

void PostMacEvent(uint16_t what, uint32_t message, uint16_t modifiers) {
  if (!KeyEventsEnabled) return;
  // The queue's words live in low memory, which is RAM only once the ROM overlay is off.
  if (!InGuestRam(kSysEvtBuf, kEvtBufCnt + 2 - kSysEvtBuf) || !InGuestRam(kTicks, 4) ||
      !InGuestRam(kMousePoint, 4))
    return;
  const uint32_t start = ReadLong(kSysEvtBuf);
  const uint32_t count = ReadWord(kEvtBufCnt);
  if (!InGuestRam(start, count * kEventElementSize)) return;

  EventBuffer buffer(start, count);
  const uint32_t head = ReadLong(kEventQueueHead);
  uint32_t last = 0;
  if (head != 0) {
    if (!InGuestRam(ReadLong(kEventQueueTail), kEventElementSize)) return;
    if (!WalkQueue(head, buffer, &last)) return;
  }
  uint32_t slot;
  if (!buffer.FreeSlotAfter(last, head != 0, &slot)) return;

  const uint32_t element = buffer.SlotAddress(slot);
  WriteElement(element, what, message, modifiers);
  // The new element is linked behind the last one the guest finds from the head.
  WriteLong(head == 0 ? kEventQueueHead : last, element);
  WriteLong(kEventQueueTail, element);
}
