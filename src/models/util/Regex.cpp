// Compiles patterns with PCRE2, runs them over a subject and returns matches as byte ranges into
// it. Every search ends in run, which picks the plain or the JIT-compiled code; a match of the
// whole subject takes the same path with a second, anchored pattern. A match shares ownership of
// its subject and its compiled pattern, so it can outlive both the Regex and the caller's text.
// The macro has to come before pcre2.h, which takes the width of its unsuffixed names from it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "models/util/Regex.hpp"

#include <pcre2.h>
#include <atomic>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace brindlewick {

namespace {

// Never returns null: a pattern that does not compile throws instead. The caller owns the code and
// must free it.
pcre2_code* compile(std::string_view pattern, uint32_t flags) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     flags | PCRE2_UTF | PCRE2_UCP, &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        throw std::invalid_argument("invalid regular expression “" + std::string(pattern) + "” at " +
                                    std::to_string(errorOffset) + ": " + reinterpret_cast<const char*>(buffer));
    }
    return code;
}

// A compiled pattern, shared by the copies of its Regex and by the matches that name its groups. The code
// is never changed once compiled, so threads match with it at once. Machine code (JIT) is made only for a
// pattern matched again and again, in a copy of its own: making it costs far more than matching a short text
// once, which is all most patterns do in a run. The form anchored at both ends is compiled when first asked for.
class Compiled {
  public:
    // Members are initialised in declaration order, so pattern_ is filled before compile reads it.
    // If compile throws, there is no code to free yet.
    Compiled(std::string pattern, uint32_t flags)
        : pattern_(std::move(pattern)), flags_(flags), code_(compile(pattern_, flags)) {}
    ~Compiled() {
        pcre2_code_free(jitted_.load());
        pcre2_code_free(code_);
    }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    const pcre2_code* code() const { return code_; }

    // Calls 1 to 15 return the plain code; the 16th makes the JIT copy, and threads that arrive
    // meanwhile wait for it in call_once.
    const pcre2_code* forMatching() const {
        if (const pcre2_code* jitted = jitted_.load(std::memory_order_acquire)) return jitted;
        if (matches_.fetch_add(1, std::memory_order_relaxed) + 1 < jitAfter) return code_;
        std::call_once(jitOnce_, [this] {
            pcre2_code* copy = pcre2_code_copy(code_);
            // A normal return marks the flag as done, so a failed copy is not tried again and the
            // plain code serves from then on.
            if (!copy) return;
            // Without JIT support the copy is the same code: it is kept all the same.
            pcre2_jit_compile(copy, PCRE2_JIT_COMPLETE);
            // Published only after the JIT step; the release pairs with the acquire loads, so a
            // thread that sees the pointer sees finished code.
            jitted_.store(copy, std::memory_order_release);
        });
        const pcre2_code* jitted = jitted_.load(std::memory_order_acquire);
        return jitted ? jitted : code_;
    }

    // The group holds alternatives together: a|b becomes (?:a|b)\z, whereas a|b\z would tie only b
    // to the end. It does not capture, so group numbers stay the same. Unlike $, \z does not
    // accept a position before a final newline.
    const std::shared_ptr<const Compiled>& anchored() const {
        std::call_once(anchoredOnce_, [this] {
            anchored_ = std::make_shared<const Compiled>("(?:" + pattern_ + ")\\z", flags_ | PCRE2_ANCHORED);
        });
        return anchored_;
    }

  private:
    static constexpr unsigned jitAfter = 16;
    std::string pattern_;
    uint32_t flags_;
    pcre2_code* code_;
    mutable std::atomic<pcre2_code*> jitted_{nullptr};
    mutable std::atomic<unsigned> matches_{0};
    mutable std::once_flag jitOnce_;
    mutable std::once_flag anchoredOnce_;
    mutable std::shared_ptr<const Compiled> anchored_;
};

// The pointer is untyped because Compiled is local to this file. The cast holds as long as code_
// is filled only from a shared Compiled.
const Compiled& compiled(const std::shared_ptr<const void>& p) { return *static_cast<const Compiled*>(p.get()); }

} // namespace

Regex::Regex(std::string_view pattern, bool caseless, bool multiline) : pattern_(pattern) {
    uint32_t flags = 0;
    if (caseless) flags |= PCRE2_CASELESS;
    if (multiline) flags |= PCRE2_MULTILINE;
    code_ = std::make_shared<const Compiled>(std::string(pattern), flags);
}

std::optional<Regex::Match> Regex::run(const std::shared_ptr<const void>& pattern, size_t offset,
                                       Regex::Match&& prototype) {
    const pcre2_code* code = compiled(pattern).forMatching();
    // Points into the string that subject_ owns, so moving the prototype later does not disturb
    // it.
    std::string_view subject = *prototype.subject_;
    // Sized for all groups of the pattern, so pcre2_match does not run out of room and return
    // zero.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset, 0, data, nullptr);
    if (rc < 0) {
        pcre2_match_data_free(data);
        if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
        // Invalid UTF-8 in the subject and similar: no match rather than a crash.
        return std::nullopt;
    }
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Regex::Match match = std::move(prototype);
    match.groups_.clear();
    for (uint32_t i = 0; i <= count; ++i) {
        // A successful rc is one more than the highest group set. For (a)|(b)|(c) on "b" it is 3:
        // group 1 is unset in the ovector, group 3 lies beyond rc, and both are stored as npos.
        // The list thus has an entry for every group.
        if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
            match.groups_.emplace_back(ovector[2 * i], ovector[2 * i + 1]);
        else
            match.groups_.emplace_back(std::string::npos, std::string::npos);
    }
    pcre2_match_data_free(data);
    return match;
}

std::string Regex::Match::group(size_t index) const { return optionalGroup(index).value_or(""); }

// An index out of range and a group that took no part both give nullopt; a group that matched
// nothing gives an empty string.
std::optional<std::string> Regex::Match::optionalGroup(size_t index) const {
    if (index >= groups_.size() || groups_[index].first == std::string::npos) return std::nullopt;
    return subject_->substr(groups_[index].first, groups_[index].second - groups_[index].first);
}

std::optional<std::string> Regex::Match::named(const std::string& name) const {
    // An unknown name comes back as a negative error code and ends like an unset group.
    int number = pcre2_substring_number_from_name(compiled(code_).code(), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    if (number < 0) return std::nullopt;
    return optionalGroup(static_cast<size_t>(number));
}

std::optional<Regex::Match> Regex::matchFrom(std::shared_ptr<const std::string> subject, size_t offset) const {
    // An offset equal to the size is allowed, since an empty match can lie at the end. The whole
    // subject is passed on, so lookbehind and \b still see the text before the offset.
    if (offset > subject->size()) return std::nullopt;
    Match prototype;
    prototype.subject_ = std::move(subject);
    prototype.code_ = code_;
    return run(code_, offset, std::move(prototype));
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view subject, size_t offset) const {
    return matchFrom(std::make_shared<const std::string>(subject), offset);
}

std::optional<Regex::Match> Regex::fullMatchGroups(std::string_view subject) const {
    Match prototype;
    prototype.subject_ = std::make_shared<const std::string>(subject);
    std::shared_ptr<const void> anchored = compiled(code_).anchored();
    // Names are looked up in the pattern that ran, which also keeps it alive for as long as the
    // match.
    prototype.code_ = anchored;
    return run(anchored, 0, std::move(prototype));
}

bool Regex::fullMatch(std::string_view subject) const { return fullMatchGroups(subject).has_value(); }

std::vector<Regex::Match> Regex::allMatches(std::string_view subject) const {
    std::vector<Match> result;
    auto shared = std::make_shared<const std::string>(subject);
    size_t offset = 0;
    while (offset <= subject.size()) {
        auto match = matchFrom(shared, offset);
        if (!match) break;
        // Read before the match is moved into the result, which would leave its groups empty.
        size_t end = match->position() + match->length();
        result.push_back(std::move(*match));
        if (end == offset && result.back().length() == 0) {
            // Empty match: step over one whole UTF-8 character.
            ++end;
            while (end < subject.size() && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) ++end;
        }
        offset = end;
    }
    return result;
}

// Copies the text between matches unchanged and expands the replacement anew for each: (\w+)=(\w+)
// with "$2=$1" turns "a=b" into "b=a".
std::string Regex::replace(std::string_view subject, std::string_view replacement) const {
    std::string out;
    size_t last = 0;
    for (const auto& match : allMatches(subject)) {
        out.append(subject.substr(last, match.position() - last));
        for (size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
            // A dollar sign at the very end has nothing to introduce and is copied as it is.
            if (c != '$' || i + 1 >= replacement.size()) {
                out.push_back(c);
                continue;
            }
            char next = replacement[i + 1];
            if (next == '$') {
                out.push_back('$');
                ++i;
            } else if (std::isdigit(static_cast<unsigned char>(next))) {
                size_t j = i + 1;
                size_t number = 0;
                // Takes all digits that follow: "$10" is group 10, not group 1 and a zero. A group
                // that does not exist adds nothing.
                while (j < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[j])))
                    number = number * 10 + static_cast<size_t>(replacement[j++] - '0');
                out.append(match.group(number));
                // Stops on the last digit, because the loop's own step moves past it.
                i = j - 1;
            } else if (next == '{') {
                size_t close = replacement.find('}', i + 2);
                // Without a closing brace only the dollar sign is copied here, and the rest
                // follows as ordinary characters.
                if (close == std::string_view::npos) {
                    out.push_back(c);
                    continue;
                }
                // Braces take names only: "${1}" is looked up as a name, finds none and adds
                // nothing.
                out.append(match.named(std::string(replacement.substr(i + 2, close - i - 2))).value_or(""));
                i = close;
            } else {
                out.push_back(c);
            }
        }
        last = match.position() + match.length();
    }
    // With no match at all, last is still 0 and the subject comes back whole.
    out.append(subject.substr(last));
    return out;
}

} // namespace brindlewick
