#pragma once
// pixi's global manifest (pixi-global.toml): which tool environments exist and, per environment, its
// channels, declared packages with their specs, exposed commands and platform.
//
// This is a narrow, forgiving line reader written for that one file, not a TOML parser: it never fails and
// reports nothing. What it does not understand is skipped or read loosely; malformed input gives fewer or
// rougher values. Nested arrays and inline tables are read to a depth of 64 only, so that a hostile file
// cannot exhaust the stack; deeper values are cut off there.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlewick {

// A value as the reader sees it. Nested values are shared, so copies are cheap.
class TOMLValue {
  public:
    enum class Kind { string, array, table, other };
    using Pairs = std::vector<std::pair<std::string, TOMLValue>>;

    static TOMLValue string(std::string text) { return TOMLValue(Kind::string, std::move(text)); }
    static TOMLValue other(std::string text) { return TOMLValue(Kind::other, std::move(text)); }
    static TOMLValue array(std::vector<TOMLValue> items);
    static TOMLValue table(Pairs pairs);

    Kind kind() const { return kind_; }
    // The text of a string (quotes removed, escapes resolved) or of a bare scalar (trimmed, uninterpreted).
    const std::string& text() const { return text_; }
    const std::vector<TOMLValue>& items() const;
    const Pairs& pairs() const;

    // Reads one value from the start of `rest` (leading white space skipped) and leaves `rest` holding
    // what follows it. Nothing only when `rest` holds nothing but white space (or the depth limit cut the
    // value off).
    static std::optional<TOMLValue> parse(std::string_view& rest);
    // A dotted key split into its parts: quotes removed, parts trimmed, empty parts dropped.
    static std::vector<std::string> splitKey(std::string_view key);
    // Whether an array or inline table opened on the line goes on on the next line (never for a header).
    static bool isOpen(std::string_view line);
    // The line cut before its first "#" outside quotes.
    static std::string stripComment(std::string_view line);
    // The position of the first "=" outside quotes.
    static std::optional<size_t> assignmentIndex(std::string_view line);

    // The version spec of a dependency value: the text of a string or scalar, the "version" of an inline
    // table, "*" otherwise.
    std::string spec() const;
    // The channel of a channel entry: the text of a string or scalar, the "channel" of an inline table;
    // the last path segment of an address.
    std::optional<std::string> channelName() const;

  private:
    TOMLValue(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    static std::optional<TOMLValue> parse(std::string_view& rest, int depth);

    Kind kind_;
    std::string text_;
    std::shared_ptr<const std::vector<TOMLValue>> items_;
    std::shared_ptr<const Pairs> pairs_;
};

// One pixi global environment.
struct PixiEnvironment {
    std::string name;
    std::vector<std::string> channels;
    std::vector<std::pair<std::string, std::string>> dependencies; // name, spec
    std::vector<std::pair<std::string, std::string>> exposed;      // command name, binary
    std::optional<std::string> platform;

    friend bool operator==(const PixiEnvironment&, const PixiEnvironment&) = default;
};

// The environments of a manifest text in order of first mention.
std::vector<PixiEnvironment> parsePixiManifest(std::string_view text);

} // namespace brindlewick
