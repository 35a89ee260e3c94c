#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "TimePrinting.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/BrindlewickJSONWriter.hpp"
#include "models/util/Dates.hpp"

using namespace brindlewick;

namespace {

// A record that declares its fields out of key order.
struct Sample {
    std::string name;
    std::string id;
    std::string manager;
    std::optional<Date> when;
    std::vector<std::vector<int>> grid;
    friend bool operator==(const Sample&, const Sample&) = default;
};

void to_json(json& j, const Sample& s) {
    j = json::object();
    j["name"] = s.name;
    j["id"] = s.id;
    j["manager"] = s.manager;
    jsonio::putNullable(j, "when", s.when);
    j["grid"] = s.grid;
}

void from_json(const json& j, Sample& s) {
    s.name = jsonio::required<std::string>(j, "name");
    s.id = jsonio::required<std::string>(j, "id");
    s.manager = jsonio::required<std::string>(j, "manager");
    s.when = jsonio::optional<Date>(j, "when");
    s.grid = jsonio::required<std::vector<std::vector<int>>>(j, "grid");
}

Date at(const char* text) { return *dates::parseISO8601(text); }

} // namespace

TEST(BrindlewickJSON, DatesAreWholeSecondsUTC) {
    Date withFraction = at("2025-03-02T14:05:09Z") + std::chrono::milliseconds(750);
    EXPECT_EQ(BrindlewickJSON::encode(json(withFraction), false), R"("2025-03-02T14:05:09Z")");
    EXPECT_EQ(BrindlewickJSON::decode<Date>(std::string(R"("2025-03-02T14:05:09Z")")), at("2025-03-02T14:05:09Z"));
    for (const char* bad : {R"("2025-03-02")", R"("yesterday")", R"("2025-13-02T14:05:09Z")", "1741000000"})
        EXPECT_THROW(BrindlewickJSON::decode<Date>(std::string(bad)), DecodingError) << bad;
}

TEST(BrindlewickJSON, KeysSortedSlashesPlainUnicodeAsIs) {
    Sample s{"Müller-Tool", "brew:müller", "brew", std::nullopt, {{1, 2}, {}}};
    EXPECT_EQ(BrindlewickJSON::encode(s, false),
              R"({"grid":[[1,2],[]],"id":"brew:müller","manager":"brew","name":"Müller-Tool","when":null})");
    EXPECT_EQ(BrindlewickJSON::encode(json("/usr/local/bin"), true), R"("/usr/local/bin")");
    EXPECT_EQ(BrindlewickJSON::encode(json{{"path", "/usr/local/bin"}}, false), R"({"path":"/usr/local/bin"})");
    EXPECT_EQ(BrindlewickJSON::encode(json("a\"b\\c\n\x01"), false), R"("a\"b\\c\n\u0001")");
}

TEST(BrindlewickJSON, CompactIsOneLinePrettyRoundTrips) {
    Sample s{"wget", "brew:wget", "brew", at("2024-01-01T00:00:00Z"), {{1}, {2, 3}}};
    std::string compact = BrindlewickJSON::encode(s, false);
    std::string pretty = BrindlewickJSON::encode(s, true);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_EQ(compact.find(' '), std::string::npos);
    EXPECT_NE(pretty.find("\n  \"grid\": [\n"), std::string::npos) << pretty;
    EXPECT_EQ(BrindlewickJSON::decode<Sample>(pretty), s);
    EXPECT_EQ(BrindlewickJSON::decode<Sample>(compact), s);
}

TEST(BrindlewickJSON, InvalidUTF8IsReplacedNotFatal) {
    EXPECT_EQ(BrindlewickJSON::encode(json(std::string("a\xff"
                                                       "b")),
                                      false),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

TEST(BrindlewickJSON, ReadingFailures) {
    const std::string good = R"({"name":"n","id":"i","manager":"m","grid":[],"extra":{"x":1}})";
    EXPECT_EQ(BrindlewickJSON::decode<Sample>(good).when, std::nullopt); // missing optional, unknown key ignored
    for (const char* bad : {
             R"({"name":"n","id":"i","grid":[]})",                          // missing key
             R"({"name":"n","id":"i","manager":null,"grid":[]})",           // required key null
             R"({"name":1,"id":"i","manager":"m","grid":[]})",              // wrong type
             R"({"name":"n","id":"i","manager":"m","grid":[],"when":"x"})", // bad date
             R"({"name":"n",)",                                             // malformed
             R"([])",                                                       // not an object
             "",
         })
        EXPECT_THROW(BrindlewickJSON::decode<Sample>(std::string(bad)), DecodingError) << bad;
}

// A whole number is read only where the type holds it: one too wide for it, or a double past its range (whose
// conversion would be undefined), is a wrong type like a text, never a wrapped or cut value.
TEST(BrindlewickJSON, WholeNumbersOnlyWhereTheTypeHoldsThem) {
    struct Case {
        const char* document;
        std::optional<long long> asLong;
        std::optional<int> asInt;
        std::optional<unsigned> asUnsigned;
    };
    const Case cases[] = {
        {R"({"n": 7})", 7, 7, 7u},
        {R"({"n": 2.0})", 2, 2, 2u},
        {R"({"n": -3})", -3, -3, std::nullopt},
        {R"({"n": 2.5})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"n": 4294967296})", 4294967296LL, std::nullopt, std::nullopt},
        {R"({"n": 9223372036854775807})", 9223372036854775807LL, std::nullopt, std::nullopt},
        {R"({"n": 18446744073709551615})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"n": 9223372036854775808.0})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"n": -9223372036854775808.0})", std::numeric_limits<long long>::min(), std::nullopt, std::nullopt},
        {R"({"n": 3.00333e+129})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"n": -1e300})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"n": 4294967295.0})", 4294967295LL, std::nullopt, 4294967295u},
    };
    for (const auto& c : cases) {
        json document = BrindlewickJSON::parse(c.document);
        auto read = [&]<class T>(std::optional<T> expected) {
            if (expected)
                EXPECT_EQ(jsonio::required<T>(document, "n"), *expected) << c.document;
            else
                EXPECT_THROW(jsonio::required<T>(document, "n"), DecodingError) << c.document;
        };
        read(c.asLong);
        read(c.asInt);
        read(c.asUnsigned);
    }
}

// Both forms of the one JSON reader agree: a value for exactly one JSON value (blanks around it allowed),
// otherwise the throwing form names the byte where the grammar broke and the other gives nothing.
TEST(BrindlewickJSON, ParseTakesOneWholeValue) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<json> value;
        std::optional<std::size_t> byte; // for malformed text; none for a value out of a double's range
    } cases[] = {
        {"object", " {\"name\":\"wget\",\"pins\":[1,2]}\n", json::object({{"name", "wget"}, {"pins", {1, 2}}}), {}},
        {"bare value", "\"text\"", json("text"), {}},
        {"not JSON", "brew \"wget\"", {}, 1},
        {"empty", "", {}, 1},
        {"only blanks", " \n", {}, 3},
        {"cut off", "{\"name\":", {}, 9},
        {"trailing garbage", "{} x", {}, 4},
        {"two values", "[1] [2]", {}, 5},
        {"number out of range", "1e999", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BrindlewickJSON::parseOrNothing(c.text), c.value);
        if (c.value) {
            EXPECT_EQ(BrindlewickJSON::parse(c.text), *c.value);
            continue;
        }
        try {
            BrindlewickJSON::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const BrindlewickJSON::MalformedJSON& error) {
            EXPECT_EQ(std::optional<std::size_t>(error.byte()), c.byte);
            EXPECT_EQ(error.english(), "The data could not be read: not valid JSON");
        } catch (const DecodingError& error) {
            EXPECT_EQ(c.byte, std::nullopt);
            EXPECT_EQ(error.english(), "The data could not be read: not valid JSON");
        }
    }
}

TEST(BrindlewickJSON, OptionalWriters) {
    json j = json::object();
    jsonio::putNullable(j, "a", std::optional<int>());
    jsonio::putIfPresent(j, "b", std::optional<int>());
    jsonio::putIfPresent(j, "c", std::optional<int>(3));
    EXPECT_EQ(BrindlewickJSON::encode(j, false), R"({"a":null,"c":3})");
}

// The array written element by element gives the text the whole document gives, wherever its key sorts among
// the others, empty or not, pretty and compact, with texts that carry escapes, line breaks and invalid UTF-8.
// The encoder copies plain strings itself and leaves the rest to nlohmann's serializer: the text stays the one
// json::dump gives, whatever a string holds (each ASCII class, DEL, UTF-8, broken UTF-8, in values and keys)
// and however values nest.
TEST(BrindlewickJSON, EncodingGivesTheSerializersTextByteForByte) {
    std::string everyASCII;
    for (int c = 1; c < 0x80; ++c) everyASCII += static_cast<char>(c);
    const json values[] = {
        json("plain text / with slashes"),
        json(everyASCII),
        json("\x7f"),
        json("Müller 🧑‍💻"),
        json(std::string("bad \xc3 byte")),
        // Every control character, each width of UTF-8, and what is not UTF-8: an overlong form, a surrogate,
        // past U+10FFFF, a cut sequence; texts around eight bytes long, which are tested eight at a time.
        json(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
                         "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f")),
        json("\u00e9 \u20ac \U0001F600 \"q\" \\ end"),
        json("1234567\""),
        json("12345678\\"),
        json("123456789\x7f"),
        json("abcdefgh\u00e9"),
        json(std::string("\xc0\xaf overlong")),
        json(std::string("\xed\xa0\x80 surrogate")),
        json(std::string("\xf4\x90\x80\x80 too high")),
        json(std::string("cut \xe2\x82")),
        json(""),
        json(1.5),
        json(-0.0),
        json(1e300),
        json(std::numeric_limits<std::uint64_t>::max()),
        json(std::numeric_limits<std::int64_t>::min()),
        json(true),
        json(nullptr),
        json::object(),
        json::array(),
        json{{"quote\"key", 1}, {"tab\tkey", {{"", json::array({json::object(), json::array(), "x\ny"})}}}},
        json{{"ünïcode", {1, 2.25, nullptr, false}},
             {std::string("broken\xffkey"), "v"},
             {"\x7f", {{"a", {{"b", {}}}}}}},
        json::array({json::array({json::array()}), json{{"k", json::object()}}, "s", 3}),
    };
    for (const auto& value : values)
        for (bool pretty : {true, false})
            EXPECT_EQ(BrindlewickJSON::encode(value, pretty),
                      value.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace))
                << value.dump(-1, ' ', true, json::error_handler_t::replace) << " pretty " << pretty;
}

TEST(BrindlewickJSON, AnArrayWrittenElementByElementGivesTheWholeDocumentsText) {
    const json elements =
        json::array({json{{"name", "a\nb"}, {"grid", {{1, 2}, json::array()}}, {"empty", json::object()}},
                     json("x\xff"
                          "y"),
                     json(nullptr), json{{"nested", {{"deeper", {1, {{"k", "v"}}}}}}}});
    const json heads[] = {
        json::object(),
        json{{"a", 1}, {"z", {{"inner", {1, 2}}}}},
        json{{"z", "last"}, {"zz", json::array()}},
        json{{"A", {{"b", "c"}}}, {"item", true}},
    };
    for (const auto& head : heads)
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, elements.size()})
            for (bool pretty : {true, false}) {
                json whole = head;
                whole["items"] = json::array();
                for (std::size_t i = 0; i < count; ++i) whole["items"].push_back(elements[i]);
                std::ostringstream out;
                BrindlewickJSON::encodeTo(
                    out, head, "items", count,
                    [&](std::size_t i, BrindlewickJSON::Writer& writer) { writer.value(elements[i]); }, pretty);
                EXPECT_EQ(out.str(), BrindlewickJSON::encode(whole, pretty))
                    << head.dump() << " " << count << " " << pretty;
            }
}

// Elements written piece by piece through the writer: the same text as the json values of the same content,
// nested containers, empty ones, texts to escape or repair, keys to escape and json values among the pieces.
TEST(BrindlewickJSON, AnArrayWrittenPieceByPieceGivesTheWholeDocumentsText) {
    using Writer = BrindlewickJSON::Writer;
    const std::pair<std::function<void(Writer&)>, json> elements[] = {
        {[](Writer& w) {
             w.beginObject();
             w.key("a");
             w.beginArray();
             w.endArray();
             w.key("b");
             w.beginObject();
             w.endObject();
             w.key("c");
             w.beginArray();
             w.string("x\ny");
             w.beginObject();
             w.key("k");
             w.value(json{{"deeper", {1, 2.5, nullptr}}});
             w.endObject();
             w.value(json::array({json::array(), "s"}));
             w.boolean(false);
             w.endArray();
             w.key("quote\"key");
             w.null();
             w.key("\xff broken");
             w.string("caf\xe9 \x7f \u00fc");
             w.endObject();
         },
         json{{"a", json::array()},
              {"b", json::object()},
              {"c", {"x\ny", {{"k", {{"deeper", {1, 2.5, nullptr}}}}}, json::array({json::array(), "s"}), false}},
              {"quote\"key", nullptr},
              {"\xff broken", "caf\xe9 \x7f \u00fc"}}},
        {[](Writer& w) { w.string("plain"); }, json("plain")},
        {[](Writer& w) {
             w.beginArray();
             w.beginArray();
             w.boolean(true);
             w.endArray();
             w.endArray();
         },
         json::array({json::array({true})})},
        {[](Writer& w) { w.value(json{{"z", 1}}); }, json{{"z", 1}}},
    };
    for (bool pretty : {true, false}) {
        json whole{{"head", "h"}, {"items", json::array()}};
        for (const auto& [write, value] : elements) whole["items"].push_back(value);
        std::ostringstream out;
        BrindlewickJSON::encodeTo(
            out, json{{"head", "h"}}, "items", std::size(elements),
            [&](std::size_t i, Writer& writer) { elements[i].first(writer); }, pretty);
        EXPECT_EQ(out.str(), BrindlewickJSON::encode(whole, pretty)) << pretty;
    }
}
