#pragma once
// Release entries from an app's update feed: an RSS document whose items carry Sparkle's elements and
// attributes (short and build versions, release-notes links, channels). Every item outside a named channel
// that has a version becomes one entry, with a plain-text body made from its HTML description.
//
// Element names are compared as written, prefix included ("sparkle:version"); namespaces are not resolved.
// The feed comes from the network, so the parser takes no chances: a document with a document type
// declaration (and so any entity declaration) is refused, and so is one larger than maximumBytes — both give
// no entries, like a document that is not well-formed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/ReleaseNotes.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick::AppcastNotes {

inline constexpr std::size_t maximumBytes = 10 * 1024 * 1024;

// What one item announces for the newest-version check of an app: the text of a "sparkle:shortVersionString"
// or "sparkle:version" element wins over the first enclosure's attribute of that name, but an element
// holding only white space changes nothing.
struct Announcement {
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;
    // The item belongs to a named channel (a beta, say).
    bool hasChannel = false;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

struct Reading {
    // A document larger than maximumBytes or with a document type declaration: not read at all.
    bool refused = false;
    // Read to its end as well-formed XML (whatever it held).
    bool wellFormed = false;
    std::vector<ReleaseNotes::Release> releases;
    // Every finished item in document order; empty whenever `releases` is empty for want of a readable
    // document.
    std::vector<Announcement> announcements;
};

// As parse(), and whether the document was refused (as opposed to not being well-formed).
Reading read(std::string_view feed);

// The entries in document order (version = the short version, else the build version; isPrerelease false);
// empty for a document that is not well-formed, is refused as above, or has no usable item. Never throws.
std::vector<ReleaseNotes::Release> parse(std::string_view feed);

// Plain text from an HTML fragment: list items as "• " lines, line breaks for <br>, </p>, </hN> and
// </div>, other tags removed, the six common entities replaced, each line trimmed of blanks and tabs, runs
// of three or more line feeds made two, and white space trimmed at both ends.
std::string stripHTML(std::string_view html);

// A date in the feed's form "EEE, dd MMM yyyy HH:mm:ss Z" (English names, e.g. "Tue, 04 Mar 2025
// 10:15:00 +0100"); nothing for any other form.
std::optional<Date> rfc822(const std::string& text);

} // namespace brindlewick::AppcastNotes
