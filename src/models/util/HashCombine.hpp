#pragma once
// Folds one more value into a running hash (the mixing step of Boost's hash_combine), for the std::hash
// specialisations of the records: equal records give equal hashes, and the order of the fields counts.
#include <cstddef>

namespace brindlewick {

inline void hashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace brindlewick
