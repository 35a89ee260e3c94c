#pragma once
// The tool's own copies of the tables simdjson's header reads directly (see LazySimdjson.cpp).
#include <cstddef>
#include <span>

namespace brindlewick {

struct LazySimdjsonTable {
    const char* symbol; // the library's (mangled) name
    void* address;
    std::size_t size;
};

std::span<const LazySimdjsonTable> lazySimdjsonTables();

} // namespace brindlewick
