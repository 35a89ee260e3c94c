/*
 * Checks that the lock turns load, change and save into one step for two threads sharing a counter
 * file.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.hpp"
#include "core/util/AtomicFile.hpp"
#include "core/util/FileLock.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(FileLock, SerialisesLoadChangeSave) {
    TempDir dir;
    fs::path target = dir / "counter";
    writeFileAtomically(target, "0");
    auto worker = [&] {
        for (int i = 0; i < 50; ++i) {
            // Held until the round ends; without it both could read 7 and write 8, losing a count.
            FileLock lock(target);
            int value = std::stoi(readFile(target));
            writeFileAtomically(target, std::to_string(value + 1));
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(readFile(target), "100");
}
