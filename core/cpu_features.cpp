/*
 * Asks the processor through CPUID and keeps the answers in one static record that both public
 * queries read; builds for other processors or compilers answer false to both.
 */
#include "core/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace tilvero {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

struct Features {
    bool popcnt = false;
    bool avx2 = false;
};

Features ask()
{
    Features f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return f;
    f.popcnt = (c & bit_POPCNT) != 0;
    const bool osSavesYmm = [c] {
        // XGETBV faults unless the system has enabled it, so the OSXSAVE bit is tested first.
        if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
            return false;
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (lo & 6u) == 6u;  // the XMM and YMM state
    }();
    if (osSavesYmm && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0)
        f.avx2 = (b & bit_AVX2) != 0;
    return f;
}

const Features& features()
{
    // A function-local static is set up once, even when several threads call first.
    static const Features f = ask();
    return f;
}

}  // namespace

bool cpuHasPopcnt() { return features().popcnt; }
bool cpuHasAvx2() { return features().avx2; }
#else
bool cpuHasPopcnt() { return false; }
bool cpuHasAvx2() { return false; }
#endif

}  // namespace tilvero
