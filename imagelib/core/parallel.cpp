#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace img::parallel {

unsigned Threads(std::size_t pieces, unsigned most) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({processors, most, std::max<std::size_t>(pieces, 1)}));
}

void For(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    // Pieces are claimed in order as threads come free, so a thread slowed
    // by another program on its processor takes fewer of them.
    std::atomic<std::size_t> next{0};
    auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(i);
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(threads, count);
    if (wanted > 1) helpers.reserve(wanted - 1);
    try {
        while (helpers.size() + 1 < wanted) helpers.emplace_back(take);
    } catch (const std::system_error&) {}
    take();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace img::parallel
