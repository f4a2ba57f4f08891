// SPDX-License-Identifier: MIT
// Ball arithmetic for the accurate path of the complex Dawson integral (see multiprecision.h).
// Midpoints are truncated toward zero; each truncation, each dropped bit and each rounding of a
// bound goes into the radius, rounded up, so that a ball always holds the exact result.
#include "multiprecision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "multiprecision_constants.h"
#include "uint128.h"

namespace dawson_integral::detail::mp {

namespace {

using Limbs = std::vector<std::uint64_t>;

// A nonzero Mag keeps its m from 2^31 up to, but not including, 2^32. kTop32 is the first value
// too large for it, and half of it is the m of an exact power of 2.
constexpr std::uint64_t kTop32 = std::uint64_t{1} << 32;

std::uint64_t high_half(u128 v) { return static_cast<std::uint64_t>(v >> 64); }
std::uint64_t low_half(u128 v) { return static_cast<std::uint64_t>(v); }

// Bits [pos, pos + 64) of the integer whose limbs are `m` (zeros outside it).
std::uint64_t word_at(const Limbs& m, std::int64_t pos) {
  const auto size = static_cast<std::int64_t>(m.size());
  if (pos >= 64 * size || pos <= -64) return 0;
  // A window that starts below bit 0 gets index -1, so that its low part reads as zeros. For pos =
  // -20 the offset is 44, and the result is m[0] << 20.
  const std::int64_t index = pos >= 0 ? pos / 64 : -1;
  const auto offset = static_cast<int>(pos - 64 * index);
  std::uint64_t low = 0, high = 0;
  if (index >= 0) low = m[static_cast<std::size_t>(index)];
  if (index + 1 < size) high = m[static_cast<std::size_t>(index + 1)];
  // Returned here because the shift by 64 - offset below would be a shift by 64, which is
  // undefined.
  if (offset == 0) return low;
  return (low >> offset) | (high << (64 - offset));
}

// Whether a bit of index below `pos` is set.
bool any_below(const Limbs& m, std::int64_t pos) {
  if (pos <= 0) return false;
  const auto size = static_cast<std::int64_t>(m.size());
  // Limbs wholly below pos, capped at the integer's length: a pos past the top end then looks at
  // every limb and skips the partial one.
  const std::int64_t full = std::min(pos / 64, size);
  for (std::int64_t i = 0; i < full; ++i)
    if (m[static_cast<std::size_t>(i)] != 0) return true;
  if (full < size && pos % 64 != 0) {
    const std::uint64_t mask = (std::uint64_t{1} << (pos % 64)) - 1;
    if ((m[static_cast<std::size_t>(full)] & mask) != 0) return true;
  }
  return false;
}

bool bit_at(const Limbs& m, std::int64_t pos) { return pos >= 0 && (word_at(m, pos) & 1) != 0; }

// Top bit set, no zero limb at either end.
void normalize(Float& a) {
  while (!a.limbs.empty() && a.limbs.back() == 0) a.limbs.pop_back();
  // Zero has a single form: no limbs, not negative, exponent 0. A difference that cancels
  // completely ends here, and so does the -0.0 that float_from_double may pass.
  if (a.limbs.empty()) {
    a.negative = false;
    a.exponent = 0;
    return;
  }
  const int shift = std::countl_zero(a.limbs.back());
  if (shift != 0) {
    // From the top limb down, so that limb i - 1 still holds its unshifted bits when its high ones
    // move into limb i. A shift of 0 is left out, as 64 - shift would then be 64.
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
      a.limbs[i] <<= shift;
      if (i > 0) a.limbs[i] |= a.limbs[i - 1] >> (64 - shift);
    }
    a.exponent -= shift;
  }
  // The search needs no test for the end: the top limb is known to be nonzero by now.
  std::size_t low = 0;
  while (a.limbs[low] == 0) ++low;
  if (low != 0) {
    a.limbs.erase(a.limbs.begin(), a.limbs.begin() + static_cast<std::ptrdiff_t>(low));
    a.exponent += 64 * static_cast<std::int64_t>(low);
  }
}

// Truncates |a| to n limbs; returns a bound of what was dropped.
Mag truncate(Float& a, int n) {
  // Dropping low limbs moves the value toward zero by less than one unit of the last limb kept,
  // whatever the sign. The result may have fewer than n limbs, as normalize strips zero limbs from
  // what is left.
  const auto keep = static_cast<std::size_t>(n);
  if (a.limbs.size() <= keep) return {};
  const std::size_t drop = a.limbs.size() - keep;
  bool dropped = false;
  for (std::size_t i = 0; i < drop; ++i) dropped = dropped || a.limbs[i] != 0;
  a.limbs.erase(a.limbs.begin(), a.limbs.begin() + static_cast<std::ptrdiff_t>(drop));
  a.exponent += 64 * static_cast<std::int64_t>(drop);
  // A unit of the last limb kept (before normalize strips zero limbs and moves the exponent).
  const std::int64_t unit = a.exponent;
  normalize(a);
  return dropped ? mag_make(1, unit) : Mag{};
}

// Compares the integers a and b (any lengths).
int compare_limbs(const Limbs& a, const Limbs& b) {
  // A limb past the end of the shorter integer counts as 0, so a leading zero limb, as in
  // inverse_float's remainder, does not affect the order.
  for (std::size_t i = std::max(a.size(), b.size()); i-- > 0;) {
    const std::uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// a -= b, for a >= b (b no longer than a).
void subtract_limbs(Limbs& a, const Limbs& b) {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    const std::uint64_t d = a[i] - y - borrow;
    // The second case is a[i] equal to y with a borrow coming in: 0 - 1 wraps, so the borrow must
    // go on.
    borrow = (a[i] < y || (a[i] == y && borrow != 0)) ? 1 : 0;
    a[i] = d;
  }
}

// a += b, a long enough for the carry.
void add_limbs(Limbs& a, const Limbs& b) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    const std::uint64_t s = a[i] + y;
    const std::uint64_t c1 = s < a[i] ? 1 : 0;
    a[i] = s + carry;
    // The two carries cannot both be 1: when a[i] + y wraps, s is at most 2^64 - 2, and adding 1
    // to it does not wrap. A carry out of the last limb is lost, hence the room asked of the
    // caller.
    carry = c1 + (a[i] < s ? 1 : 0);
  }
}

// Both operands are copied into one window of aligned limbs and added or subtracted there as
// integers. err collects up to three parts: the bits of a below the window, those of b, and what
// the final truncation drops.
Float add_float(const Float& a, const Float& b, int n, Mag& err) {
  err = {};
  if (a.is_zero() || b.is_zero()) {
    Float r = a.is_zero() ? b : a;
    err = truncate(r, n);
    return r;
  }
  // A window of n + 3 limbs whose top bit is above both operands' (room for the carry); bits
  // below it are dropped, each operand's less than one unit of its lowest bit.
  const std::int64_t window_top = std::max(a.top(), b.top()) + 2;
  // The window reaches one bit above the larger operand's top bit, which is enough for the carry
  // of one addition. The limbs beyond n keep the dropped bits well below the last limb returned,
  // unless the operands cancel.
  const auto k = static_cast<std::size_t>(n) + 3;
  const std::int64_t low = window_top - 64 * static_cast<std::int64_t>(k);
  Limbs wa(k), wb(k);
  for (std::size_t j = 0; j < k; ++j) {
    const std::int64_t pos = low + 64 * static_cast<std::int64_t>(j);
    // pos - a.exponent turns a position on the common scale into a bit index in a's own limbs. It
    // may be negative or past the end, where word_at gives zeros.
    wa[j] = word_at(a.limbs, pos - a.exponent);
    wb[j] = word_at(b.limbs, pos - b.exponent);
  }
  if (any_below(a.limbs, low - a.exponent)) err = mag_add(err, mag_make(1, low));
  if (any_below(b.limbs, low - b.exponent)) err = mag_add(err, mag_make(1, low));
  Float r;
  r.exponent = low;
  if (a.negative == b.negative) {
    add_limbs(wa, wb);
    r.negative = a.negative;
    r.limbs = std::move(wa);
  } else {
    // For opposite signs the smaller window is taken from the larger, as subtract_limbs needs, and
    // the result has the sign of the larger. Equal windows give zero, while err still covers any
    // bits lost below them.
    const int c = compare_limbs(wa, wb);
    if (c >= 0) {
      subtract_limbs(wa, wb);
      r.negative = a.negative;
      r.limbs = std::move(wa);
    } else {
      subtract_limbs(wb, wa);
      r.negative = b.negative;
      r.limbs = std::move(wb);
    }
  }
  normalize(r);
  err = mag_add(err, truncate(r, n));
  return r;
}

// Schoolbook product over all limb pairs, exact until the truncation at the end. err is therefore
// zero whenever the normalised product fits in n limbs, and callers that need an exact product
// pass an n large enough for that.
Float mul_float(const Float& a, const Float& b, int n, Mag& err) {
  err = {};
  Float r;
  if (a.is_zero() || b.is_zero()) return r;
  r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs.size(); ++j) {
      // This cannot overflow 128 bits: (2^64 - 1)^2 + 2·(2^64 - 1) is exactly 2^128 - 1.
      const u128 p = u128{a.limbs[i]} * u128{b.limbs[j]} + u128{r.limbs[i + j]} + u128{carry};
      r.limbs[i + j] = low_half(p);
      carry = high_half(p);
    }
    // No earlier row has reached this limb, so the carry is stored, not added.
    r.limbs[i + b.limbs.size()] = carry;
  }
  r.exponent = a.exponent + b.exponent;
  r.negative = a.negative != b.negative;
  normalize(r);
  err = truncate(r, n);
  return r;
}

Float mul_ui_float(const Float& a, std::uint64_t k, int n, Mag& err) {
  Float kk;
  kk.limbs = {k};
  normalize(kk);
  return mul_float(a, kk, n, err);
}

// Long division by one limb, from the top down; k must not be 0. The quotient is truncated toward
// zero like every other midpoint, and err covers both the remainder and the limbs cut afterwards.
Float div_ui_float(const Float& a, std::uint64_t k, int n, Mag& err) {
  err = {};
  Float r;
  if (a.is_zero()) return r;
  // Low zero limbs first, so that the quotient keeps at least n limbs.
  const std::size_t extra = std::max<std::size_t>(
      1, static_cast<std::size_t>(n) + 1 - std::min(a.limbs.size(), static_cast<std::size_t>(n)));
  // Dividing by one limb can cost the quotient one limb at the top. For n = 4 and a two-limb a,
  // three zero limbs are put below, five are divided, and at least four remain.
  Limbs num(extra, 0);
  num.insert(num.end(), a.limbs.begin(), a.limbs.end());
  r.limbs.assign(num.size(), 0);
  std::uint64_t rem = 0;
  for (std::size_t i = num.size(); i-- > 0;) {
    // rem is below k, so the quotient of this step fits in 64 bits.
    const u128 cur = (u128{rem} << 64) | u128{num[i]};
    r.limbs[i] = static_cast<std::uint64_t>(cur / u128{k});
    rem = static_cast<std::uint64_t>(cur % u128{k});
  }
  r.exponent = a.exponent - 64 * static_cast<std::int64_t>(extra);
  r.negative = a.negative;
  // Taken before normalize, which moves the exponent: the remainder is worth less than one unit of
  // the quotient's last limb as it stands here.
  const std::int64_t unit = r.exponent;
  normalize(r);
  if (rem != 0) err = mag_make(1, unit);
  err = mag_add(err, truncate(r, n));
  return r;
}

// 1/a truncated to n limbs, a not zero, by restoring binary division of 2^K by the mantissa.
Float inverse_float(const Float& a, int n, Mag& err) {
  // The mantissa d is read as an integer of 64m bits with its top bit set, which normalize
  // guarantees. The remainder gets one limb more than d, as doubling it may need a bit above d's
  // top limb.
  const Limbs& d = a.limbs;
  const std::size_t m = d.size();
  const auto steps = static_cast<std::int64_t>(64 * (static_cast<std::size_t>(n) + 1) + 1);
  // The remainder starts at 2^(64m - 1) <= mantissa < 2^(64m); K = 64m - 1 + steps.
  Limbs rem(m + 1, 0);
  rem[m - 1] = std::uint64_t{1} << 63;
  Limbs q(static_cast<std::size_t>(steps / 64 + 1), 0);
  auto set_bit = [&q](std::int64_t i) {
    q[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
  };
  // The mantissa is at least 2^(64m - 1), so this first bit is set just when it equals that, that
  // is, when a is a power of 2. The remainder is then 0 and all later bits are 0.
  if (compare_limbs(rem, d) >= 0) {
    subtract_limbs(rem, d);
    set_bit(steps);
  }
  for (std::int64_t s = steps - 1; s >= 0; --s) {
    for (std::size_t i = rem.size(); i-- > 0;) {
      rem[i] <<= 1;
      if (i > 0) rem[i] |= rem[i - 1] >> 63;
    }
    // The remainder is below d before it is doubled, hence below 2d after, so one subtraction at
    // most restores the invariant and gives the next quotient bit.
    if (compare_limbs(rem, d) >= 0) {
      subtract_limbs(rem, d);
      set_bit(s);
    }
  }
  const std::int64_t k = 64 * static_cast<std::int64_t>(m) - 1 + steps;
  Float r;
  r.limbs = std::move(q);
  r.exponent = -k - a.exponent;
  r.negative = a.negative;
  const std::int64_t unit = r.exponent;
  normalize(r);
  // One unit is charged without a look at the remainder. It is more than the truncation can lose,
  // and when the quotient is exact it merely widens the radius.
  err = mag_make(1, unit);
  err = mag_add(err, truncate(r, n));
  return r;
}

// The words are stored from the most significant down, and limbs run the other way, so the kept
// ones are pushed in reverse. An n larger than the table gives the whole table, with the radius
// its length allows.
Ball load_constant(const std::uint64_t* words, int size, std::int64_t exponent, int n) {
  const int keep = std::min(n, size);
  Ball b;
  for (int i = keep - 1; i >= 0; --i) b.mid.limbs.push_back(words[i]);
  // exponent belongs to the table's last word, and each word left out raises it by 64: keeping 3
  // of 10 words adds 448.
  b.mid.exponent = exponent + 64 * static_cast<std::int64_t>(size - keep);
  // The table is below the constant by less than a unit of its last bit; the limbs dropped here
  // by less than a unit of the last bit kept.
  b.rad = mag_make(2, b.mid.exponent);
  normalize(b.mid);
  return b;
}

template <std::size_t N>
constexpr int words_of(const std::uint64_t (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace

// ---- Mag ----

Mag mag_make(std::uint64_t m, std::int64_t e) {
  // Rounds up to 32 bits, so the result is never below m·2^e. For m = 2^33 + 1, two bits go, q =
  // 2^31 is raised by 1 for the lost bit, and the result is 2^33 + 4.
  if (m == 0) return {};
  const int bits = 64 - std::countl_zero(m);
  if (bits > 32) {
    const int s = bits - 32;
    std::uint64_t q = m >> s;
    if ((m & ((std::uint64_t{1} << s) - 1)) != 0) ++q;
    // Rounding up can reach 2^32, as for m = 2^33 - 1. Halving it loses nothing and brings m back
    // into its range.
    if (q == kTop32) return {q >> 1, e + s + 1};
    return {q, e + s};
  }
  const int s = 32 - bits;
  return {m << s, e - s};
}

// The counterpart of mag_make that drops the low bits, so the result is never above m·2^e. It
// serves for lower bounds and for divisors, where too large a value would make the quotient too
// small for an upper bound.
Mag mag_make_lower(std::uint64_t m, std::int64_t e) {
  if (m == 0) return {};
  const int bits = 64 - std::countl_zero(m);
  if (bits > 32) {
    const int s = bits - 32;
    return {m >> s, e + s};
  }
  const int s = 32 - bits;
  return {m << s, e - s};
}

bool mag_is_zero(Mag a) { return a.m == 0; }

// The exponents can decide first because every nonzero m has the same 32-bit length; zeros are
// taken out beforehand, as their exponent means nothing.
bool mag_less(Mag a, Mag b) {
  if (a.m == 0) return b.m != 0;
  if (b.m == 0) return false;
  if (a.e != b.e) return a.e < b.e;
  return a.m < b.m;
}

// An upper bound of a + b. With exponents 32 or more apart, b is replaced by one unit of a;
// otherwise the sum is formed exactly, below 2^63 + 2^32, and mag_make rounds it up.
Mag mag_add(Mag a, Mag b) {
  if (a.m == 0) return b;
  if (b.m == 0) return a;
  if (a.e < b.e) std::swap(a, b);
  const std::int64_t d = a.e - b.e;
  if (d >= 32) return mag_make(a.m + 1, a.e);  // b < 2^(a.e)
  return mag_make((a.m << d) + b.m, b.e);
}

// Two 32-bit factors have an exact 64-bit product, so the one rounding is mag_make's, upward.
Mag mag_mul(Mag a, Mag b) {
  if (a.m == 0 || b.m == 0) return {};
  return mag_make(a.m * b.m, a.e + b.e);
}

Mag mag_mul_lower(Mag a, Mag b) {
  if (a.m == 0 || b.m == 0) return {};
  return mag_make_lower(a.m * b.m, a.e + b.e);
}

// An upper bound of a/b, for b not zero. Where b itself stands for a bound, it has to be a lower
// one for the result to hold.
Mag mag_div(Mag a, Mag b) {
  if (a.m == 0) return {};
  const std::uint64_t num = a.m << 32;
  std::uint64_t q = num / b.m;
  if (q * b.m != num) ++q;
  return mag_make(q, a.e - b.e - 32);
}

// A lower bound of a - b, and zero where b is not below a. Past 32 places of distance, b is less
// than one unit of a, so a whole unit is taken off.
Mag mag_sub_lower(Mag a, Mag b) {
  if (!mag_less(b, a)) return {};
  if (b.m == 0) return a;
  const std::int64_t d = a.e - b.e;
  if (d >= 32) return mag_make_lower(a.m - 1, a.e);
  return mag_make_lower((a.m << d) - b.m, b.e);
}

Mag mag_mul_2exp(Mag a, std::int64_t k) {
  if (a.m != 0) a.e += k;
  return a;
}

// The least integer p with a <= 2^p, for a nonzero. m = 2^31 is the power of 2 itself and gives e
// + 31; any larger m lies below 2^(e + 32).
std::int64_t mag_log2_ceil(Mag a) { return a.e + (a.m == (kTop32 >> 1) ? 31 : 32); }

// ---- Float ----

Float float_from_double(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Float r;
  r.negative = (bits >> 63) != 0;
  const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  // Subnormals have no implicit leading bit and share the exponent -1074. For 1.0 the biased
  // exponent is 1023, so m = 2^52 goes with -52, and normalize makes it 2^63 with -63. The value
  // is exact, v being finite.
  if (biased == 0) {
    r.exponent = -1074;
  } else {
    m |= std::uint64_t{1} << 52;
    r.exponent = biased - 1075;
  }
  r.limbs = {m};
  normalize(r);
  return r;
}

Float float_from_int(std::int64_t v) {
  Float r;
  r.negative = v < 0;
  // Negated as an unsigned number, so that the most negative value gives 2^63 instead of
  // overflowing.
  r.limbs = {v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v)
                   : static_cast<std::uint64_t>(v)};
  normalize(r);
  return r;
}

// Exact: each factor normalises to one limb at most, so the product has no more than two of the
// four limbs allowed and the error is zero.
Float float_product(double a, double b) {
  Mag unused;
  return mul_float(float_from_double(a), float_from_double(b), 4, unused);
}

Mag mag_upper(const Float& a) {
  if (a.is_zero()) return {};
  // The top 32 bits of the mantissa, the leading one set. Any bit below them raises m by one,
  // possibly to 2^32, which mag_make accepts.
  const std::int64_t pos = 64 * static_cast<std::int64_t>(a.limbs.size()) - 32;
  std::uint64_t m = word_at(a.limbs, pos);
  if (any_below(a.limbs, pos)) ++m;
  return mag_make(m, a.exponent + pos);
}

// Takes the same top 32 bits as mag_upper but ignores the rest, so it stays at or below |a|.
Mag mag_lower(const Float& a) {
  if (a.is_zero()) return {};
  const std::int64_t pos = 64 * static_cast<std::int64_t>(a.limbs.size()) - 32;
  return mag_make_lower(word_at(a.limbs, pos), a.exponent + pos);
}

Float float_from_mag(Mag a) {
  Float r;
  if (a.m == 0) return r;
  r.limbs = {a.m};
  r.exponent = a.e;
  normalize(r);
  return r;
}

int compare_abs(const Float& a, const Float& b) {
  if (a.is_zero() || b.is_zero()) return a.is_zero() ? (b.is_zero() ? 0 : -1) : 1;
  if (a.top() != b.top()) return a.top() < b.top() ? -1 : 1;
  const std::int64_t bottom = std::min(a.exponent, b.exponent);
  // With equal top bits, both are read in 64-bit windows from that bit down to the lower of the
  // two exponents. word_at lines up mantissas of different lengths and supplies zeros past the end
  // of the shorter.
  for (std::int64_t pos = a.top() + 1 - 64; pos > bottom - 64; pos -= 64) {
    const std::uint64_t x = word_at(a.limbs, pos - a.exponent);
    const std::uint64_t y = word_at(b.limbs, pos - b.exponent);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---- Ball ----

Ball ball_exact(Float v) { return {std::move(v), {}}; }

Ball ball_add(const Ball& a, const Ball& b, int n) {
  Mag err;
  Ball r{add_float(a.mid, b.mid, n, err), {}};
  // The radii add, and the truncation of the midpoint is added on top, so the sum of any two
  // members stays inside.
  r.rad = mag_add(mag_add(a.rad, b.rad), err);
  return r;
}

Ball ball_neg(Ball a) {
  // Zero keeps its sign flag clear, the one form that normalize gives it. The radius does not
  // depend on the sign.
  if (!a.mid.is_zero()) a.mid.negative = !a.mid.negative;
  return a;
}

Ball ball_sub(const Ball& a, const Ball& b, int n) { return ball_add(a, ball_neg(b), n); }

Ball ball_mul(const Ball& a, const Ball& b, int n) {
  Mag err;
  Ball r{mul_float(a.mid, b.mid, n, err), {}};
  // From (a + x)(b + y) - ab = ay + bx + xy, with x and y within the radii: |a|·rad(b) +
  // |b|·rad(a) + rad(a)·rad(b), plus the truncation error of the midpoint.
  r.rad = mag_add(mag_add(mag_mul(mag_upper(a.mid), b.rad), mag_mul(mag_upper(b.mid), a.rad)),
                  mag_add(mag_mul(a.rad, b.rad), err));
  return r;
}

Ball ball_mul_ui(const Ball& a, std::uint64_t k, int n) {
  Mag err;
  Ball r{mul_ui_float(a.mid, k, n, err), {}};
  r.rad = mag_add(mag_mul(a.rad, mag_make(k, 0)), err);
  return r;
}

Ball ball_div_ui(const Ball& a, std::uint64_t k, int n) {
  Mag err;
  Ball r{div_ui_float(a.mid, k, n, err), {}};
  // The radius is divided by a lower bound of k, so that the quotient stays an upper bound. k must
  // not be 0.
  r.rad = mag_add(mag_div(a.rad, mag_make_lower(k, 0)), err);
  return r;
}

// Exact for midpoint and radius alike, as only exponents move; a zero midpoint keeps its exponent
// 0.
Ball ball_mul_2exp(Ball a, std::int64_t k) {
  if (!a.mid.is_zero()) a.mid.exponent += k;
  a.rad = mag_mul_2exp(a.rad, k);
  return a;
}

Ball ball_add_error(Ball a, Mag e) {
  a.rad = mag_add(a.rad, e);
  return a;
}

Mag ball_upper(const Ball& a) { return mag_add(mag_upper(a.mid), a.rad); }
// A lower bound of |x| over the ball: zero when the ball reaches zero or the bounds cannot tell.
Mag ball_lower(const Ball& a) { return mag_sub_lower(mag_lower(a.mid), a.rad); }

bool ball_inverse(const Ball& a, int n, Ball& out) {
  const Mag low = ball_lower(a);
  // A ball that may hold zero has no bounded inverse. The caller gets false and out is left as it
  // was.
  if (mag_is_zero(low)) return false;
  Mag err;
  out.mid = inverse_float(a.mid, n, err);
  // |1/x - 1/m| = |m - x| / (|x| |m|) <= r / (|m| (|m| - r)).
  out.rad = mag_add(mag_div(a.rad, mag_mul_lower(mag_lower(a.mid), low)), err);
  return true;
}

// ---- Elementary functions ----

Ball ball_exp(const Ball& a, int n) {
  // exp(a) = 2^k exp(r)^(2^s), r = a - k log 2, |r| <= 0.35 + 2^-20; exp(r 2^-s) by its Taylor
  // series, then s squarings, which double the relative radius each (the guard limbs hold it).
  const int s = 16 + n / 2;
  // Eighteen squarings for n = 4 can cost about 18 bits, so one limb is added for them and two
  // more for the other errors: w = 7.
  const int w = n + 2 + (s + 63) / 64;
  std::int64_t k = 0;
  if (!a.mid.is_zero()) {
    // k = nearest(a / log 2) from a·2^20 (|a| < 2^40) and 2^20/log 2 = 1512775.39...
    const std::uint64_t scaled = word_at(a.mid.limbs, -20 - a.mid.exponent);
    // Adding 2^39, half of 2^40, makes the shift round to nearest. For a = 1, scaled is 2^20 and
    // the quotient about 1.4427, so k = 1 and r is about 0.307. An inexact k would do no harm to
    // correctness: exp(a) = 2^k·exp(a - k log 2) holds for any integer k.
    const u128 prod = u128{scaled} * u128{1512775} + (u128{1} << 39);
    const auto kk = static_cast<std::int64_t>(static_cast<std::uint64_t>(prod >> 40));
    k = a.mid.negative ? -kk : kk;
  }
  const Ball klog2 = ball_mul_ui(log2_constant(w), static_cast<std::uint64_t>(k < 0 ? -k : k), w);
  // klog2 was built from |k|, so a negative k adds it instead of subtracting.
  Ball r = k < 0 ? ball_add(a, klog2, w) : ball_sub(a, klog2, w);
  r = ball_mul_2exp(r, -s);
  const Mag u = ball_upper(r);  // <= 2^-16
  Ball sum = ball_exact(float_from_int(1));
  Ball term = sum;
  Mag bound = mag_make(1, 0);  // u^j / j!
  const Mag target = mag_make(1, -64 * static_cast<std::int64_t>(w) - 4);
  for (std::uint64_t j = 1;; ++j) {
    term = ball_div_ui(ball_mul(term, r, w), j, w);
    sum = ball_add(sum, term, w);
    // Multiplied by an upper bound and divided by a lower one, so that rounding can only make the
    // bound larger. The loop ends once it is below the target, a few bits under the last of w
    // limbs.
    bound = mag_div(mag_mul(bound, u), mag_make_lower(j + 1, 0));  // u^(j+1)/(j+1)!
    if (mag_less(bound, target)) break;
  }
  // The tail after the terms up to j: at most twice its first term, the ratios being <= 1/2.
  sum = ball_add_error(sum, mag_mul_2exp(bound, 1));
  // Undoes the scaling by 2^-s. ball_mul carries the growth of the radius through each squaring,
  // so no separate error term is needed here.
  for (int i = 0; i < s; ++i) sum = ball_mul(sum, sum, w);
  return ball_mul_2exp(sum, k);
}

void ball_sin_cos(const Ball& a, int n, Ball& sin_out, Ball& cos_out) {
  // Alternating Taylor series whose terms decrease (|a| <= 1): each tail is below its first term.
  const int w = n + 1;
  const Ball a2 = ball_mul(a, a, w);
  const Mag u = ball_upper(a);
  // Exact zero has to leave here: both the bound and the limit that the sine loop compares it with
  // would be 0, and the strict comparison would never end the loop.
  if (mag_is_zero(u)) {
    sin_out = ball_exact(Float{});
    cos_out = ball_exact(float_from_int(1));
    return;
  }
  const Mag u2 = mag_mul(u, u);
  const Mag target = mag_make(1, -64 * static_cast<std::int64_t>(w) - 2);
  Ball s = a, ts = a;
  Mag bound = u;  // u^(2j+1)/(2j+1)!
  for (std::uint64_t j = 1;; ++j) {
    // Each sine term comes from the one before by -a²/((2j)(2j + 1)): for j = 1 the divisor is 6,
    // for j = 2 it is 20, which makes 5!.
    ts = ball_neg(ball_div_ui(ball_mul(ts, a2, w), (2 * j) * (2 * j + 1), w));
    s = ball_add(s, ts, w);
    bound = mag_div(mag_mul(bound, u2), mag_make_lower((2 * j + 2) * (2 * j + 3), 0));
    // The limit is scaled by u because sin a is about as small as a: a tiny argument then keeps
    // its relative accuracy. The cosine, close to 1 for such an argument, uses the plain target.
    if (mag_less(bound, mag_mul(target, u))) break;
  }
  sin_out = ball_add_error(s, bound);
  Ball c = ball_exact(float_from_int(1)), tc = c;
  bound = mag_make(1, 0);  // u^(2j)/(2j)!
  for (std::uint64_t j = 1;; ++j) {
    tc = ball_neg(ball_div_ui(ball_mul(tc, a2, w), (2 * j - 1) * (2 * j), w));
    c = ball_add(c, tc, w);
    bound = mag_div(mag_mul(bound, u2), mag_make_lower((2 * j + 1) * (2 * j + 2), 0));
    if (mag_less(bound, target)) break;
  }
  cos_out = ball_add_error(c, bound);
}

// Gives sin and cos of 2xy with an error bound that includes the argument reduction. The doubled
// product is exact, so all reduction error comes from the finite length of 2/pi. False means that
// the table of 2/pi is too short for this size of product, and the outputs are then untouched.
bool sin_cos_of_twice_product(double x, double y, int n, Ball& sin_out, Ball& cos_out) {
  Float t = float_product(x, y);
  if (t.is_zero()) {
    sin_out = ball_exact(Float{});
    cos_out = ball_exact(float_from_int(1));
    return true;
  }
  t.exponent += 1;
  if (t.top() < -1) {  // t < 1/2: no reduction
    ball_sin_cos(ball_exact(t), n, sin_out, cos_out);
    return true;
  }
  // t·(2/pi) = j + f, |f| <= 1/2, with 2/pi to the bits that leave f an absolute error below
  // 2^-(64n + 64): t < 2^(top + 1) times 2/pi's relative error 2^-(bits - 2).
  const std::int64_t bits = t.top() + 64 * static_cast<std::int64_t>(n) + 64 + 4;
  // Rounded up to whole limbs. With n = 4 and a top bit of 10, 334 bits are needed, hence 6 limbs.
  const std::int64_t limbs = (bits + 63) / 64;
  if (limbs > words_of(kTwoOverPi)) return false;
  const Ball two_over_pi =
      load_constant(kTwoOverPi, words_of(kTwoOverPi), kTwoOverPiExponent, static_cast<int>(limbs));
  Mag unused;
  const Float u = mul_float(t, two_over_pi.mid, static_cast<int>(limbs) + 4, unused);  // exact
  // The midpoint product being exact, this is the whole error of u. Taking off the integer part is
  // exact too, so it also serves as the radius of f.
  const Mag u_rad = mag_mul(mag_upper(t), two_over_pi.rad);
  // The nearest integer's last two bits (the quadrant) and the signed fraction, exactly.
  int quadrant = 0;
  Float f;
  // Here u is an integer and f stays zero. From exponent 2 on it is a multiple of 4, so the
  // quadrant is 0.
  if (u.exponent >= 0) {
    const std::uint64_t low = u.exponent >= 2 ? 0 : word_at(u.limbs, -u.exponent) & 3;
    quadrant = static_cast<int>(low);
  } else {
    const std::int64_t fb = -u.exponent;  // the fraction's bits
    std::uint64_t ip = word_at(u.limbs, fb) & 3;
    // The bit worth 1/2: when it is set, the next integer is the nearest, or as near.
    const bool up = bit_at(u.limbs, fb - 1);
    f.exponent = u.exponent;
    f.limbs.assign(static_cast<std::size_t>((fb + 63) / 64), 0);
    for (std::size_t i = 0; i < f.limbs.size(); ++i)
      f.limbs[i] = word_at(u.limbs, 64 * static_cast<std::int64_t>(i));
    // The last limb copied may also hold bits of the integer part, which are cleared.
    if (fb % 64 != 0) f.limbs.back() &= (std::uint64_t{1} << (fb % 64)) - 1;
    f.negative = u.negative;
    if (up) {  // f - 1 = -(2^fb - f) in units of 2^-fb
      ++ip;
      // Complement and add 1, kept to fb bits, gives 2^fb - f. In miniature, with fb = 2 and f =
      // 3/4: 11 becomes 00, then 01, so f turns into 1/4 with the opposite sign and ip goes up by
      // one.
      for (auto& limb : f.limbs) limb = ~limb;
      if (fb % 64 != 0) f.limbs.back() &= (std::uint64_t{1} << (fb % 64)) - 1;
      Limbs one{1};
      add_limbs(f.limbs, one);
      f.negative = !u.negative;
    }
    normalize(f);
    quadrant = static_cast<int>(ip & 3);
  }
  // The quadrant was counted on |u|; for a negative u it is the opposite one modulo 4, so 1
  // becomes 3 while 0 and 2 stay.
  if (u.negative) quadrant = (4 - quadrant) & 3;
  // |f| is at most 1/2, so theta is at most about pi/4 in size, within the |a| <= 1 that
  // ball_sin_cos needs.
  const Ball theta = ball_mul(Ball{f, u_rad}, half_pi(n + 1), n + 1);
  Ball s, c;
  ball_sin_cos(theta, n, s, c);
  // sin and cos of theta + quadrant·pi/2: each quarter turn replaces the pair (s, c) by (c, -s).
  switch (quadrant) {
    case 0:
      sin_out = s;
      cos_out = c;
      break;
    case 1:
      sin_out = c;
      cos_out = ball_neg(s);
      break;
    case 2:
      sin_out = ball_neg(s);
      cos_out = ball_neg(c);
      break;
    default:
      sin_out = ball_neg(c);
      cos_out = s;
      break;
  }
  return true;
}

Ball half_pi(int n) { return load_constant(kHalfPi, words_of(kHalfPi), kHalfPiExponent, n); }
Ball half_sqrt_pi(int n) {
  return load_constant(kHalfSqrtPi, words_of(kHalfSqrtPi), kHalfSqrtPiExponent, n);
}
Ball log2_constant(int n) { return load_constant(kLog2, words_of(kLog2), kLog2Exponent, n); }
// The shorter of the two tables. Asking either constant for more limbs than its table has brings
// no smaller radius.
int constant_limbs() { return std::min(words_of(kHalfPi), words_of(kLog2)); }

// ---- Complex ----

Complex complex_add(const Complex& a, const Complex& b, int n) {
  return {ball_add(a.re, b.re, n), ball_add(a.im, b.im, n)};
}

Complex complex_mul(const Complex& a, const Complex& b, int n) {
  // Each part is enclosed by ball operations, so cancellation between the two products shows up as
  // a radius large beside the midpoint, not as an unseen error.
  return {ball_sub(ball_mul(a.re, b.re, n), ball_mul(a.im, b.im, n), n),
          ball_add(ball_mul(a.re, b.im, n), ball_mul(a.im, b.re, n), n)};
}

Complex complex_mul_ui(const Complex& a, std::uint64_t k, int n) {
  return {ball_mul_ui(a.re, k, n), ball_mul_ui(a.im, k, n)};
}

Complex complex_div_ui(const Complex& a, std::uint64_t k, int n) {
  return {ball_div_ui(a.re, k, n), ball_div_ui(a.im, k, n)};
}

// Computes conj(a)/|a|², with one extra limb for |a|² and its inverse. It returns false, leaving
// out alone, where the ball of |a|² may hold zero.
bool complex_inverse(const Complex& a, int n, Complex& out) {
  const Ball d = ball_add(ball_mul(a.re, a.re, n + 1), ball_mul(a.im, a.im, n + 1), n + 1);
  Ball inv;
  if (!ball_inverse(d, n + 1, inv)) return false;
  out = {ball_mul(a.re, inv, n), ball_neg(ball_mul(a.im, inv, n))};
  return true;
}

// ---- Rounding ----

namespace {

// least is the exponent of the smallest subnormal, and 2^emax is the first power of 2 too large
// for the format.
struct FormatLimits {
  std::int64_t digits, least, emax;
};

FormatLimits limits(int digits, int least_exponent) {
  // For digits = 53 and a least exponent of -1074, the smallest normal exponent is -1022 and emax
  // is 1024.
  const std::int64_t emin_normal = least_exponent + digits - 1;
  return {digits, least_exponent, 2 - emin_normal};
}

}  // namespace

// Rounds to nearest, ties to even, straight from the limbs, so that subnormal results are rounded
// once. With 53 digits, 1 + 2^-53 has ulp 2^-52 and m = 2^52, even, with just the half bit below
// it: the tie goes down to 1.
double round_to_format(const Float& v, int digits, int least_exponent) {
  const FormatLimits f = limits(digits, least_exponent);
  const double sign = v.negative ? -1.0 : 1.0;
  if (v.is_zero()) return 0.0;
  const std::int64_t e = v.top();
  if (e >= f.emax) return sign * HUGE_VAL;
  // Below half of the least subnormal, so the result is a zero with v's sign. With the top bit
  // exactly at that half, the general path decides: m is 0, a tie stays at 0, and anything more
  // rounds up.
  if (e < f.least - 1) return sign * 0.0;
  // In the subnormal range the spacing stops shrinking at 2^least, and fewer digits are kept.
  const std::int64_t ulp = std::max(e - f.digits + 1, f.least);
  const std::int64_t shift = ulp - v.exponent;
  std::uint64_t m = word_at(v.limbs, shift);  // fewer than 2^digits
  if (shift > 0 && bit_at(v.limbs, shift - 1) && (any_below(v.limbs, shift - 1) || (m & 1) != 0))
    ++m;
  // Rounding up can carry m to 2^digits and so reach 2^emax, which the test on e before the
  // rounding could not see.
  if (m != 0 && ulp + 63 - std::countl_zero(m) >= f.emax) return sign * HUGE_VAL;
  return sign * std::ldexp(static_cast<double>(m), static_cast<int>(ulp));
}

// Decides whether every number in the ball rounds to the same value, by asking that the whole ball
// lie strictly between the two rounding boundaries around the rounded midpoint. All bounds err
// toward false, which means undecided, and out is then not written.
bool ball_rounds_to(const Ball& a, int digits, int least_exponent, double& out) {
  if (a.mid.is_zero()) return false;
  const FormatLimits f = limits(digits, least_exponent);
  // Worked out on the absolute value, the rounding being symmetric; the sign returns when out is
  // set.
  Float mag = a.mid;
  mag.negative = false;
  const double c = round_to_format(mag, digits, least_exponent);
  // The numbers that round to c: (lower, upper), the midpoints beside c (strictly inside, so that
  // no tie needs its rule).
  Float lower, upper;
  bool has_upper = true;
  if (c == HUGE_VAL) {
    // 2^emax less half a unit of the largest finite number, that is, (2^(digits + 1) - 1)·2^(emax
    // - digits - 1): for 53 digits and emax 1024, 2^1024 - 2^970. Infinity has no boundary above
    // it.
    lower = float_from_int((std::int64_t{1} << (f.digits + 1)) - 1);
    lower.exponent += f.emax - f.digits - 1;
    normalize(lower);
    has_upper = false;
  } else if (c == 0.0) {
    // Zero is rounded to from below half the least subnormal. lower stays zero, so the test
    // against it also makes sure that the ball does not reach across zero and that the sign is
    // settled.
    upper = float_from_int(1);
    upper.exponent += f.least - 1;
  } else {
    const Float cf = float_from_double(c);
    const std::int64_t ulp = std::max(cf.top() - f.digits + 1, f.least);
    // Below a power of 2 the numbers lie twice as close, unless the spacing is already the least.
    // For c = 1 with 53 digits, upper is 1 + 2^-53 but lower is 1 - 2^-54.
    const bool power_of_two = cf.limbs.size() == 1 && cf.limbs[0] == (std::uint64_t{1} << 63);
    const std::int64_t below = power_of_two && ulp > f.least ? ulp - 1 : ulp;
    Float half_ulp = float_from_int(1), half_below = float_from_int(1);
    half_ulp.exponent += ulp - 1;
    half_below.exponent += below - 1;
    Mag unused;
    upper = add_float(cf, half_ulp, 4, unused);  // exact
    half_below.negative = true;
    lower = add_float(cf, half_below, 4, unused);
  }
  const int n = static_cast<int>(mag.limbs.size()) + 2;
  // |mid| - r > lower and |mid| + r < upper, each difference with its own truncation error.
  auto exceeds = [&](const Float& big, Float small) {
    Mag err;
    small.negative = !small.negative;
    const Float d = add_float(big, small, n, err);
    if (d.is_zero() || d.negative) return false;
    // The radius and the truncation error, rounded up, must be below the distance, rounded down. A
    // ball that just touches a boundary therefore fails.
    return mag_less(mag_add(a.rad, err), mag_lower(d));
  };
  if (!exceeds(mag, lower)) return false;
  if (has_upper && !exceeds(upper, mag)) return false;
  out = a.mid.negative ? -c : c;
  return true;
}

}  // namespace dawson_integral::detail::mp
