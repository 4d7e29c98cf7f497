#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

// A run that could not measure its figure is a failure of the program, not a row left out:
// Google Benchmark drops a failed repetition from the median it reports (and reports nothing
// of it when only aggregates are asked for), so each failure is also kept here, printed as
// "could not measure FIGURE: REASON" on standard error at the end, and the program exits 1.
// bench/run.sh reads those lines to name the figures that failed.
namespace bench {

inline std::vector<std::string>& failures()
{
    static std::vector<std::string> all;
    return all;
}

// Ends the run with `why` for the figure `figure` (the benchmark's name as Google Benchmark
// prints it, e.g. "BM_GapBetweenSongs/flac"). The caller leaves the benchmark loop after it.
inline void fail(benchmark::State& state, const std::string& figure, const std::string& why)
{
    state.SkipWithError(why.c_str());
    failures().push_back(figure + ": " + why);
}

// Runs the benchmarks chosen on the command line; 1 when any of them failed.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    if (benchmark::RunSpecifiedBenchmarks() == 0) {
        std::fprintf(stderr, "no benchmark matched\n");
        return 1;
    }
    benchmark::Shutdown();
    for (const std::string& failure : failures()) std::fprintf(stderr, "could not measure %s\n", failure.c_str());
    return failures().empty() ? 0 : 1;
}

} // namespace bench
