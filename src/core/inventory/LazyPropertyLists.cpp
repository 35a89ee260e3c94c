// libplist loaded on first use. Only the scans of apps and installer receipts read property lists, so the
// tool is linked without the library and these definitions of the functions it calls open it with dlopen
// on the first call and forward: a start that reads no property list pays nothing for it.
//
// Built only when CMake sets BRINDLEWICK_LAZY_PLIST (Linux); elsewhere libplist is linked as usual.
#if defined(BRINDLEWICK_LAZY_PLIST)

#include <dlfcn.h>

#include <plist/plist.h>

namespace {

// Loaded once, on the first call from any thread; never unloaded.
void* library() {
    static void* const handle = ::dlopen(BRINDLEWICK_PLIST_SONAME, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class F> F* resolve(const char* name) {
    void* handle = library();
    return handle ? reinterpret_cast<F*>(::dlsym(handle, name)) : nullptr;
}

} // namespace

// Without the library no document is ever read (plist_from_memory leaves the root empty, which the readers
// report as an unreadable file), so the other functions are never reached with a node; they do nothing.
#define BRINDLEWICK_FORWARD_VOID(name, parameters, arguments)                                                 \
    void name parameters {                                                                                    \
        static auto* const function = resolve<decltype(::name)>(#name);                                       \
        if (function) function arguments;                                                                     \
    }
#define BRINDLEWICK_FORWARD(type, name, parameters, arguments, fallback)                                      \
    type name parameters {                                                                                    \
        static auto* const function = resolve<decltype(::name)>(#name);                                       \
        return function ? function arguments : fallback;                                                      \
    }

extern "C" {

void plist_from_memory(const char* data, uint32_t length, plist_t* plist) {
    static auto* const function = resolve<decltype(::plist_from_memory)>("plist_from_memory");
    if (function) {
        function(data, length, plist);
    } else if (plist) {
        *plist = nullptr;
    }
}

BRINDLEWICK_FORWARD_VOID(plist_free, (plist_t node), (node))
BRINDLEWICK_FORWARD(uint32_t, plist_array_get_size, (plist_t node), (node), 0)
BRINDLEWICK_FORWARD(plist_t, plist_array_get_item, (plist_t node, uint32_t n), (node, n), nullptr)
BRINDLEWICK_FORWARD_VOID(plist_dict_new_iter, (plist_t node, plist_dict_iter* iter), (node, iter))
BRINDLEWICK_FORWARD_VOID(plist_dict_next_item, (plist_t node, plist_dict_iter iter, char** key, plist_t* val),
                         (node, iter, key, val))
BRINDLEWICK_FORWARD(plist_t, plist_dict_get_item, (plist_t node, const char* key), (node, key), nullptr)
BRINDLEWICK_FORWARD(plist_type, plist_get_node_type, (plist_t node), (node), PLIST_NONE)
BRINDLEWICK_FORWARD_VOID(plist_get_key_val, (plist_t node, char** val), (node, val))
BRINDLEWICK_FORWARD_VOID(plist_get_string_val, (plist_t node, char** val), (node, val))
BRINDLEWICK_FORWARD_VOID(plist_get_bool_val, (plist_t node, uint8_t* val), (node, val))
BRINDLEWICK_FORWARD_VOID(plist_get_uint_val, (plist_t node, uint64_t* val), (node, val))
BRINDLEWICK_FORWARD_VOID(plist_get_real_val, (plist_t node, double* val), (node, val))
BRINDLEWICK_FORWARD_VOID(plist_get_data_val, (plist_t node, char** val, uint64_t* length), (node, val, length))
BRINDLEWICK_FORWARD_VOID(plist_get_date_val, (plist_t node, int32_t* sec, int32_t* usec), (node, sec, usec))
BRINDLEWICK_FORWARD_VOID(plist_get_uid_val, (plist_t node, uint64_t* val), (node, val))

} // extern "C"

#endif
