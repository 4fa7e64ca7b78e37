/*
 * Times profile lookup by lower-case name; DoNotOptimize keeps the unused result alive.
 */
#include "engine/profiles.h"

#include <benchmark/benchmark.h>

static void BM_GetProfile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(converter::get_profile(QStringLiteral("sd")));
}
BENCHMARK(BM_GetProfile);
