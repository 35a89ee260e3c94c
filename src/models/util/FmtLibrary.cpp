// The compiled part of fmt, built into the tool instead of linked as a shared library: the tool calls one
// of its functions (vformat), and loading and relocating the library cost every start more than that.
// This is what fmt 9's own library translation unit instantiates; everything else of fmt is in its headers.
//
// Built only when CMake sets BRINDLEWICK_BUILTIN_FMT (fmt 9 on Linux); elsewhere fmt is linked as usual.
#if defined(BRINDLEWICK_BUILTIN_FMT)

#include <fmt/format-inl.h>

static_assert(FMT_VERSION / 10000 == 9, "the built-in fmt library matches fmt 9 only");

FMT_BEGIN_NAMESPACE
namespace detail {

template FMT_API auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template FMT_API auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;

#ifndef FMT_STATIC_THOUSANDS_SEPARATOR
template FMT_API locale_ref::locale_ref(const std::locale& loc);
template FMT_API auto locale_ref::get<std::locale>() const -> std::locale;
#endif

template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API void buffer<char>::append(const char*, const char*);
template FMT_API void vformat_to(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                 locale_ref);

template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;
template FMT_API void buffer<wchar_t>::append(const wchar_t*, const wchar_t*);

} // namespace detail
FMT_END_NAMESPACE

#endif
