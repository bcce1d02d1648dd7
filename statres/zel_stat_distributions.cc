// Distribution functions and their inverses of the statistics numerics.
#include <cmath>
#include <numbers>

#include "kernel/data/zel_statistical_tests.h"
#include "statres/zel_stat_numerics.h"

namespace {

// Computes probabilities of the t, F and beta distributions and, in the other direction, quantiles
// of the normal and t distributions. The t probability sums a finite series, the F tail relies on
// fpcum, and the incomplete beta multiplies a front factor by a continued fraction. The t quantile
// uses the normal quantile for part of its range. Functions with a fault argument clear it first
// and set it nonzero on failure, so callers must test it before using the result.
constexpr double cvPi = std::numbers::pi;

// Horner's scheme, with coefficients in ascending order of power: {1, 2, 3} at x = 2 goes 3, 8,
// 17.
double polynomial(const double* coefficients, int count, double x) {
    double result = 0.0;
    for (int i = count - 1; i >= 0; --i) result = result * x + coefficients[i];
    return result;
}

}  // namespace

extern "C" {

double zelStatTCdf(double t, int n) {
    // Student's t needs at least one degree of freedom; below that the
    // answer is -1, which no probability can be (as for a negative beta
    // argument).
    if (n < 1) return -1.0;
    // Extreme arguments, and those within 1e-8 of zero, are settled without the series.
    if (t < -1e8) return 0.0;
    if (t > 1e8) return 1.0;
    if (t * t < 1e-16) return 0.5;
    double a;
    // The series has about n / 2 terms, so large n uses the normal distribution with a corrected
    // argument instead: n = 200 and t = 2 give 1.9975 / 1.00499 = 1.9876.
    if (n > 124) {
        return ZELDChiSquareResult::norpcum(t * (1.0 - 0.25 / n) /
                                            std::sqrt(1.0 + t * t / (2.0 * n)));
    }
    // The angle is taken from the absolute value; the sign of t comes back in only at the return.
    const double theta = std::atan(std::fabs(t) / std::sqrt(static_cast<double>(n)));
    const double c = std::cos(theta);
    const double c2 = c * c;
    const double s = std::sin(theta);
    if (n % 2 == 1) {
        // theta + sin(theta) (cos + 2/3 cos^3 + 2*4/(3*5) cos^5 + ... cos^(n-2))
        double sum = 0.0;
        double term = c;
        for (int power = 1; power <= n - 2; power += 2) {
            sum += term;
            term *= c2 * (power + 1) / (power + 2);
        }
        // For n = 1 the loop does not run and only theta counts: t = 1 gives theta = pi / 4, a =
        // 0.5 and a result of 0.75.
        a = 2.0 / cvPi * (theta + s * sum);
    } else {
        // sin(theta) (1 + 1/2 cos^2 + 1*3/(2*4) cos^4 + ... cos^(n-2))
        double sum = 0.0;
        double term = 1.0;
        for (int power = 0; power <= n - 2; power += 2) {
            sum += term;
            term *= c2 * (power + 1) / (power + 2);
        }
        // For n = 2 the sum is 1 and a is sin(theta): t = 1 gives a = 0.577 and a result of 0.789.
        a = s * sum;
    }
    // a is the probability between -|t| and |t|, so m is one tail. The clamps catch rounding just
    // outside 0 to 1.
    double m = (1.0 - a) / 2.0;
    if (m < 0.0) m = 0.0;
    if (m > 1.0) m = 1.0;
    return t >= 0.0 ? 1.0 - m : m;
}

double zelStatFUpperTail(double f, int m, int n) {
    // P(F > f) is 1 for a zero or negative statistic.
    if (f < 1e-36) return 1.0;
    // F below a value with (m, n) degrees of freedom mirrors 1 / F above its reciprocal with (n,
    // m), so the degrees swap places and no subtraction from 1 is needed.
    if (f < 1.0) return ZELDFTestResult::fpcum(1.0 / f, n, m);
    return 1.0 - ZELDFTestResult::fpcum(f, m, n);
}

double zelStatBetaContinuedFraction(double a, double b, double x, double eps, int* fault) {
    *fault = 0;
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double am = 1.0, bm = 1.0, az = 1.0;
    double bz = 1.0 - qab * x / qap;
    for (int m = 1; m <= 1000; ++m) {
        const double em = m;
        const double tem = em + em;
        // Each pass takes two steps of the fraction, first the even term and then the odd one.
        double d = em * (b - em) * x / ((qam + tem) * (a + tem));
        const double ap = az + d * am;
        const double bp = bz + d * bm;
        d = -(a + em) * (qab + em) * x / ((a + tem) * (qap + tem));
        const double app = ap + d * az;
        const double bpp = bp + d * bz;
        const double aold = az;
        // Dividing by bpp keeps the running numerators and denominators from overflowing and makes
        // bz exactly 1.
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1.0;
        // The test is relative to az and strict, so an eps of 0 never passes and ends in fault 1
        // after 1000 passes.
        if (eps * std::fabs(az) > std::fabs(az - aold)) return az;
    }
    *fault = 1;
    return 0.0;
}

double zelStatIncompleteBetaComplement(double a, double b, double x, double eps,
                                       double* logBeta, int* fault) {
    *fault = 0;
    if (a < 0.0 || b < 0.0) {
        *fault = 1;
        return -1.0;
    }
    if (b == 0.0) return 0.0;
    // A *logBeta of 0 means not yet computed. The caller may pass the stored value back, but only
    // for the same a and b. Its sign is the opposite of what zelStatLogBeta returns.
    if (*logBeta == 0.0) {
        int e1 = 0, e2 = 0, e3 = 0;
        const double value = ZELDChiSquareResult::loggamma(a + b, e1) -
                             ZELDChiSquareResult::loggamma(a, e2) -
                             ZELDChiSquareResult::loggamma(b, e3);
        if (e1 != 0 || e2 != 0 || e3 != 0) {
            *fault = 3;
            return 0.0;
        }
        *logBeta = value;
    }
    // Outside the open interval the factor is 0, which avoids the logarithm of 0 and leads to a
    // result of 1 at x = 0 and 0 at x = 1.
    const double front = (x > 0.0 && x < 1.0)
                             ? std::exp(a * std::log(x) + b * std::log(1.0 - x) + *logBeta)
                             : 0.0;
    int cfFault = 0;
    double result;
    // The fraction converges fast below this point, 3 / 7 for a = 2 and b = 3. Above it a and b
    // swap and x becomes 1 - x, which yields the complement directly.
    if (x < (a + 1.0) / (a + b + 2.0)) {
        const double c = zelStatBetaContinuedFraction(a, b, x, eps, &cfFault);
        result = 1.0 - front * c / a;
    } else {
        const double c = zelStatBetaContinuedFraction(b, a, 1.0 - x, eps, &cfFault);
        result = front * c / b;
    }
    if (cfFault != 0) {
        *fault = 2;
        return 0.0;
    }
    return result;
}

double zelStatLogBeta(double a, double b, int* fault) {
    *fault = 0;
    // Zero is refused as well, since the logarithm of gamma has no finite value there. Later
    // errors are reported in the order a, b, a + b.
    if (a <= 0.0 || b <= 0.0) {
        *fault = 1;
        return 0.0;
    }
    int e1 = 0, e2 = 0, e3 = 0;
    const double result = ZELDChiSquareResult::loggamma(a, e1) + ZELDChiSquareResult::loggamma(b, e2) -
                          ZELDChiSquareResult::loggamma(a + b, e3);
    *fault = e1 != 0 ? e1 : (e2 != 0 ? e2 : e3);
    return result;
}

double zelStatNormalQuantile(double p, int* fault) {
    static constexpr double cvN1[] = {1.0, -41.63362762616374, 64.94128979404664,
                                      -36.89355386573687, 8.984374887949292, -0.8486205099916682,
                                      0.01799227452322391, 0.0001243484778425483};
    static constexpr double cvD1[] = {1.0, -41.80029429283041, 71.84967217618504,
                                      -46.45534714071778, 13.57696314152835, -1.714887182301168,
                                      0.06929108687616727, 1.5e-9};
    static constexpr double cvN2[] = {0.8416212335733377, -6.002063030711376, -0.4722617278101355,
                                      68.25030402764662, -96.23966784668191, -10.47655255702662};
    static constexpr double cvD2[] = {1.0, -11.37563668160269, 41.33878042998575,
                                      -43.59278882675467, -21.25589975172773, 25.0861060307781};
    static constexpr double cvN3[] = {-3.012472607913056, 2.982419254309647, 22.70676420727861,
                                      7.670763790822552, 0.5519186629029667, 0.007985443046076538,
                                      4.150184151574655e-6};
    static constexpr double cvD3[] = {1.0, 1.239758125817922, -12.05350980555889,
                                      -12.02359058219926, -2.373035796200643, -0.1193440282031508,
                                      -0.001216250189896074};
    *fault = 0;
    // Written as a negation so that NaN is refused too.
    if (!(p > 0.0 && p < 1.0)) {
        *fault = 65;
        return 0.0;
    }
    const double q = p - 0.5;
    const double sign = q < 0.0 ? -1.0 : 1.0;
    // The centre, p from about 0.2 to 0.8, uses an odd function of q, so p = 0.5 gives exactly 0.
    if (std::fabs(q) <= 0.3) {
        const double x = q * std::sqrt(2.0 * cvPi);
        const double r = x * x;
        return x * polynomial(cvN1, 8, r) / polynomial(cvD1, 8, r);
    }
    if (std::fabs(q) <= 0.42) {
        // s is the distance past the centre range; at s = 0 the ratio is 0.8416, the quantile of
        // 0.8.
        const double s = std::fabs(q) - 0.3;
        return sign * polynomial(cvN2, 6, s) / polynomial(cvD2, 6, s);
    }
    // The tails work on the smaller tail area: p = 0.01 gives r = 3.035, which the ratio corrects
    // before sign makes it negative.
    const double r = std::sqrt(-2.0 * std::log(std::fmin(p, 1.0 - p)));
    return sign * (r + polynomial(cvN3, 7, r) / polynomial(cvD3, 7, r));
}

double zelStatTQuantile(double p, int n, int* fault) {
    *fault = 0;
    if (!(p > 0.0 && p < 1.0)) {
        *fault = 65;
        return 0.0;
    }
    if (n <= 0) {
        *fault = 66;
        return 0.0;
    }
    // q is the area of both tails together, 0.05 for p = 0.975. The branches find the non-negative
    // t, and the return applies the sign.
    const double q = 2.0 * std::fmin(p, 1.0 - p);
    double t;
    if (n == 1) {
        const double tangent = std::tan(q * cvPi / 2.0);
        if (std::fabs(tangent) < 1e-38) {
            *fault = 67;
            return 0.0;
        }
        // p = 0.75 gives q = 0.5, a tangent of 1 and t = 1, the inverse of the n = 1 case in
        // zelStatTCdf.
        t = 1.0 / tangent;
    } else if (n == 2) {
        t = std::sqrt(2.0 / (q * (2.0 - q)) - 2.0);
    } else {
        // From n = 3 on an expansion is used; both branches below leave t * t / n in y.
        const double dn = n;
        const double a = 1.0 / (dn - 0.5);
        const double b = 48.0 / (a * a);
        double c = ((20700.0 * a / b - 98.0) * a - 16.0) * a + 96.36;
        const double d = ((94.5 / (b + c) - 3.0) / b + 1.0) * std::sqrt(a * cvPi / 2.0) * dn;
        double y = std::pow(d * q, 2.0 / dn);
        if (y > a + 0.05) {
            int normalFault = 0;
            // q / 2 is at most 0.5, so x is not positive; squaring y later removes the sign.
            const double x = zelStatNormalQuantile(q / 2.0, &normalFault);
            if (normalFault != 0) {
                *fault = 67;
                return 0.0;
            }
            y = x * x;
            // Reached only for n = 3 and n = 4, where the expansion needs an extra correction.
            if (n < 5) c += 0.3 * (dn - 4.5) * (x + 0.6);
            c = (((0.5 * d * x - 5.0) * x - 7.0) * x - 2.0) * x + b + c;
            y = (((((0.4 * y + 6.3) * y + 36.0) * y + 94.5) / c - y - 3.0) / b + 1.0) * x;
            y = a * y * y;
            // For small y, exp(y) - 1 would lose digits by cancellation, so the first two terms of
            // its series are used.
            y = y > 0.0002 ? std::exp(y) - 1.0 : y + 0.5 * y * y;
        } else {
            y = ((1.0 / (((dn + 6.0) / (dn * y) - 0.089 * d - 0.822) * (dn + 2.0) * 3.0) +
                  0.5 / (dn + 4.0)) * y - 1.0) * (dn + 1.0) / (dn + 2.0) + 1.0 / y;
        }
        t = std::sqrt(dn * y);
    }
    return p >= 0.5 ? t : -t;
}

}
