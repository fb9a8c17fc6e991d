// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef STATS_H
#define STATS_H

#include <algorithm>
#include <cmath>
#include <vector>

// Order statistics for the benchmarks' figures.

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value at `fraction` (0 to 1) of the sorted values, by nearest rank.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::lround(fraction * double(values.size() - 1)));
    return values[std::min(rank, values.size() - 1)];
}

#endif // STATS_H
