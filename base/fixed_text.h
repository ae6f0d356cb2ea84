// Text built in a buffer of the caller's, without allocating: what a signal handler names or
// says. What does not fit is cut at the buffer's end, and the text remembers that.
#pragma once

#include <cstddef>
#include <cstdint>

class FixedText {
 public:
  FixedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
    if (capacity_ > 0) buffer_[0] = '\0';
    else fits_ = false;
  }

  FixedText& Add(const char* text) {
    for (; text && *text; ++text) {
      if (length_ + 1 >= capacity_) {
        fits_ = false;
        break;
      }
      buffer_[length_++] = *text;
    }
    if (capacity_ > 0) buffer_[length_] = '\0';
    return *this;
  }

  FixedText& AddNumber(uint64_t number) {
    char digits[24];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    char text[24];
    for (size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    return Add(text);
  }

  // False once something was cut.
  bool fits() const { return fits_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool fits_ = true;
};
