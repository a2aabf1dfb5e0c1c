// Figures of a benchmark's samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace glim_bench {

// The q-quantile (0..1) of the samples, interpolated between the closest ranks; -1 for none.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const double rank = q * double(v.size() - 1);
    const std::size_t below = std::size_t(rank);
    const double above = below + 1 < v.size() ? v[below + 1] : v[below];
    return v[below] + (rank - double(below)) * (above - v[below]);
}

} // namespace glim_bench

// The middle sample (the mean of the two middle ones for an even count); 0 for none.
inline double median(const std::vector<double>& v)
{
    return v.empty() ? 0 : glim_bench::quantile(v, 0.5);
}
