// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The nearest-rank percentile that the timing tests and benchmarks report.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport {

// The smallest value that at least `share` (0..1) of the values do not exceed; 0 for none.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(share * double(values.size())));
    return values[std::min(rank == 0 ? 0 : rank - 1, values.size() - 1)];
}

}   // namespace testsupport
