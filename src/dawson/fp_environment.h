// SPDX-License-Identifier: MIT
// The evaluators' bits must not depend on the floating-point environment of the thread that calls
// them. The operation sequences are written for one environment: every operation rounds to
// nearest, ties to even, the x87 unit at its full 64-bit significand, and subnormal operands and
// results kept (no flush to zero, no denormals-are-zero). A caller may have set another: a program
// linked with -ffast-math gets flush-to-zero and denormals-are-zero at start-up, -mpc64 or MSVC's
// runtime leave the x87 unit at 53 bits, fesetround changes the rounding of both units.
//
//   in_standard_environment<units>(f, args...)
//
// calls f(args...) under that environment and returns its value. `units` names the arithmetic f
// computes with (fp_environment::long_double_units, double_units, extended_units, or by default
// all_units); the guard reads those units' control registers (the x87 control word, MXCSR on
// x86; FPCR on AArch64; the rounding mode elsewhere) and loads new ones only when they differ.
// Afterwards it loads exactly what it found: the sticky exception flags that the call raised stay
// raised, and the exception masks (traps) are the caller's throughout. Private to the library; a
// function of the library applies it at entry, naming what its body computes with:
//
//   double dawson(double x) { return in_standard_environment<double_units>(dawson_form, x); }
//
// Reading a control register costs a few cycles, and the guard reads only those of the units
// named. The arguments are passed by value through a compiler barrier, and the result through
// another before the caller's controls come back: the compiler does not know that loading
// a control word changes what an operation computes, and would otherwise be free to move the
// arithmetic across. (WebAssembly has no floating-point environment: there f is just called.)
#pragma once

#include <dawson/dawson.h>

#include <cstdint>

#include "attributes.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define DAWSON_FP_X86 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#define DAWSON_FP_MSVC 1
#include <xmmintrin.h>
// MSVC keeps its floating-point operations on the near side of control-register accesses only
// when told that the code reads and changes the environment.
#pragma fenv_access(on)
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__aarch64__)
#define DAWSON_FP_AARCH64 1
#elif defined(__wasm__)
#define DAWSON_FP_NONE 1
#else
#define DAWSON_FP_CFENV 1
#endif
#if !DAWSON_FP_NONE
#include <cfenv>
#endif

namespace dawson_integral {
namespace fp_environment {

// The units whose control registers decide a computation's bits, as a set.
enum Units : unsigned { no_units = 0, x87_unit = 1, sse_unit = 2, all_units = 3 };

#if DAWSON_FP_X86 && defined(__SSE2_MATH__)
constexpr Units double_units = sse_unit;
#elif DAWSON_FP_X86
constexpr Units double_units = x87_unit;  // 32-bit x86 without SSE2: double on the x87 unit too
#else
constexpr Units double_units = all_units;
#endif
#if DAWSON_FP_MSVC
constexpr Units long_double_units = sse_unit;  // MSVC's long double is double
#else
constexpr Units long_double_units = x87_unit;
#endif
// The software Extended computes with integers alone.
constexpr Units extended_units = DAWSON_EXTENDED_IS_SOFT ? no_units : long_double_units;

#if DAWSON_FP_X86
// x87 control word: precision control (bits 8–9, 11 = 64-bit significand) and rounding control
// (bits 10–11, 00 = to nearest); the exception masks (bits 0–5) are left alone.
constexpr std::uint16_t x87_precision_and_rounding = 0x0F00;
constexpr std::uint16_t x87_precision_64 = 0x0300;
// MXCSR: denormals-are-zero (bit 6), rounding control (bits 13–14, 00 = to nearest) and
// flush-to-zero (bit 15) cleared; masks (bits 7–12) left alone; flags (bits 0–5) sticky.
constexpr std::uint32_t mxcsr_nonstandard = 0x0040u | 0x6000u | 0x8000u;
constexpr std::uint32_t mxcsr_flags = 0x003Fu;

struct Controls {
  std::uint16_t x87 = 0;
  std::uint32_t mxcsr = 0;
};
// The x87 control word's exception masks (bits 0–5), and the status word's invalid (with its
// stack fault, bit 6), division-by-zero and overflow flags.
constexpr std::uint16_t x87_exception_masks = 0x003F;
constexpr std::uint16_t x87_dropped_flags = 0x0001 | 0x0004 | 0x0008 | 0x0040;
// The x87 environment as fnstenv stores it (28 bytes in 32- and 64-bit mode).
struct X87Environment {
  std::uint16_t control, unused0, status, unused1;
  std::uint32_t rest[5];
};
inline bool operator==(Controls a, Controls b) { return a.x87 == b.x87 && a.mxcsr == b.mxcsr; }

template <Units units>
inline Controls read_controls() {
  Controls c;
  if constexpr ((units & x87_unit) != 0) __asm__ __volatile__("fnstcw %0" : "=m"(c.x87));
  if constexpr ((units & sse_unit) != 0) __asm__ __volatile__("stmxcsr %0" : "=m"(c.mxcsr));
  return c;
}
template <Units units>
inline Controls standard_form(Controls c) {
  if constexpr ((units & x87_unit) != 0)
    c.x87 = static_cast<std::uint16_t>((c.x87 & ~x87_precision_and_rounding) | x87_precision_64);
  if constexpr ((units & sse_unit) != 0) c.mxcsr &= ~mxcsr_nonstandard;
  return c;
}
template <Units units>
inline void write_controls(Controls c) {
  if constexpr ((units & x87_unit) != 0) __asm__ __volatile__("fldcw %0" : : "m"(c.x87));
  if constexpr ((units & sse_unit) != 0) __asm__ __volatile__("ldmxcsr %0" : : "m"(c.mxcsr));
}
// The caller's controls again, with the flags raised since they were read (MXCSR holds both).
template <Units units>
inline void restore_controls(Controls found) {
  if constexpr ((units & sse_unit) != 0) {
    const Controls now = read_controls<sse_unit>();
    found.mxcsr = (found.mxcsr & ~mxcsr_flags) | (now.mxcsr & mxcsr_flags);
  }
  write_controls<units>(found);
}

#elif DAWSON_FP_MSVC
// MXCSR as above; MSVC's x64 code computes double in SSE only.
constexpr unsigned int mxcsr_nonstandard = 0x0040u | 0x6000u | 0x8000u;
constexpr unsigned int mxcsr_flags = 0x003Fu;
using Controls = unsigned int;
template <Units>
inline Controls read_controls() {
  return _mm_getcsr();
}
template <Units>
inline Controls standard_form(Controls c) {
  return c & ~mxcsr_nonstandard;
}
template <Units>
inline void write_controls(Controls c) {
  _mm_setcsr(c);
}
template <Units>
inline void restore_controls(Controls found) {
  _mm_setcsr((found & ~mxcsr_flags) | (_mm_getcsr() & mxcsr_flags));
}

#elif DAWSON_FP_AARCH64
// FPCR: FIZ, AH, NEP (bits 0–2, where implemented), FZ16 (19), rounding mode (22–23), FZ (24)
// and default NaN (25) cleared; the trap enables are left alone. The flags live in FPSR.
constexpr std::uint64_t fpcr_nonstandard = 0x7u | (1u << 19) | (3u << 22) | (1u << 24) | (1u << 25);
using Controls = std::uint64_t;
template <Units>
inline Controls read_controls() {
  Controls c;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(c));
  return c;
}
template <Units>
inline Controls standard_form(Controls c) {
  return c & ~fpcr_nonstandard;
}
template <Units>
inline void write_controls(Controls c) {
  __asm__ __volatile__("msr fpcr, %0" : : "r"(c));
}
template <Units units>
inline void restore_controls(Controls found) {
  write_controls<units>(found);
}

#elif DAWSON_FP_CFENV
// Only the rounding mode is standard C++; other controls, where a target has them, are not seen.
using Controls = int;
template <Units>
inline Controls read_controls() {
  return std::fegetround();
}
template <Units>
inline Controls standard_form(Controls) {
  return FE_TONEAREST;
}
template <Units>
inline void write_controls(Controls c) {
  std::fesetround(c);
}
template <Units>
inline void restore_controls(Controls found) {
  std::fesetround(found);
}
#endif

// Makes v opaque to the compiler at this point: what is computed from it comes after, and it is
// computed in full before.
template <typename T>
inline void barrier(T& v) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__ __volatile__("" : "+m"(v));
#else
  (void)v;  // MSVC: fenv_access keeps the order
#endif
}

// As barrier(), and ordered with every access to memory as well, the calls that read and write
// the environment among them.
template <typename T>
inline void full_barrier(T& v) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__ __volatile__("" : "+m"(v) : : "memory");
#else
  (void)v;
#endif
}

// GCC 12 lays out `if (c) [[likely]]` as it pleases; __builtin_expect it follows.
inline bool likely(bool c) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_expect(c, 1);
#else
  return c;
#endif
}

#if !DAWSON_FP_NONE
// Holds the standard controls of `units` for its lifetime, the caller's found ones before and
// after.
template <Units units>
class StandardScope {
 public:
  explicit StandardScope(Controls found) : found_(found) {
    write_controls<units>(standard_form<units>(found));
  }
  ~StandardScope() { restore_controls<units>(found_); }
  StandardScope(const StandardScope&) = delete;
  StandardScope& operator=(const StandardScope&) = delete;

 private:
  Controls found_;
};

// f(args...) under the standard controls of `units`, from a caller whose controls are `found`.
// Out of line but not marked cold: placed among the cold code, dawson_f5's copy of this path took
// 180 ns a call in one build and 25 in another with the same instructions.
template <Units units, typename F, typename... Args>
DAWSON_NOINLINE auto in_standard_scope(Controls found, F& f, Args... args) -> decltype(f(args...)) {
  const StandardScope<units> scope(found);
  (barrier(args), ...);
  auto result = f(args...);
  barrier(result);
  return result;
}

#endif

// f(args...) with every exception trap of `units` disabled, for the rare arguments whose
// operations overflow or are invalid on their way to a result defined without them (a
// denominator beyond the range, ∞ − ∞ where the argument is infinite). The caller's controls come
// back as they were found, and its flags, with inexact and underflow (a result below the normal
// range) where f raised them; the invalid, division-by-zero and overflow flags f raised are
// dropped.
template <Units units, typename F, typename... Args>
auto without_traps(F& f, Args... args) -> decltype(f(args...)) {
#if DAWSON_FP_NONE
  return f(args...);  // no traps, no flags
#elif DAWSON_FP_X86
  // The x87 unit alone, by its own instructions, at a small part of the cost of the C library's
  // functions, which handle both units.
  static_assert(units == x87_unit, "on x86 only for computations on the x87 unit");
  std::uint16_t control = 0, before = 0, after = 0;
  __asm__ __volatile__("fnstcw %0\n\tfnstsw %1" : "=m"(control), "=m"(before) : : "memory");
  const auto masked = static_cast<std::uint16_t>(control | x87_exception_masks);
  __asm__ __volatile__("fldcw %0" : : "m"(masked) : "memory");
  (full_barrier(args), ...);
  auto result = f(args...);
  full_barrier(result);
  __asm__ __volatile__("fnstsw %0" : "=m"(after) : : "memory");
  if ((after & ~before & x87_dropped_flags) != 0) {
    // The status word can be written only with the whole environment, which is read first:
    // the register stack, empty here, keeps its tags.
    X87Environment e;
    __asm__ __volatile__("fnstenv %0" : "=m"(e) : : "memory");
    e.status =
        static_cast<std::uint16_t>((e.status & ~x87_dropped_flags) | (before & x87_dropped_flags));
    __asm__ __volatile__("fldenv %0" : : "m"(e) : "memory");
  }
  __asm__ __volatile__("fldcw %0" : : "m"(control) : "memory");
  return result;
#else
  // The C library's functions know every unit's traps and flags.
  (void)units;
  std::fenv_t found;
  std::feholdexcept(&found);
  (full_barrier(args), ...);
  auto result = f(args...);
  full_barrier(result);
  const int kept = std::fetestexcept(FE_INEXACT | FE_UNDERFLOW);
  std::fesetenv(&found);
  if (kept != 0) std::feraiseexcept(kept);
  return result;
#endif
}

}  // namespace fp_environment

// f(args...) computed under the standard floating-point environment of `units` (see the top of
// this file).
template <fp_environment::Units units = fp_environment::all_units, typename F, typename... Args>
inline auto in_standard_environment(F&& f, Args... args) -> decltype(f(args...)) {
#if DAWSON_FP_NONE
  return f(args...);
#else
  using namespace fp_environment;
  if constexpr (units == no_units) {
    return f(args...);
  } else {
    const Controls found = read_controls<units>();
    // Most callers are in the standard environment: theirs is the straight path (laid out the
    // other way round, a call of dawson_f5 took twice as long), and the other is out of line, so
    // that the straight path keeps no copy of the arguments in memory for it.
    if (likely(found == standard_form<units>(found))) return f(args...);
    return fp_environment::in_standard_scope<units>(found, f, args...);
  }
#endif
}

// f(args...) under the standard environment of the double unit, for a computation that meets no
// subnormal operand or result (every operand and every exact result zero or at least 2^-1022 in
// magnitude, under any rounding) and raises no exception but inexact: flush-to-zero and
// denormals-are-zero then change none of its bits, and the rounding mode alone is left to test.
// Where the double unit is SSE, two additions test it in place of reading MXCSR (stmxcsr costs
// more than such a computation's cheapest forms): 1 + 3·2^-54 and 1 + 2^-54 round to different
// doubles to nearest (1 + 2^-52 and 1) and to the same one upward (1 + 2^-52), downward and toward
// zero (1). The additions raise inexact, which the computation raises too; a caller's inexact trap
// fires at the test as it would at the computation's first inexact operation. Elsewhere, and in
// another rounding mode, the full guard.
#if DAWSON_FP_X86 && defined(__SSE2_MATH__)
#define DAWSON_ROUNDING_BY_ADDITIONS 1
namespace fp_environment {
// True where SSE rounds to nearest, by those two additions (they raise inexact).
inline bool rounds_to_nearest() {
  double e = 0x1p-54;
  __asm__("" : "+x"(e));  // opaque: the compiler folds constants as if rounding to nearest
  return 1.0 + 3.0 * e != 1.0 + e;
}
}  // namespace fp_environment
#endif

template <typename F, typename... Args>
inline auto in_standard_environment_normal(F&& f, Args... args) -> decltype(f(args...)) {
#if DAWSON_ROUNDING_BY_ADDITIONS
  using namespace fp_environment;
  static_assert(double_units == sse_unit);
  if (likely(rounds_to_nearest())) return f(args...);
  return in_standard_scope<sse_unit>(read_controls<sse_unit>(), f, args...);
#else
  return in_standard_environment<fp_environment::double_units>(f, args...);
#endif
}

}  // namespace dawson_integral
