/*
 * Reads an update feed in XML into releases with plain-text notes, plus a list of what each item
 * announces. Expat calls the handlers, which pass each event to one Delegate; it gathers character
 * data between tags and files it into the current item when an element ends. After a complete
 * parse, read() turns the finished items into results, stripping HTML from the descriptions. Feeds
 * that are too large or declare a document type are refused, and a malformed feed gives no items
 * at all, not even those already read.
 */
#include "core/releases/AppcastNotes.hpp"

#include <expat.h>
#include <memory>
#include <type_traits>
#include <utility>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::AppcastNotes {

namespace {

// What one item of the feed has given so far. An unset optional means the element or attribute was
// not seen, or for `date` that it could not be read.
struct Item {
    std::optional<std::string> title;
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;
    std::optional<std::string> description;
    std::optional<std::string> link;
    std::optional<Date> date;
    bool hasChannel = false;
    // Kept apart from the fields above because empty version elements are ignored here, and
    // because it is passed on for items with a channel too.
    Announcement announced;
};

// The parser's event handler; one per parse.
struct Delegate {
    XML_Parser parser = nullptr;
    std::vector<Item> items;
    // Set only between the start and end of an item, so the channel's own title and link are not
    // mistaken for an item's.
    std::optional<Item> current;
    // Character data since the last start or end tag.
    std::string text;
    bool refused = false;

    void start(std::string_view name, const XML_Char** attributes) {
        if (name == "item") {
            current = Item{};
        } else if (name == "enclosure" && current) {
            auto attribute = [&](std::string_view wanted) -> std::optional<std::string> {
                // Expat passes names and values alternately and ends the array with a null
                // pointer.
                for (const XML_Char** pair = attributes; pair && pair[0]; pair += 2)
                    if (wanted == pair[0]) return std::string(pair[1]);
                return std::nullopt;
            };
            // An enclosure only fills gaps, while a version element overwrites in end(). The
            // element therefore wins whichever of the two comes first.
            if (!current->shortVersion) current->shortVersion = attribute("sparkle:shortVersionString");
            if (!current->build) current->build = attribute("sparkle:version");
            if (!current->announced.shortVersion)
                current->announced.shortVersion = attribute("sparkle:shortVersionString");
            if (!current->announced.build) current->announced.build = attribute("sparkle:version");
        }
        // Text before a nested tag is dropped: a title of "a<b>c</b>d" ends up as "d". HTML in a
        // description survives only when it is escaped or in CDATA.
        text.clear();
    }

    void end(std::string_view name) {
        if (current) {
            std::string value = text::trimmed(text);
            if (name == "title")
                current->title = value;
            else if (name == "sparkle:shortVersionString") {
                current->shortVersion = value;
                // An empty element leaves a version taken from the enclosure in place here,
                // whereas shortVersion above takes the empty value.
                if (!value.empty()) current->announced.shortVersion = value;
            } else if (name == "sparkle:version") {
                current->build = value;
                if (!value.empty()) current->announced.build = value;
            } else if (name == "description")
                current->description = value;
            else if (name == "sparkle:releaseNotesLink" || name == "sparkle:fullReleaseNotesLink") {
                // Of the two kinds of link the first in the feed is kept.
                if (!current->link) current->link = value;
            } else if (name == "pubDate")
                current->date = rfc822(value);
            else if (name == "sparkle:channel") {
                // The mere presence of the element counts, whatever its text.
                current->hasChannel = true;
                current->announced.hasChannel = true;
            } else if (name == "item") {
                items.push_back(std::move(*current));
                current.reset();
            }
        }
        text.clear();
    }

    // A document type declaration is where entities (and with them entity expansion and external
    // resources) come in; a feed has no use for one.
    void refuse() {
        // Stopping makes XML_Parse report an error like any malformed feed; this flag is how
        // read() tells the two apart.
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Delegate*>(data)->start(name, attributes);
}
void XMLCALL onEnd(void* data, const XML_Char* name) { static_cast<Delegate*>(data)->end(name); }
// Expat may deliver one run of text in several pieces and without a terminating zero, hence the
// append with an explicit length.
void XMLCALL onCharacters(void* data, const XML_Char* characters, int length) {
    static_cast<Delegate*>(data)->text.append(characters, static_cast<std::size_t>(length));
}
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Delegate*>(data)->refuse();
}
void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<Delegate*>(data)->refuse();
}

// The search resumes after the inserted text, so a replacement is not examined again: "&amp;amp;"
// becomes "&amp;" and stops there. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

} // namespace

std::vector<ReleaseNotes::Release> parse(std::string_view feed) { return read(feed).releases; }

Reading read(std::string_view feed) {
    if (feed.size() > maximumBytes) return {true, {}};
    // Frees the parser on each of the returns below.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    if (!parser) return {};
    Delegate delegate;
    // refuse() needs the handle to stop the parse from inside a handler.
    delegate.parser = parser.get();
    XML_SetUserData(parser.get(), &delegate);
    XML_SetElementHandler(parser.get(), &onStart, &onEnd);
    // CDATA sections arrive through the same handler as plain character data.
    XML_SetCharacterDataHandler(parser.get(), &onCharacters);
    XML_SetStartDoctypeDeclHandler(parser.get(), &onDoctype);
    XML_SetEntityDeclHandler(parser.get(), &onEntityDeclaration);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_TRUE marks the data as complete, so a feed that breaks off in the middle is an error.
    bool parsed = XML_Parse(parser.get(), feed.data(), static_cast<int>(feed.size()), XML_TRUE) == XML_STATUS_OK;
    // Has to come before the test of `parsed`, which is false for a refused feed as well.
    if (delegate.refused) return {true, {}};
    if (!parsed) return {};

    std::vector<ReleaseNotes::Release> releases;
    std::vector<Announcement> announcements;
    for (auto& item : delegate.items) {
        // Stands before the `continue` lines so that items with a channel or without a version are
        // announced too, though they give no release.
        announcements.push_back(item.announced);
        if (item.hasChannel) continue;
        // The short version is preferred, and the build number serves when there is none.
        std::optional<std::string> version = item.shortVersion ? item.shortVersion : item.build;
        if (!version) continue;
        std::optional<std::string> body;
        if (item.description) {
            std::string plain = stripHTML(*item.description);
            if (!plain.empty()) body = std::move(plain);
        }
        releases.push_back(
            {std::move(*version), std::move(item.title), item.date, std::move(body), std::move(item.link), false});
    }
    return {false, true, std::move(releases), std::move(announcements)};
}

// Line structure is turned into line feeds before the remaining tags vanish.
// "<ul><li>One</li><li>Two &amp; three</li></ul>" becomes "• One" and "• Two & three" on separate
// lines.
std::string stripHTML(std::string_view html) {
    static const Regex listItem("<li[^>]*>");
    static const Regex lineBreak("<(br|/p|/h\\d|/div)[^>]*>");
    static const Regex anyTag("<[^>]+>");
    static const Regex manyLineFeeds("\n{3,}");

    std::string text = listItem.replace(html, "\n• ");
    text = lineBreak.replace(text, "\n");
    text = anyTag.replace(text, "");
    // "&amp;" last, so that an escaped entity name stays as written.
    static const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},  {"&gt;", ">"},   {"&quot;", "\""},
                                                                   {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    // With "&amp;" last, "&amp;lt;" turns into "&lt;" and not into "<".
    for (const auto& [entity, plain] : entities) text = replaceAll(std::move(text), entity, plain);

    // Lines end at a line feed, but a carriage return and line feed together count as one character that
    // does not end a line.
    std::string joined;
    std::size_t start = 0;
    // Runs one step past the end so that the last line is taken without a closing line feed.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        bool split = i == text.size() || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
        if (!split) continue;
        // `start` is 0 only for the first line, so an empty first line is still followed by its
        // separator.
        if (start > 0) joined += '\n';
        joined += text::trimmedOf(std::string_view(text).substr(start, i - start), " \t");
        start = i + 1;
    }
    // Runs after the trimming of each line, so lines of mere blanks count as empty and at most one
    // blank line remains between paragraphs.
    return text::trimmed(manyLineFeeds.replace(joined, "\n\n"));
}

std::optional<Date> rfc822(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The fixed locale makes English day and month names readable whatever the system's language
    // is.
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("EEE, dd MMM yyyy HH:mm:ss Z"),
                                 icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    // Rejects out-of-range fields such as day 32 instead of rolling them over into the next month.
    format.setLenient(false);
    // The format takes ownership of the zone object, so it is not deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString("UTC")));
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    UDate milliseconds = format.parse(input, position);
    // The error index is -1 when parsing succeeded; the second test turns away text left over
    // after the date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // ICU counts in milliseconds, so 60000 becomes 60 seconds.
    return dates::fromSeconds(milliseconds / 1000);
}

} // namespace brindlewick::AppcastNotes
