#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/Memory.hpp"

namespace brindlewick {
namespace {

struct HeapRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool largePages = false; // "hg" among its flags: MADV_HUGEPAGE was asked for
};

// The heap's mappings as /proc/self/smaps lists them.
std::vector<HeapRange> heapRanges() {
    std::vector<HeapRange> ranges;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(smaps, line)) {
        std::size_t dash = line.find('-');
        std::size_t blank = line.find(' ');
        bool header = dash != std::string::npos && blank != std::string::npos && dash < blank &&
                      line.find(':') > blank;
        if (header) {
            inHeap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
            if (inHeap)
                ranges.push_back({std::stoull(line.substr(0, dash), nullptr, 16),
                                  std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16), false});
        } else if (inHeap && line.rfind("VmFlags:", 0) == 0) {
            ranges.back().largePages = (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return ranges;
}

} // namespace

TEST(Memory, TheHeapReserveIsHintedForLargePagesOnceAndRecordsLandInIt) {
#if defined(__linux__) && defined(__GLIBC__)
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    platform::prepareHeap();
    platform::adviseLargeHeap();
    std::uintptr_t hinted = 0;
    for (const auto& range : heapRanges())
        if (range.largePages) hinted += range.end - range.begin;
    // The reserve is 32 MB; at least half of it must be hinted, or records are built in small pages.
    EXPECT_GE(hinted, std::uintptr_t{16} << 20);

    // A block taken now (a record's text, a vector of records) comes from the hinted reserve.
    void* volatile block = std::malloc(std::size_t{1} << 20);
    auto at = reinterpret_cast<std::uintptr_t>(block);
    bool inHinted = false;
    for (const auto& range : heapRanges())
        if (range.largePages && at >= range.begin && at < range.end) inHinted = true;
    EXPECT_TRUE(inHinted);
    std::free(block);

    // Once per process: a second call changes nothing.
    auto before = heapRanges();
    platform::adviseLargeHeap();
    auto after = heapRanges();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].begin, after[i].begin);
        EXPECT_EQ(before[i].largePages, after[i].largePages);
    }
#else
    GTEST_SKIP() << "the heap hint is glibc's on Linux only";
#endif
}

} // namespace brindlewick
