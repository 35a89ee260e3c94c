#pragma once
// Regular expressions through PCRE2 with UTF and Unicode properties on; a pattern matched often is JIT-compiled
// when available.
// Named groups (?<name>…) work as written. A pattern that does not compile throws std::invalid_argument:
// patterns are the program's own, so that is a programming error, not a user error.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

class Regex {
  public:
    class Match {
      public:
        // The whole match (group 0) or a numbered group; empty when the group did not take part.
        std::string group(size_t index = 0) const;
        std::optional<std::string> optionalGroup(size_t index) const;
        std::optional<std::string> named(const std::string& name) const;
        size_t position() const { return groups_.empty() ? 0 : groups_[0].first; }
        size_t length() const { return groups_.empty() ? 0 : groups_[0].second - groups_[0].first; }

      private:
        friend class Regex;
        // Shared by every match of one subject, so that allMatches copies the subject once.
        std::shared_ptr<const std::string> subject_;
        std::vector<std::pair<size_t, size_t>> groups_; // begin, end; npos when unset
        std::shared_ptr<const void> code_;
    };

    explicit Regex(std::string_view pattern) : Regex(pattern, false, false) {}
    Regex(std::string_view pattern, bool caseless, bool multiline = false);

    // First match anywhere in the subject, starting at offset.
    std::optional<Match> firstMatch(std::string_view subject, size_t offset = 0) const;
    // True when the whole subject matches.
    bool fullMatch(std::string_view subject) const;
    std::optional<Match> fullMatchGroups(std::string_view subject) const;
    bool matches(std::string_view subject) const { return firstMatch(subject).has_value(); }
    std::vector<Match> allMatches(std::string_view subject) const;
    // Replaces every match; "$1", "${name}" and "$$" in the replacement are expanded.
    std::string replace(std::string_view subject, std::string_view replacement) const;

    const std::string& pattern() const { return pattern_; }

  private:
    static std::optional<Match> run(const std::shared_ptr<const void>& code, size_t offset, Match&& prototype);
    std::optional<Match> matchFrom(std::shared_ptr<const std::string> subject, size_t offset) const;
    std::string pattern_;
    std::shared_ptr<const void> code_;
};

} // namespace brindlewick
