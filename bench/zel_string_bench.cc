// Per-row string work: the thread's converter, UTF-16 big-endian text to a
// narrow string and back, and the C-locale number texts.
#include <benchmark/benchmark.h>

#include "kernel/foundation/zel_string.h"

// Measures single string and number conversions, each in its own benchmark that counts one item
// per iteration. Results pass through DoNotOptimize so the compiler cannot drop the calls. The
// UTF-16 case fetches its converter once, before the loop, so its lookup is timed only here.
static void BM_DefaultConverter(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&ZELString::getDefaultConverter());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DefaultConverter);

static void BM_FromUTF16BEAndBack(benchmark::State& state) {
    UConverter& cnv = ZELString::getDefaultConverter();
    // Units are byte-swapped for a little-endian machine: 0x6100 lies in memory as 00 61,
    // big-endian U+0061.
    static const UChar be[] = {0x6100, 0x6700, 0x6500, 0x2000, 0xE900, 0x3400, 0x3200, 0};
    for (auto _ : state) {
        ZELString s(ZELUTF16BEptr(be), cnv);
        benchmark::DoNotOptimize(s.asUTF16BE(cnv));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FromUTF16BEAndBack);

static void BM_RealToStringC(benchmark::State& state) {
    char out[101];
    double v = 1234.5678901234;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zelRealToStringC(v, 15, 100, out));
        // Gives each iteration a different number to format.
        v += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealToStringC);

static void BM_StringToRealC(benchmark::State& state) {
    int ok = 0;
    for (auto _ : state) benchmark::DoNotOptimize(zelStringToRealC(" -1234.5678e-3 ", ok));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringToRealC);
