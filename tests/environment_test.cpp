// SPDX-License-Identifier: MIT
// The bit-exact table (tests/data/expected.csv, from the MPFR emulation of the operation
// sequences) through the public header, called from a thread whose floating-point environment is
// not the standard one: other rounding modes, the x87 unit at 53 or 24 bits (what -mpc64 and
// MSVC's runtime set), flush-to-zero and denormals-are-zero (what -ffast-math's start-up code
// sets). Every result must have the table's bits, and the caller's controls must be as they were
// set, only sticky exception flags added.
#include <dawson/dawson.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data_files.h"
#include "extended_support.h"
#include "support/bits.h"

using namespace dawson_integral;

namespace {

// The control registers as the hardware holds them; flags masked out where they share a register.
struct Controls {
  std::uint64_t x87 = 0;    // x87 control word (exception masks, precision, rounding)
  std::uint64_t other = 0;  // MXCSR without its flags, or AArch64's FPCR
  bool operator==(const Controls&) const = default;
};

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define HAS_X87 1
Controls read_controls() {
  std::uint16_t cw = 0;
  std::uint32_t mxcsr = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw)::"memory");
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr)::"memory");
  return {cw, mxcsr & ~0x3Fu};
}
void set_x87_precision(std::uint16_t bits) {  // 0x000 24 bits, 0x200 53 bits, 0x300 64 bits
  std::uint16_t cw = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw)::"memory");
  cw = static_cast<std::uint16_t>((cw & ~0x300u) | bits);
  __asm__ __volatile__("fldcw %0" ::"m"(cw) : "memory");
}
void set_flush_to_zero() {  // FTZ (bit 15) and DAZ (bit 6)
  std::uint32_t mxcsr = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr)::"memory");
  mxcsr |= 0x8040u;
  __asm__ __volatile__("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}
bool can_flush_to_zero() { return true; }
void write_controls(Controls c) {
  const auto cw = static_cast<std::uint16_t>(c.x87);
  const auto mxcsr = static_cast<std::uint32_t>(c.other);
  __asm__ __volatile__("fldcw %0" ::"m"(cw) : "memory");
  __asm__ __volatile__("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
#define HAS_X87 0
Controls read_controls() {
  std::uint64_t fpcr = 0;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr)::"memory");
  return {0, fpcr};
}
void set_x87_precision(std::uint16_t) {}
void set_flush_to_zero() {  // FZ (bit 24): subnormal inputs and results are zero
  std::uint64_t fpcr = 0;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr)::"memory");
  fpcr |= std::uint64_t{1} << 24;
  __asm__ __volatile__("msr fpcr, %0" ::"r"(fpcr) : "memory");
}
bool can_flush_to_zero() { return true; }
void write_controls(Controls c) { __asm__ __volatile__("msr fpcr, %0" ::"r"(c.other) : "memory"); }
#else
#define HAS_X87 0
Controls read_controls() { return {static_cast<std::uint64_t>(std::fegetround()), 0}; }
void set_x87_precision(std::uint16_t) {}
void set_flush_to_zero() {}
bool can_flush_to_zero() { return false; }
void write_controls(Controls c) { std::fesetround(static_cast<int>(c.x87)); }
#endif

struct Environment {
  const char* name;
  std::function<bool()> enter;  // false where the target has no such environment
};

bool set_rounding(int mode) { return std::fesetround(mode) == 0 && std::fegetround() == mode; }

const std::vector<Environment>& environments() {
  static const std::vector<Environment> list{
      {"round upward", [] { return set_rounding(FE_UPWARD); }},
      {"round downward", [] { return set_rounding(FE_DOWNWARD); }},
      {"round toward zero", [] { return set_rounding(FE_TOWARDZERO); }},
      {"x87 precision 53 bits",
       [] {
         set_x87_precision(0x200);
         return HAS_X87 == 1;
       }},
      {"x87 precision 24 bits",
       [] {
         set_x87_precision(0x000);
         return HAS_X87 == 1;
       }},
      {"flush to zero, denormals are zero",
       [] {
         set_flush_to_zero();
         return can_flush_to_zero();
       }},
      {"all at once: upward, 24 bits, flush to zero",
       [] {
         set_x87_precision(0x000);
         set_flush_to_zero();
         return set_rounding(FE_UPWARD) && HAS_X87 == 1;
       }},
  };
  return list;
}

struct Results {
  std::vector<long double> cf;
  std::vector<double> f[6];
};

// Every evaluator at every argument of the table, called in the environment as it stands; nothing
// else is computed meanwhile (comparisons under denormals-are-zero would see subnormals as zero).
Results evaluate_all(const std::vector<ExpectedRow>& rows) {
  Results out;
  out.cf.reserve(rows.size());
  for (auto& f : out.f) f.reserve(rows.size());
  for (const auto& r : rows) {
    out.cf.push_back(reference_at(r.x));
    out.f[1].push_back(dawson_f1(r.x));
    out.f[2].push_back(dawson_f2(r.x));
    out.f[3].push_back(dawson_f3(r.x));
    out.f[4].push_back(dawson_f4(r.x));
    out.f[5].push_back(dawson_f5(r.x));
  }
  return out;
}

TEST(CallersEnvironment, TableBitsUnderEachAndItIsRestored) {
  const auto rows = read_expected(DAWSON_DATA_DIR "/expected.csv");
  ASSERT_GT(rows.size(), 4000u);
  for (const auto& environment : environments()) {
    SCOPED_TRACE(environment.name);
    // Restored by hand: MinGW's fesetenv leaves MXCSR's rounding as it was.
    const Controls before = read_controls();
    if (!environment.enter()) {
      write_controls(before);
      std::printf("[ SKIPPED  ] %s: not on this target\n", environment.name);
      continue;
    }
    const Controls set = read_controls();
    const Results got = evaluate_all(rows);
    const Controls after = read_controls();
    write_controls(before);
    ASSERT_EQ(read_controls(), before);
    ASSERT_FALSE(set == before) << "the environment was not changed";

    EXPECT_TRUE(after == set) << std::hex << "controls set x87 " << set.x87 << " other "
                              << set.other << ", after the calls x87 " << after.x87 << " other "
                              << after.other;
    int failures = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      char text[200];
      if (!same_value(got.cf[i], r.cf) && failures++ < 10) {
        std::snprintf(text, sizeof text, "dawson_cf(%a): got %La, expected %La", r.x, got.cf[i],
                      r.cf);
        ADD_FAILURE() << text;
      }
      for (int n = 1; n <= 5; ++n)
        if (!same_bits(got.f[n][i], r.f[n]) && failures++ < 10) {
          std::snprintf(text, sizeof text, "dawson_f%d(%a): got %a, expected %a", n, r.x,
                        got.f[n][i], r.f[n]);
          ADD_FAILURE() << text;
        }
    }
    EXPECT_EQ(failures, 0);
  }
}

}  // namespace
