// Fixed-width columns count user-perceived characters, never bytes.
#include <gtest/gtest.h>

#include "core/output/FixedWidth.hpp"

using namespace brindlewick;

TEST(FixedWidth, CutsOrFillsByCharacter) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string fixed;
        std::string first;
    };
    // One count serves both functions: fixedWidth cuts or pads to it, firstCharacters only cuts. A
    // letter with combining marks is one character, so count 2 keeps the accented letter and the x
    // after it.
    const Case cases[] = {
        {"57 KB", 9, "57 KB    ", "57 KB"},
        {"123456789012", 9, "123456789", "123456789"},
        {"Größe", 6, "Größe ", "Größe"},
        {"é̂xyz", 2, "é̂x", "é̂x"},
        {"", 3, "   ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedWidth(c.text, c.count), c.fixed) << c.text;
        EXPECT_EQ(firstCharacters(c.text, c.count), c.first) << c.text;
    }
}
