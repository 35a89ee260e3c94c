// The one loader of libcurl: its table works, and a library that cannot be loaded is a localized error.
#include <gtest/gtest.h>

#include <memory>

#include "core/process/CurlLibrary.hpp"

using namespace brindlewick;

TEST(CurlLibrary, TheTableParsesAnAddress) {
    const CurlLibrary& curl = CurlLibrary::get();
    EXPECT_EQ(&curl, &CurlLibrary::get());
    std::unique_ptr<CURLU, decltype(curl.url_cleanup)> handle(curl.url(), curl.url_cleanup);
    ASSERT_TRUE(handle);
    ASSERT_EQ(curl.url_set(handle.get(), CURLUPART_URL, "https://example.com/a", 0), CURLUE_OK);
    char* host = nullptr;
    ASSERT_EQ(curl.url_get(handle.get(), CURLUPART_HOST, &host, 0), CURLUE_OK);
    EXPECT_STREQ(host, "example.com");
    curl.free(host);
}

#if defined(BRINDLEWICK_LAZY_CURL)
// What the first request meets on a machine without a usable libcurl: CurlLibrary::get() throws the same
// error for "libcurl.so.4", and the HTTP client turns it into the request's HTTPError. A library that is
// missing and one that lacks curl's functions are both refused.
TEST(CurlLibrary, ALibraryThatCannotBeLoadedIsALocalizedError) {
    struct Case {
        const char* file;
        const char* detail;
    };
    const Case cases[] = {
        {"libbrindlewick-no-such-library.so.0", "libbrindlewick-no-such-library.so.0"},
        {"libc.so.6", "libc.so.6 has no curl_global_init"},
    };
    for (const auto& c : cases) {
        try {
            CurlLibrary::open(c.file);
            ADD_FAILURE() << "opened " << c.file;
        } catch (const CurlUnavailable& error) {
            EXPECT_EQ(error.english(), "libcurl could not be loaded");
            EXPECT_EQ(error.german(), "libcurl konnte nicht geladen werden");
            EXPECT_NE(error.detail().find(c.detail), std::string::npos) << error.detail();
        }
    }
}

TEST(CurlLibrary, TheRealLibraryOpensWithEveryFunction) {
    CurlLibrary curl = CurlLibrary::open("libcurl.so.4");
#define BRINDLEWICK_CURL_CHECK(name) EXPECT_NE(curl.name, nullptr) << #name;
    BRINDLEWICK_CURL_FUNCTIONS(BRINDLEWICK_CURL_CHECK)
#undef BRINDLEWICK_CURL_CHECK
}
#endif
