// Figures of a benchmark's samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace glim_bench {

// The q-quantile (0..1) of the samples, interpolated between the closest ranks. NaN for none, for every figure of
// this file: it prints as "nan" and stays NaN through any arithmetic, so an empty sample never reads as a figure.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const double rank = q * double(v.size() - 1);
    const std::size_t below = std::size_t(rank);
    const double above = below + 1 < v.size() ? v[below + 1] : v[below];
    return v[below] + (rank - double(below)) * (above - v[below]);
}

} // namespace glim_bench

// The middle sample (the mean of the two middle ones for an even count); NaN for none.
inline double median(const std::vector<double>& v)
{
    return glim_bench::quantile(v, 0.5);
}
