#pragma once
// One function per item with at most `limit` of them running at once: the fan-out of network look-ups and
// child processes, which must not open dozens of connections or processes together. The answers come back
// in item order. A task that throws leaves its answer empty; a stop request keeps items not yet started from
// starting (their answers stay empty) and reaches the running ones through their stop token.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace brindlewick {

// The bound of network and process fan-outs.
inline constexpr std::size_t fanOutLimit = 8;

template <class Result, class Item, class Work>
std::vector<std::optional<Result>> runBounded(const std::vector<Item>& items, std::stop_token stop, Work work,
                                              std::size_t limit = fanOutLimit) {
    std::vector<std::optional<Result>> answers(items.size());
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> workers;
        std::size_t count = std::min(std::max<std::size_t>(limit, 1), items.size());
        for (std::size_t w = 0; w < count; ++w)
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < items.size(); i = next++) {
                    if (stop.stop_requested()) return;
                    try {
                        answers[i] = work(items[i], stop);
                    } catch (...) {
                    }
                }
            });
    } // joins
    return answers;
}

} // namespace brindlewick
