#define PCRE2_CODE_UNIT_WIDTH 8
#include "models/util/Regex.hpp"

#include <pcre2.h>
#include <cctype>
#include <stdexcept>

namespace brindlewick {

namespace {

std::shared_ptr<const void> compile(std::string_view pattern, uint32_t flags) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     flags | PCRE2_UTF | PCRE2_UCP, &errorCode, &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        throw std::invalid_argument("invalid regular expression “" + std::string(pattern) + "” at " +
                                    std::to_string(errorOffset) + ": " +
                                    reinterpret_cast<const char*>(buffer));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // falls back to the interpreter when JIT is missing
    return std::shared_ptr<const void>(code, [](const void* p) {
        pcre2_code_free(static_cast<pcre2_code*>(const_cast<void*>(p)));
    });
}

const pcre2_code* asCode(const std::shared_ptr<const void>& p) { return static_cast<const pcre2_code*>(p.get()); }

} // namespace

Regex::Regex(std::string_view pattern, bool caseless, bool multiline) : pattern_(pattern) {
    uint32_t flags = 0;
    if (caseless) flags |= PCRE2_CASELESS;
    if (multiline) flags |= PCRE2_MULTILINE;
    code_ = compile(pattern, flags);
    anchored_ = compile("(?:" + std::string(pattern) + ")\\z", flags | PCRE2_ANCHORED);
}

std::optional<Regex::Match> Regex::run(const std::shared_ptr<const void>& code, size_t offset,
                                       Regex::Match&& prototype) {
    const pcre2_code* compiled = asCode(code);
    std::string_view subject = *prototype.subject_;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled, nullptr);
    int rc = pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset, 0, data,
                         nullptr);
    if (rc < 0) {
        pcre2_match_data_free(data);
        if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
        // Invalid UTF-8 in the subject and similar: no match rather than a crash.
        return std::nullopt;
    }
    uint32_t count = 0;
    pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &count);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Regex::Match match = std::move(prototype);
    match.groups_.clear();
    for (uint32_t i = 0; i <= count; ++i) {
        if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
            match.groups_.emplace_back(ovector[2 * i], ovector[2 * i + 1]);
        else
            match.groups_.emplace_back(std::string::npos, std::string::npos);
    }
    pcre2_match_data_free(data);
    return match;
}

std::string Regex::Match::group(size_t index) const { return optionalGroup(index).value_or(""); }

std::optional<std::string> Regex::Match::optionalGroup(size_t index) const {
    if (index >= groups_.size() || groups_[index].first == std::string::npos) return std::nullopt;
    return subject_->substr(groups_[index].first, groups_[index].second - groups_[index].first);
}

std::optional<std::string> Regex::Match::named(const std::string& name) const {
    int number = pcre2_substring_number_from_name(asCode(code_), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    if (number < 0) return std::nullopt;
    return optionalGroup(static_cast<size_t>(number));
}

std::optional<Regex::Match> Regex::matchFrom(std::shared_ptr<const std::string> subject, size_t offset) const {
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
    prototype.code_ = anchored_;
    return run(anchored_, 0, std::move(prototype));
}

bool Regex::fullMatch(std::string_view subject) const { return fullMatchGroups(subject).has_value(); }

std::vector<Regex::Match> Regex::allMatches(std::string_view subject) const {
    std::vector<Match> result;
    auto shared = std::make_shared<const std::string>(subject);
    size_t offset = 0;
    while (offset <= subject.size()) {
        auto match = matchFrom(shared, offset);
        if (!match) break;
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

std::string Regex::replace(std::string_view subject, std::string_view replacement) const {
    std::string out;
    size_t last = 0;
    for (const auto& match : allMatches(subject)) {
        out.append(subject.substr(last, match.position() - last));
        for (size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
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
                while (j < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[j])))
                    number = number * 10 + static_cast<size_t>(replacement[j++] - '0');
                out.append(match.group(number));
                i = j - 1;
            } else if (next == '{') {
                size_t close = replacement.find('}', i + 2);
                if (close == std::string_view::npos) {
                    out.push_back(c);
                    continue;
                }
                out.append(match.named(std::string(replacement.substr(i + 2, close - i - 2))).value_or(""));
                i = close;
            } else {
                out.push_back(c);
            }
        }
        last = match.position() + match.length();
    }
    out.append(subject.substr(last));
    return out;
}

} // namespace brindlewick
