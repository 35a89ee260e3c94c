// simdjson's library opened on the first big document instead of at every start. Linking it made the dynamic
// loader also load the shared C++ runtime (the tool carries its own), libgcc_s and libm for every command,
// `--version` included. Built into the tool only, when CMake sets BRINDLEWICK_LAZY_SIMDJSON (Linux).
//
// The header's inline code calls two functions of the library and reads five of its tables directly. The
// functions are forwarded here. The tables are the tool's own copies (LazySimdjsonTables.cpp), filled from the
// library's when it is opened; a table whose size differs from the library's keeps the quick reader off, and
// the managers' documents are then read by the reference reader alone.
#if defined(BRINDLEWICK_LAZY_SIMDJSON)

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

#include "core/adapters/BulkJSON.hpp"
#include "core/adapters/LazySimdjsonTables.hpp"

namespace {

using ActiveImplementation = simdjson::internal::atomic_ptr<const simdjson::implementation>& (*)();
using FromChars = double (*)(const char*) noexcept;

struct OpenedLibrary {
    ActiveImplementation activeImplementation = nullptr;
    FromChars fromChars = nullptr;
};

// The library's size of a symbol it defines, from its dynamic symbol table.
bool sizeOf(void* address, std::size_t& size) {
    Dl_info info;
    void* entry = nullptr;
    if (::dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || !entry) return false;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    size = symbol->st_size;
    return true;
}

// Opened once, on the first use from any thread; never closed (the copied tables point into it).
const OpenedLibrary* library() {
    static const OpenedLibrary* const opened = []() -> const OpenedLibrary* {
        // Functions are bound when first called: the shared C++ runtime it brings has thousands the parser
        // never calls, and binding them all at once took about a third of the opening.
        void* handle = ::dlopen(BRINDLEWICK_SIMDJSON_SONAME, RTLD_LAZY | RTLD_LOCAL);
        if (!handle) return nullptr;
        for (const auto& table : brindlewick::lazySimdjsonTables()) {
            void* theirs = ::dlsym(handle, table.symbol);
            std::size_t size = 0;
            if (!theirs || !sizeOf(theirs, size) || size != table.size) return nullptr;
            std::memcpy(table.address, theirs, table.size);
        }
        static OpenedLibrary functions;
        functions.activeImplementation =
            reinterpret_cast<ActiveImplementation>(::dlsym(handle, "_ZN8simdjson25get_active_implementationEv"));
        functions.fromChars = reinterpret_cast<FromChars>(::dlsym(handle, "_ZN8simdjson8internal10from_charsEPKc"));
        if (!functions.activeImplementation || !functions.fromChars) return nullptr;
        return &functions;
    }();
    return opened;
}

// Only reached through a quick reader, which asks libraryReady() first.
const OpenedLibrary& opened() {
    const OpenedLibrary* functions = library();
    if (!functions) std::abort();
    return *functions;
}

} // namespace

namespace brindlewick::BulkJSON {

bool libraryReady() { return library() != nullptr; }

} // namespace brindlewick::BulkJSON

namespace simdjson {

internal::atomic_ptr<const implementation>& get_active_implementation() { return opened().activeImplementation(); }

namespace internal {

double from_chars(const char* first) noexcept { return opened().fromChars(first); }

} // namespace internal
} // namespace simdjson

#endif
