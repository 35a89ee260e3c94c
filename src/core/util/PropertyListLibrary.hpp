#pragma once
// libplist's calls whose form differs between the versions the build meets (Debian's 2.2, Homebrew's 2.7):
// the one place that knows how. Each difference is decided by libplist's own header, so the build system
// need not tell, and a third-party build compiles the same way.
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <plist/plist.h>

// Before 2.3 libplist had no plist_mem_free: its text buffers came from malloc and were released with free()
// (plist_to_xml_free, gone since). This stand-in is chosen only where the header declares none: it sits in
// a namespace of its own at the top level, so that a call after `using namespace` sees it beside the real
// one, which, taking a plain pointer, wins wherever it exists.
namespace brindlewick_plist_before_2_3 {
struct MallocBuffer {
    MallocBuffer(void* buffer) : pointer(buffer) {}
    void* pointer;
};
inline void plist_mem_free(MallocBuffer buffer) { std::free(buffer.pointer); }
} // namespace brindlewick_plist_before_2_3

namespace brindlewick::PropertyListLibrary {

namespace detail {
template <auto fromMemory> void readFromMemory(const char* bytes, std::uint32_t length, plist_t* root) {
    // Since 2.3 it also reports the format it read, through a fourth argument that may be null.
    if constexpr (std::is_invocable_v<decltype(fromMemory), const char*, std::uint32_t, plist_t*>) {
        fromMemory(bytes, length, root);
    } else {
        fromMemory(bytes, length, root, nullptr);
    }
}
} // namespace detail

/// Parses XML or binary property-list bytes; `*root` stays null when they are none.
inline void fromMemory(const char* bytes, std::uint32_t length, plist_t* root) {
    detail::readFromMemory<&plist_from_memory>(bytes, length, root);
}

/// Releases a buffer that plist_to_xml or plist_to_bin allocated.
inline void freeBuffer(char* buffer) {
    using namespace brindlewick_plist_before_2_3;
    plist_mem_free(buffer);
}

} // namespace brindlewick::PropertyListLibrary
