// The fit of every sample picture to 256 glyphs beside the simple baseline
// (the 256 most used cells kept, every other cell sent to its nearest kept
// one): the pixels each leaves wrong, their ratio and the fit's time.
// bench/run prints this table after the timings.
#include <chrono>
#include <cstdio>

#include "bench/picture_samples.h"

int main()
{
    using namespace tilvero;
    const auto all = bench::samples();
    std::printf("%-22s %9s %15s %11s %7s %12s %9s\n", "picture", "distinct", "baseline error", "fit error", "ratio",
                "cells merged", "fit time");
    for (const bench::Sample& s : all) {
        const CellGrid grid = cutCells(s.picture, 1);
        const std::uint64_t baseline = keepMostUsedError(grid, 256);
        // The fastest of five runs.
        double best = 1e30;
        PictureImport fit;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            fit = importFitted(grid, 0, 256);
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("%-22s %9d %15llu %11llu %7.3f %12d %7.1f ms\n", s.name.c_str(), fit.distinctCells,
                    static_cast<unsigned long long>(baseline), static_cast<unsigned long long>(fit.error),
                    baseline ? static_cast<double>(fit.error) / static_cast<double>(baseline) : 1.0, fit.mergedCells,
                    best);
    }
    if (all.size() < 16)
        std::printf("(photographs missing: install python3-skimage)\n");
}
