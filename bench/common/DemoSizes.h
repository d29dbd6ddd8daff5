#pragma once
// The sizes of the demo plant a report benchmark runs at, in shipped boxes: BENCH_REPORTS_BOXES as a comma-separated
// list, 10,000 and 100,000 when it is not set.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace bench_common {

inline std::vector<long> Tamanhos() {
    std::vector<long> out;
    const char* v = std::getenv("BENCH_REPORTS_BOXES");
    std::stringstream in(v ? v : "10000,100000");
    std::string item;
    while (std::getline(in, item, ','))
        if (long n = std::atol(item.c_str()); n > 0) out.push_back(n);
    return out;
}

} // namespace bench_common
