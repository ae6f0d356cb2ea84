/* Floating-point work in C, compiled twice from this one source: for the guest with the 68881's
 * instructions (GUEST defined), and for the host. Both fill float_program_results with the same
 * sequence of 32-bit words, which must agree bit for bit: the arithmetic of doubles and floats,
 * square roots, comparisons, and the conversions between int, unsigned, float and double, over
 * special values and a few hundred pseudo-random operands.
 *
 * A NaN result is recorded as one marker word pair: which NaN an operation on NaN operands passes
 * on depends on the order in which a compiler puts the operands, not on the arithmetic.
 * Conversions to integers are made only where the value is in range, where C defines them. */

typedef unsigned int u32;
typedef unsigned long long u64;

#define FLOAT_PROGRAM_WORDS 65536

u32 float_program_results[FLOAT_PROGRAM_WORDS];
u32 float_program_count;

static u64 random_state;

static u64 next_random(void) {
  random_state ^= random_state << 13;
  random_state ^= random_state >> 7;
  random_state ^= random_state << 17;
  return random_state;
}

static void put(u32 word) {
  if (float_program_count < FLOAT_PROGRAM_WORDS) float_program_results[float_program_count++] = word;
}

static double double_of(u64 bits) {
  union {
    u64 u;
    double d;
  } x;
  x.u = bits;
  return x.d;
}

static float float_of(u32 bits) {
  union {
    u32 u;
    float f;
  } x;
  x.u = bits;
  return x.f;
}

static void put_double(double d) {
  union {
    double d;
    u64 u;
  } x;
  x.d = d;
  if (d != d) {
    put(0x7FF8DEAD);
    put(0x0BADF00D);
    return;
  }
  put((u32)(x.u >> 32));
  put((u32)x.u);
}

static void put_float(float f) {
  union {
    float f;
    u32 u;
  } x;
  x.f = f;
  put(f != f ? 0x7FC0DEAD : x.u);
}

static void put_flags(int a, int b, int c, int d, int e, int f, int g, int h) {
  put((u32)(a | b << 1 | c << 2 | d << 3 | e << 4 | f << 5 | g << 6 | h << 7));
}

/* Values that meet the edges of the formats: signed zeros, infinities, NaNs, denormals, the
 * largest and smallest numbers, the bounds of int and float, and halfway cases of float
 * rounding. */
static const u64 kSpecialBits[] = {
    0x0000000000000000ull, 0x8000000000000000ull, 0x3FF0000000000000ull, 0xBFF0000000000000ull,
    0x7FF0000000000000ull, 0xFFF0000000000000ull, 0x7FF8000000000000ull, 0x0000000000000001ull,
    0x800FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x7FEFFFFFFFFFFFFFull, 0x3FB999999999999Aull,
    0x4000000000000000ull, 0x3FE0000000000000ull, 0x41E0000000000000ull, 0xC1E0000000000000ull,
    0x41DFFFFFFFC00000ull, 0x47EFFFFFE0000000ull, 0x47EFFFFFF0000000ull, 0x36A0000000000000ull,
    0x3690000000000000ull, 0x3FF0000010000000ull, 0x3FF0000030000000ull, 0x4415AF1D78B58C40ull,
    0x4008000000000000ull, 0x3810000000000000ull, 0x380FFFFFF0000000ull, 0xC3E0000000000000ull,
};
#define SPECIAL_COUNT (sizeof kSpecialBits / sizeof kSpecialBits[0])

static int fits_int(double a) { return a > -2147483649.0 && a < 2147483648.0; }
static int fits_unsigned(double a) { return a > -1.0 && a < 4294967296.0; }

static void double_operations(double a, double b) {
  volatile double sum = a + b, difference = a - b, product = a * b, quotient = a / b;
  volatile double root = __builtin_sqrt(a);
  put_double(sum);
  put_double(difference);
  put_double(product);
  put_double(quotient);
  put_double(root);
  put_flags(a < b, a <= b, a > b, a >= b, a == b, a != b, a < 0, a > 0);
  put_flags(__builtin_isless(a, b), __builtin_islessequal(a, b), __builtin_isgreater(a, b),
            __builtin_isgreaterequal(a, b), __builtin_islessgreater(a, b), __builtin_isunordered(a, b),
            a == 0, a != 0);
}

static void float_operations(float a, float b) {
  volatile float sum = a + b, difference = a - b, product = a * b, quotient = a / b;
  volatile float root = __builtin_sqrtf(a);
  put_float(sum);
  put_float(difference);
  put_float(product);
  put_float(quotient);
  put_float(root);
  put_flags(a < b, a <= b, a > b, a >= b, a == b, a != b, a < 0, a > 0);
}

static void conversions(double a, u32 bits) {
  volatile float narrowed = (float)a;
  volatile double widened = (double)narrowed;
  put_float(narrowed);
  put_double(widened);
  put(fits_int(a) ? (u32)(int)a : 0xFEEDFACE);
  put(fits_unsigned(a) ? (unsigned)a : 0xFEEDFACE);
  volatile float f = (float)a;
  put(fits_int(f) ? (u32)(int)f : 0xFEEDFACE);
  volatile double from_int = (double)(int)bits, from_unsigned = (double)bits;
  volatile float float_from_int = (float)(int)bits, float_from_unsigned = (float)bits;
  put_double(from_int);
  put_double(from_unsigned);
  put_float(float_from_int);
  put_float(float_from_unsigned);
  volatile float from_bits = float_of(bits);
  volatile double bits_widened = (double)from_bits;
  put_double(bits_widened);
}

static void pair(double a, double b) {
  double_operations(a, b);
  float_operations((float)a, (float)b);
  conversions(a, (u32)(next_random() >> 32));
}

/* A double with a random mantissa and sign and an exponent of 2 in [low, low + span). */
static double moderate_random(int low, int span) {
  const u64 r = next_random();
  const u64 exponent = (u64)(1023 + low + (int)((r >> 52) % (u64)span));
  return double_of((r & 0x800FFFFFFFFFFFFFull) | exponent << 52);
}

u32 float_program_run(void) {
  float_program_count = 0;
  random_state = 0x9E3779B97F4A7C15ull;
  for (u32 i = 0; i < SPECIAL_COUNT; ++i)
    for (u32 j = 0; j < SPECIAL_COUNT; ++j) pair(double_of(kSpecialBits[i]), double_of(kSpecialBits[j]));
  for (int i = 0; i < 200; ++i) pair(double_of(next_random()), double_of(next_random()));
  for (int i = 0; i < 200; ++i) pair(moderate_random(-40, 80), moderate_random(-40, 80));
  for (int i = 0; i < 200; ++i) {
    /* floats whose sums and products round at halfway points */
    const u64 r = next_random();
    pair((double)float_of((u32)r & 0xBFFFFFFF), (double)float_of((u32)(r >> 32) & 0xBFFFFFFF));
  }
  for (int i = 0; i < 100; ++i) {
    const u64 r = next_random();
    pair((double)(int)(u32)r, (double)(int)(u32)(r >> 40) + 0.5);
  }
  return float_program_count;
}

#ifdef GUEST
void _start(void) {
  __asm__ volatile("move.l #0x00F00000,%sp");
  float_program_run();
  __asm__ volatile("stop #0x2700");
  for (;;) {
  }
}
#endif
