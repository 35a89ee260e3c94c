/*
 * Checks the reading of Sparkle update feeds: parse turns a whole document into releases,
 * stripHTML turns a description into plain text, and rfc822 reads the publication date. The first
 * test runs all of these together on one feed, the later ones take the edge cases one at a time. A
 * document that is malformed, too large or carries a document type declaration yields an empty
 * list.
 */
#include <gtest/gtest.h>

#include "TimePrinting.hpp"
#include "core/releases/AppcastNotes.hpp"

using namespace brindlewick;

namespace {

// Dereferences the parse result unchecked, so the text must be a valid ISO 8601 date.
Date appcastDate(const char* iso) { return *dates::parseISO8601(iso); }

// Declares the sparkle prefix that the items use. The channel has its own title and description,
// which must not end up in a release.
std::string appcastFeed(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>App Changelog</title><description>Feed description</description>)" +
           items + "</channel></rss>";
}

} // namespace

TEST(AppcastNotes, ReadsItemsOutsideChannelsInDocumentOrder) {
    std::string document = appcastFeed(R"(
<item>
  <title>Version 2.1</title>
  <pubDate>Tue, 04 Mar 2025 10:15:00 +0100</pubDate>
  <sparkle:releaseNotesLink> https://example.org/notes/2.1 </sparkle:releaseNotesLink>
  <sparkle:fullReleaseNotesLink>https://example.org/full</sparkle:fullReleaseNotesLink>
  <description><![CDATA[<ul><li>One</li><li>Two &amp; more</li></ul>]]></description>
  <enclosure url="https://example.org/App-2.1.zip" sparkle:shortVersionString="2.0.9" sparkle:version="210"/>
  <sparkle:shortVersionString>2.1</sparkle:shortVersionString>
</item>
<item>
  <title>Beta</title><sparkle:channel>beta</sparkle:channel>
  <enclosure sparkle:shortVersionString="2.2b1" sparkle:version="220"/>
</item>
<item>
  <title>Build only</title><pubDate>2025-01-01T00:00:00Z</pubDate>
  <description>&lt;p&gt;   &lt;/p&gt;</description>
  <enclosure url="https://example.org/App.zip" sparkle:version="200"/>
</item>
<item><title>No version at all</title></item>
<item><sparkle:fullReleaseNotesLink>https://example.org/full-first</sparkle:fullReleaseNotesLink>
  <sparkle:releaseNotesLink>https://example.org/second</sparkle:releaseNotesLink>
  <sparkle:version>150</sparkle:version><title></title></item>
)");
    // Five items give three releases: the one in the beta channel and the one without a version
    // are left out.
    auto releases = AppcastNotes::parse(document);
    ASSERT_EQ(releases.size(), 3u);
    // The version element 2.1 wins over the 2.0.9 of the enclosure, the link loses its surrounding
    // blanks, and 10:15 at +0100 becomes 09:15 UTC.
    EXPECT_EQ(releases[0], (ReleaseNotes::Release{"2.1", "Version 2.1", appcastDate("2025-03-04T09:15:00Z"),
                                                  "• One\n• Two & more", "https://example.org/notes/2.1", false}));
    // With no short version, the build number 200 serves as the version. The date is not in the
    // feed's date form and the description is blank once its tags are gone, so both become
    // nullopt.
    EXPECT_EQ(releases[1],
              (ReleaseNotes::Release{"200", "Build only", std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(releases[2].version, "150");
    EXPECT_EQ(releases[2].title, "");
    // Of the two kinds of notes link, the one that comes first in the item is taken.
    EXPECT_EQ(releases[2].url, "https://example.org/full-first");
}

TEST(AppcastNotes, GivesNothingForDocumentsItDoesNotTrust) {
    std::string good = appcastFeed("<item><sparkle:version>1.0.1</sparkle:version></item>");
    // Shows that the feed is accepted unaltered, so an empty result below comes from what each
    // case changes.
    ASSERT_EQ(AppcastNotes::parse(good).size(), 1u);

    const std::string cases[] = {
        "",
        "Version 1.0.1 is out",
        "<html><body><p>Not found</body></html>",
        good.substr(0, good.size() / 2) + "<item><sparkle:version>1.0.2</sparkle:version></item>",
        // Entity expansion and external resources come only through a document type declaration.
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">]>)"
        R"(<rss><channel><item><title>&b;</title><sparkle:version>1.0.1</sparkle:version></item></channel></rss>)",
        R"(<?xml version="1.0"?><!DOCTYPE rss SYSTEM "https://example.org/rss.dtd">)" + good.substr(good.find("<rss")),
        appcastFeed("<item><sparkle:version>1.0.1</sparkle:version></item>" +
                    std::string(AppcastNotes::maximumBytes, ' ')),
    };
    for (const auto& document : cases) EXPECT_TRUE(AppcastNotes::parse(document).empty()) << document.substr(0, 200);
}

TEST(AppcastNotes, StripHTMLMakesPlainText) {
    struct Case {
        std::string html;
        std::string text;
    };
    // Closing block tags end a line, opening ones do not: "text<div>x</div>y" gives "textx" and
    // then "y". Four breaks in a row shrink to two newlines, which leaves one empty line.
    // Indentation goes after a plain newline but stays after "\r\n".
    const Case cases[] = {
        {"<ul><li>One</li><li class=\"x\">Two</li></ul>", "• One\n• Two"},
        {"<p>A</p><p>B</p>", "A\nB"},
        {"word<br><br/><br /><br>word", "word\n\nword"},
        {"<h2>Title</h2>text<div>x</div>y", "Title\ntextx\ny"},
        {"<p><b></b></p>", ""},
        {"  a&nbsp;b \t\n\t c  \n", "a b\nc"},
        {"&lt;tag&gt; &quot;q&quot; &#39;s&#39; &amp;", "<tag> \"q\" 's' &"},
        {"one\r\n   two  ", "one\r\n   two"},
        {"a\n\n\n\n\nb", "a\n\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppcastNotes::stripHTML(c.html), c.text) << c.html;
}

TEST(AppcastNotes, ReadsOnlyTheFeedDateForm) {
    EXPECT_EQ(AppcastNotes::rfc822("Wed, 01 Jan 2025 12:00:00 +0000"), appcastDate("2025-01-01T12:00:00Z"));
    EXPECT_EQ(AppcastNotes::rfc822("Sat, 15 Feb 2025 08:30:05 -0500"), appcastDate("2025-02-15T13:30:05Z"));
    // The weekday, the time and the zone are all required, and nothing may follow them.
    for (const char* other : {"2025-01-01T12:00:00Z", "01 Jan 2025 12:00:00 +0000", "", "Wed, 01 Jan 2025",
                              "Wed, 01 Jan 2025 12:00:00 +0000 extra"})
        EXPECT_EQ(AppcastNotes::rfc822(other), std::nullopt) << other;
    // A feed from the network may date an item beyond the clock's reach (2262 on Linux).
    EXPECT_EQ(AppcastNotes::rfc822("Mon, 01 Jan 2300 00:00:00 +0000"), dates::fromSeconds(std::int64_t{10413792000}));
}
