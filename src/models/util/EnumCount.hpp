#pragma once
// How many enumerators an enumeration declares, known at compile time, so that every table of an
// enumeration's facts can be checked against the enumeration itself: a case added to the enumeration and
// left out of one table stops the build at that table.
#include <cstddef>
#include <string_view>

namespace brindlewick {

namespace enumcount_detail {
// Whether V is one of its enumeration's named enumerators. Clang and GCC (Apple's compiler too) spell the
// template argument in the function's name: "V = ns::Kind::brew" for an enumerator, "V = (ns::Kind)33" for
// any other value of the type.
template <auto V> constexpr bool isEnumerator() {
    constexpr std::string_view name = __PRETTY_FUNCTION__;
    constexpr auto at = name.rfind("V = ");
    static_assert(at != std::string_view::npos, "the compiler names template arguments in another form");
    return name[at + 4] != '(';
}

template <class E, std::size_t I> constexpr std::size_t countFrom() {
    if constexpr (I < 256 && isEnumerator<static_cast<E>(I)>())
        return countFrom<E, I + 1>();
    else
        return I;
}
} // namespace enumcount_detail

// The number of enumerators of E, whose enumerators take the values 0, 1, 2 … in declaration order (no
// enumerator of ours sets a value): the first value from 0 that names no enumerator.
template <class E> inline constexpr std::size_t enumCount = enumcount_detail::countFrom<E, 0>();

} // namespace brindlewick
