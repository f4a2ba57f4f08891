#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Checks the constants that the complex fast path's error bounds rest on (src/dawson/complex_fast.cpp,
# docs/complex-fast.md), with mpmath at 200 bits; exits non-zero when one is below what it must
# bound.
#
#   /usr/bin/python3 tools/complex_bounds.py
#
# 1. K_n = e ∫ exp(-s²)(s² + 1)^n ds / Γ(n + 1/2) for the asymptotic series' term counts (the
#    remainder on the contour Im t = -1): at most kContour = 9.
# 2. The asymptotic remainder relative to 1/(2r) at each count's least |z| (max(x, y) = 9.09,
#    12, 16, 32, 64, 256, 1024): (2n-1)!! K r / (2r²)^n, below 2^-78.
# 3. The truncations of the exponential's series: e^t to t^8/8! on |t| <= ln2/128 + 2^-40,
#    sin s to s^7/7! and cos s to s^8/8! on |s| <= 1/128 + 2^-40: below 2^-75 (2^-80 for sin,
#    cos).
# 4. The odd series near 0 (|z| < 1/32, a_k to k = 7): the rest Σ_{k>7} |a_k| (2k+1) r^(2k)
#    below 2^-60 r⁴, a small part of the 2^-47 r⁴ bound; to k = 6 (the code's form) below
#    2^-59 r⁴, which the bound's margin over the roundings' 2^-48.9 r⁴ covers.
#    Below r² = 2^-20 (the short forms, a_2 only, below 2^-24 and 2^-20):
#    Σ_{k>2} |a_k| (2k+1) r^(2k) below 0.54 r⁶, which the bounds' 1.01 r⁶ and 0.55 r⁶ cover.
# 4b. The odd series' medium form (1/32 <= |z| < 1/4, r² < 2^-4 (1 + 2^-40)): the head a_1 .. a_3
#    in double-double, the tail a_4 .. a_11 by the (A, B) Horner form in double times w³ in double.
#    A step's local errors (ε_a, ε_b) at level k weigh r^(2k) ((6k - 3)|ε_a| + 9r²|ε_b|) in R
#    and I; a double step's are below 2^-50 M_a, 2^-50 M_b (M_a = |a_k| + r²|A| + r⁴|B|,
#    M_b = |A| + r²|B|, A and B the level above, bounded by the sums of |a_j| r^(2(j-k)) and
#    |a_j| (j - k) r^(2(j-k)-2)); w³T's error weighs 2^-53 (342r⁸|A_4| + 360r^10|B_4|); the rest
#    after a_11 is Σ |a_j| (2j+1) r^(2j). Each is r⁸ times a polynomial in r² with nonnegative
#    coefficients, so their sum over r⁸ is largest at the top: below the code's 0x1.2p-50.
# 5. The Taylor grid's majorant ratio κ = 2ρ(|z0|₁ + ρ)/(N + 1) below 1/2 for ρ <= 1/16,
#    |z0|₁ <= 2·9.0625 and any N >= 4.
# 6. The grid head's compensated Horner step (u = 2^-53, D <= 14): the lower part grows by at
#    most 4.02u W_n a step (c_n's lower half, the four error terms, the step's own rounding), so
#    |lo_n|₁ <= 4.02·14 u W_n <= 56.3u W_n, and the lower sum's eight roundings stay below
#    2^-98 W_n.
# 7. The asymptotic series' long form from 16 terms (15u² in double-double, m from k = 4, the
#    terms from k = 7 on in two chains in u²): each term's rounding count stays within its weight
#    4k + 1 (k = 4 .. 6) or 4k + 4 (k >= 7); 15u²'s own error below 2^-98 u1²; q' and u': 1/(2r²)
#    within 2^-102, u' within 2^-100 of |u'|₁.
import sys

from mpmath import binomial, e, factorial, gamma, log, mp, mpf

mp.prec = 200
failures = []


def check(name, value, limit):
    ok = value <= limit
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {mp.nstr(value, 6)} (limit {mp.nstr(limit, 6)})")
    if not ok:
        failures.append(name)


def odd_factorial(n):
    f = mpf(1)
    for i in range(1, n + 1):
        f *= 2 * i - 1
    return f


K = {}
for n in (5, 7, 9, 11, 16, 20, 30):
    s = sum(binomial(n, j) * gamma(j + mpf(1) / 2) for j in range(n + 1))
    K[n] = e * s / gamma(n + mpf(1) / 2)
    check(f"K_{n}", K[n], 9)

for n, r in ((30, mpf("9.0625")), (20, mpf(12)), (16, mpf(16)), (11, mpf(32)), (9, mpf(64)),
             (7, mpf(256)), (5, mpf(1024))):
    check(f"asymptotic remainder, {n} terms, |z| >= {r}", odd_factorial(n) * 9 * r / (2 * r * r) ** n,
          mpf(2) ** -78)

t = log(2) / 128 + mpf(2) ** -40
check("e^t truncation", t**9 / factorial(9) * 2, mpf(2) ** -75)
s = mpf(1) / 128 + mpf(2) ** -40
check("sin s truncation", s**9 / factorial(9) * 2, mpf(2) ** -80)
check("cos s truncation", s**10 / factorial(10) * 2, mpf(2) ** -80)

r = mpf(1) / 32
rest = sum(2**k / odd_factorial(k + 1) * (2 * k + 1) * r ** (2 * k) for k in range(8, 40))
check("odd series rest / r^4", rest / r**4, mpf(2) ** -60)

# The Horner form to k = 6 (below r² = 2^-10): its rest within the 2^-47 r⁴ bound beside the
# roundings' 2^-48.9 r⁴.
r2 = mpf(2) ** -10 * (1 + mpf(2) ** -40)
rest = sum(2**k / odd_factorial(k + 1) * (2 * k + 1) * r2**k for k in range(7, 40))
check("odd series to k = 6, rest / r^4", rest / r2**2, mpf(2) ** -59)

r2 = mpf(2) ** -20 * (1 + mpf(2) ** -40)
rest = sum(2**k / odd_factorial(k + 1) * (2 * k + 1) * r2**k for k in range(3, 40))
check("odd series short form rest / r^6", rest / r2**3, mpf("0.54"))

# The medium form of the odd series: the rounding's and truncation's bound over r⁸.
K = 11
r2 = mpf(1) / 16 * (1 + mpf(2) ** -40)


def a_k(k):
    return (-2) ** k / odd_factorial(k + 1)


def upper_a(k):  # |A| at level k, 0.1% on top for the computed values' own errors
    return sum(abs(a_k(j)) * r2 ** (j - k) for j in range(k, K + 1)) * mpf("1.001")


def upper_b(k):
    return sum(abs(a_k(j)) * (j - k) * r2 ** (j - k - 1) for j in range(k + 1, K + 1)) * mpf("1.001")


def weighed(k, ea, eb):
    return r2**k * ((6 * k - 3) * ea + 9 * r2 * eb)


medium = weighed(K, mpf(2) ** -53 * abs(a_k(K)), 0)
for k in range(K - 1, 3, -1):
    medium += weighed(k, mpf(2) ** -50 * (abs(a_k(k)) + r2 * upper_a(k + 1) + r2**2 * upper_b(k + 1)),
                      mpf(2) ** -50 * (upper_a(k + 1) + r2 * upper_b(k + 1)))
medium += mpf(2) ** -53 * (342 * r2**4 * upper_a(4) + 360 * r2**5 * upper_b(4))
medium += sum(abs(a_k(j)) * (2 * j + 1) * r2**j for j in range(K + 1, 80))
check("odd series medium form, bound / r^8", medium / r2**4, mpf(18) / 2**54)
check("odd series medium form, |R| and |I|",
      1 + sum(abs(a_k(k)) * (2 * k + 1) * r2**k for k in range(1, 80)), mpf("1.14"))

rho = mpf(1) / 16
check("grid majorant ratio", 2 * rho * (2 * mpf("9.0625") + rho) / 5, mpf(1) / 2)

u = mpf(2) ** -53
growth = u + 3 * u * (1 + u) ** 3 * (1 + 60 * u) + mpf(2) ** -98
check("compensated step: growth of lo / u", growth / u, mpf("4.02"))
check("compensated step: lo after 14 steps / u", mpf("4.02") * 14, mpf("56.3"))
step = u * (1 + u) ** 4 * (4 * mpf("56.3") * u + 2 * u + 9 * u * (1 + u) ** 2 * (1 + 60 * u))
check("compensated step: rounding / W_n", step, mpf(2) ** -98)

u = mpf(2) ** -53
# Steps of the chain (3.003u each), v's error, E + uO, the steps k = 6 .. 4, the three products
# by u (6.003u), the dropped lower halves (1.001u (k - 1)), the rounded factorial, the sums into H.
low = max((mpf("3.003") * (k - 3) + mpf("6.003") + mpf("1.001") * (k - 1) + 1 + mpf("2.006"))
          / (4 * k + 1) for k in range(4, 7))
check("long form from 16 terms: rounding count / (4k + 1), k = 4 .. 6", low, 1)
worst = max(
    (mpf("3.003") * (j - 5) / 2 + mpf("2.0001") * (j - 7) / 2 + mpf("3.003") + 3 * mpf("3.003")
     + mpf("6.003") + mpf("1.001") * (j - 1) + 1 + mpf("2.006")) / (4 * j + 4)
    for j in range(7, 32))
check("long form from 16 terms: rounding count / (4k + 4), k >= 7", worst, 1)
# 15u²: the double-double sum a² - b² and the two products by 15 and 30 (15·2^-104 each of
# u1²), 30 u.hi u.lo in double (3.01u of 30 u1 |u.lo|₁, |u.lo|₁ <= u u1), u.lo² dropped.
square = 30 * mpf(2) ** -104 + mpf("3.01") * u * 30 * u + 15 * u**2
check("15u²: error / (2^-98 u1²)", square / mpf(2) ** -98, 1)
inv = 3 * u**2 + u * 2 * u + (2 * u) ** 2 + mpf(2) ** -104
check("1/(2r^2): relative error / 2^-102", inv / mpf(2) ** -102, 1)
inv2 = 2 * mpf(2) ** -102 + mpf(2) ** -103
check("u': relative error / 2^-100", (inv2 + mpf(2) ** -103 + mpf(2) ** -104) / mpf(2) ** -100, 1)

if failures:
    sys.exit(f"failed: {', '.join(failures)}")
