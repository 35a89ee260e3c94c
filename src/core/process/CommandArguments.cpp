/*
 * Decides which outside text may become a word of a child's argument vector and builds that
 * vector. The small tests at the top feed the Operand and Term makers, which either wrap the text
 * unchanged or refuse it with a bilingual LocalizedError; only the path-inside makers rewrite what
 * they accept. The CommandArguments methods then copy checked operands and literal options into
 * owned strings without testing them again, so the checks have to happen when an Operand or Term
 * is made. Nothing here keeps state between calls.
 */
#include "core/process/CommandArguments.hpp"

#include <system_error>

#include "core/util/ShellQuote.hpp"
#include "core/util/WebAddress.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t longestOperand = 4096;

// Answers 0 past the end, so callers can look ahead for the rest of a multi-byte sequence or for a
// "-" without a bounds check. The cast keeps bytes from 0x80 up from comparing as negative where
// char is signed.
unsigned char byteAt(std::string_view text, std::size_t index) {
    return index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
}

// The one rule for text we pass on (text::isPlainText: valid UTF-8, no C0, DEL, C1 or invisible mark), not too
// long. May begin with "-".
bool keepsCommonRulesButDash(std::string_view text) {
    return !text.empty() && text.size() <= longestOperand && text::isPlainText(text);
}

// The shared rules must come first: they refuse empty text, for which front() would be undefined.
bool keepsCommonRules(std::string_view text) { return keepsCommonRulesButDash(text) && text.front() != '-'; }

// Expects valid UTF-8, which both callers establish first through keepsCommonRules. The lead bytes
// 0xC2, 0xE2 and 0xE3 can then never be the middle of another character, so testing at every byte
// index gives no false match.
bool holdsWhiteSpace(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = byteAt(text, i);
        if (c == ' ' || c == '\t') return true;
        // U+00A0, U+2000…U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
        if (c == 0xC2 && byteAt(text, i + 1) == 0xA0) return true;
        if (c == 0xE2 && byteAt(text, i + 1) == 0x80) {
            unsigned char third = byteAt(text, i + 2);
            // U+2003 is E2 80 83 and falls in the range; U+200B is E2 80 8B and lies just past it.
            if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF) return true;
        }
        if (c == 0xE2 && byteAt(text, i + 1) == 0x81 && byteAt(text, i + 2) == 0x9F) return true;
        if (c == 0xE3 && byteAt(text, i + 1) == 0x80 && byteAt(text, i + 2) == 0x80) return true;
    }
    return false;
}

// The ASCII ranges are spelled out, so the answer does not depend on the locale and no byte of a
// non-ASCII letter passes.
bool isNamePiece(char c, std::string_view extra) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
}

// A refused text as it is, its control characters and invisible marks escaped (a cleaned text may be another
// valid one), cut at 200 bytes.
std::string escapedAndShortened(std::string_view text) {
    // The cut comes before the escaping, so the 200 bytes count the raw text and the shown text
    // may be longer.
    std::string visible = text::withInvisiblesEscaped(text.substr(0, 200));
    if (text.size() > 200) visible += "…";
    return visible;
}

// The two language texts are the sentence endings that follow the quoted text. As this never
// returns, a maker that calls it reaches its Operand constructor only with text that passed.
[[noreturn]] void refuse(std::string_view text, const char* english, const char* german) {
    std::string visible = escapedAndShortened(text);
    throw LocalizedError("“" + visible + "” " + english, "„" + visible + "“ " + german);
}

// The pieces of a text between slashes, each handed to `visit` until it answers true; true when one did.
template <class Visit> bool anyPiece(std::string_view text, Visit visit) {
    std::size_t start = 0;
    // With "<=", empty text still yields one empty piece and a trailing slash yields a last empty
    // one. For "a/b" the pieces start at 0 and 2; start then becomes 4, past the size of 3, and
    // the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (visit(text.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool isPathLikeText(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '/' || text.front() == '~' || text.front() == '\\') return true;
    // An address is not a name (a packfile's name in place of the package's own: "git+https://…").
    if (text.find("://") != std::string_view::npos) return true;
    // Whole pieces are compared, so "a/../b" is a path while "a..b" and "..x" are not.
    return anyPiece(text, [](std::string_view piece) { return piece == "." || piece == ".."; });
}

// The shared rules only look at the first character of the whole text; the piece test extends the
// ban on "-" to what follows each slash. White space is not tested here, unlike in versions and
// addresses.
bool isPlainName(std::string_view text) {
    return keepsCommonRules(text) && !isPathLikeText(text) &&
           !anyPiece(text, [](std::string_view piece) { return piece.starts_with('-'); });
}

// Versions hold no slash (nothing in them is a path) and do not begin with "."; "~1.2" and "^1.2" are
// ranges some managers take.
bool isVersionText(std::string_view text) {
    return text.size() <= 128 && keepsCommonRules(text) && !holdsWhiteSpace(text) && text.front() != '.' &&
           text.find_first_of("/\\") == std::string_view::npos;
}

bool isTap(std::string_view text) {
    std::size_t slash = text.find('/');
    // Exactly one slash is required: "user" and "a/b/c" both fail.
    if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos) return false;
    for (std::string_view piece : {text.substr(0, slash), text.substr(slash + 1)}) {
        // The empty test guards front() and refuses "user/" and "/repo". Requiring a letter or
        // digit first also rules out ".", ".." and a leading "-".
        if (piece.empty() || piece.size() > 128 || !isNamePiece(piece.front(), "")) return false;
        for (char c : piece)
            if (!isNamePiece(c, "_-.")) return false;
    }
    return true;
}

// No slash is among the permitted characters, so an accepted name is always a single path
// component. The narrow character list makes the plain-text test unnecessary.
bool isEnvironmentName(std::string_view text) {
    if (text.empty() || text.size() > 255 || text == "." || text == ".." || !isNamePiece(text.front(), "_"))
        return false;
    for (char c : text)
        if (!isNamePiece(c, "_-.+")) return false;
    return true;
}

// A host (or user) that begins with "-" reaches ssh, which git runs with the host as an argument, as an
// option ("ssh://-oProxyCommand=…"): the address is refused whatever its scheme. The host is the one the
// address reader (libcurl's parser, as every request reads it) finds; an address it cannot read is refused.
bool hasSafeHost(std::string_view text, std::size_t authority) {
    if (byteAt(text, authority) == '-') return false;
    try {
        auto host = WebAddress::host(std::string(text));
        return host && !host->starts_with('-');
    } catch (const std::exception&) {
        // A parser exception becomes a plain refusal, so tryAddress can answer nothing instead of
        // throwing.
        return false;
    }
}

bool isAddress(std::string_view text) {
    if (!keepsCommonRules(text) || holdsWhiteSpace(text)) return false;
    for (std::string_view scheme :
         {"https://", "http://", "git+https://", "git+http://", "git+ssh://", "ssh://", "git://"})
        if (text.starts_with(scheme) && text.size() > scheme.size()) return hasSafeHost(text, scheme.size());
    // ssh's short form: user@host:path.
    std::size_t at = text.find('@');
    std::size_t colon = text.find(':');
    // In "git@host:team/repo" the "@" is at 3, the colon at 8 and the slash at 13, so user and
    // host are both non-empty. A slash before the colon, as in "a@b/c:d", refuses the text; with
    // no slash, npos is larger than any colon index and passes. The user's first character was
    // already checked by keepsCommonRules.
    return at != std::string_view::npos && colon != std::string_view::npos && at > 0 && colon > at + 1 &&
           text.find('/') > colon && byteAt(text, at + 1) != '-';
}

// The error_code overload reports a failed lookup without throwing; the path is then normalised
// from its text alone.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    if (error) return path.lexically_normal();
    return result.lexically_normal();
}

// Compares piece by piece, so "/opt/brew2" is not within "/opt/brew" although the string begins
// with it. Both paths must already be resolved, since a ".." would be compared as an ordinary
// piece.
bool liesWithin(const fs::path& path, const fs::path& root) {
    auto pathPart = path.begin();
    for (const auto& rootPart : root) {
        if (rootPart.empty()) continue; // the empty last piece of a root written with a trailing "/"
        if (pathPart == path.end() || *pathPart != rootPart) return false;
        ++pathPart;
    }
    return true;
}

} // namespace

Operand Operand::name(std::string_view text) {
    if (!isPlainName(text)) refuse(text, "is not a valid package name", "ist kein gültiger Paketname");
    return Operand(std::string(text));
}

std::optional<Operand> Operand::tryName(std::string_view text) {
    if (!isPlainName(text)) return std::nullopt;
    return Operand(std::string(text));
}

Operand Operand::version(std::string_view text) {
    if (!isVersionText(text)) refuse(text, "is not a valid version", "ist keine gültige Version");
    return Operand(std::string(text));
}

std::optional<Operand> Operand::tryVersion(std::string_view text) {
    if (!isVersionText(text)) return std::nullopt;
    return Operand(std::string(text));
}

Operand Operand::tap(std::string_view text) {
    if (!isTap(text)) refuse(text, "is not a valid tap", "ist kein gültiger Tap");
    return Operand(std::string(text));
}

Operand Operand::environmentName(std::string_view text) {
    if (!isEnvironmentName(text)) refuse(text, "is not a valid environment name", "ist kein gültiger Umgebungsname");
    return Operand(std::string(text));
}

Operand Operand::address(std::string_view text) {
    if (!isAddress(text)) refuse(text, "is not a valid address", "ist keine gültige Adresse");
    return Operand(std::string(text));
}

std::optional<Operand> Operand::tryAddress(std::string_view text) {
    if (!isAddress(text)) return std::nullopt;
    return Operand(std::string(text));
}

// Takes the path as written: ".." and symbolic links are not resolved, unlike in pathInside.
Operand Operand::path(const fs::path& path) {
    const std::string& text = path.native();
    if (!path.is_absolute() || !keepsCommonRules(text)) refuse(text, "is not a valid path", "ist kein gültiger Pfad");
    return Operand(text);
}

std::optional<Operand> Operand::tryPathInside(const fs::path& path, const fs::path& root) {
    // A leading "-" is acceptable in the input because only the resolved path becomes the operand:
    // "-x" under "/r" turns into "/r/-x".
    if (!root.is_absolute() || !keepsCommonRulesButDash(path.native())) return std::nullopt;
    // The root is resolved too; otherwise a root reached through a symbolic link would never match
    // the resolved path below it.
    fs::path base = resolved(root);
    fs::path full = resolved(path.is_absolute() ? path : root / path);
    // The rules are applied again because resolving links can bring in text that the first check
    // never saw.
    if (!liesWithin(full, base) || !keepsCommonRules(full.native())) return std::nullopt;
    return Operand(full.native());
}

Operand Operand::pathInside(const fs::path& path, const fs::path& root) {
    if (auto operand = tryPathInside(path, root)) return *operand;
    std::string visible = escapedAndShortened(path.native());
    std::string rootText = escapedAndShortened(root.native());
    throw LocalizedError("“" + visible + "” lies outside " + rootText,
                         "„" + visible + "“ liegt außerhalb von " + rootText);
}

bool Operand::isPathLike(std::string_view text) { return isPathLikeText(text); }

// Looser than name: path-like text passes here. Only the bytes after slashes need the loop, as
// keepsCommonRules covers the first; after a trailing slash byteAt gives 0, which passes.
bool Operand::isAcceptableIdentifier(std::string_view text) {
    if (!keepsCommonRules(text)) return false;
    for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1))
        if (byteAt(text, slash + 1) == '-') return false;
    return true;
}

bool Operand::isStorableIdentifier(std::string_view text) {
    return isAcceptableIdentifier(text) &&
           !anyPiece(text, [](std::string_view piece) { return piece == "." || piece == ".."; });
}

Operand Operand::number(unsigned long long value) { return Operand(std::to_string(value)); }

Operand Operand::flagValue(std::string_view text) {
    if (!keepsCommonRulesButDash(text)) refuse(text, "is not a valid value", "ist kein gültiger Wert");
    return Operand(std::string(text));
}

// The text is split at line feeds before the plain-text test, which would refuse them as control
// characters. The length limit applies to the whole message.
Operand Operand::message(std::string_view text) {
    bool valid = !text.empty() && text.size() <= longestOperand && text.front() != '-';
    std::size_t start = 0;
    while (valid) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && !keepsCommonRulesButDash(line)) valid = false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // `valid` is false for empty text, so back() is never reached on it. The loop accepts empty
    // lines and would let "a\n" through, hence the separate test for a final line feed.
    if (!valid || text.back() == '\n') refuse(text, "is not a valid message", "ist keine gültige Mitteilung");
    return Operand(std::string(text));
}

Operand Operand::joined(const Operand& first, Option separator, const Operand& second) {
    std::string text = first.text_;
    text += separator.text();
    text += second.text_;
    return Operand(std::move(text));
}

// Refusing empty text here is what lets addQuery call front() on a term.
Term Term::checked(std::string_view text) {
    if (!keepsCommonRulesButDash(text)) refuse(text, "is not a valid search term", "ist kein gültiger Suchbegriff");
    return Term(std::string(text));
}

ShellLine& ShellLine::add(Option text) {
    text_ += text.text();
    return *this;
}

// Nothing is quoted or checked here: each string becomes shell text unchanged, so its values must
// already be quoted.
std::vector<ShellLine> ShellLine::fromCatalogue(const std::vector<std::string>& lines) {
    std::vector<ShellLine> result;
    for (const auto& line : lines) result.push_back(ShellLine(line));
    return result;
}

ShellLine ShellLine::withoutSudo(const ShellLine& line) {
    ShellLine rest = line;
    // Removes one prefix of exactly five bytes: "sudo apt update" becomes "apt update", and a
    // later sudo in the same line stays.
    if (rest.text_.starts_with("sudo ")) rest.text_.erase(0, 5);
    return rest;
}

// The whole line is a single word after "-c"; the shell does the splitting.
CommandArguments CommandArguments::shell(const ShellLine& line) {
    CommandArguments arguments{"-c"};
    arguments.words_.push_back(line.text());
    return arguments;
}

CommandArguments::CommandArguments(std::initializer_list<Word> words) {
    words_.reserve(words.size());
    // A Word only views the text of its Option or Operand, which may be a temporary of the calling
    // expression, so the bytes are copied into owned strings here.
    for (const Word& word : words) words_.emplace_back(word.text_);
}

CommandArguments& CommandArguments::add(Word word) {
    words_.emplace_back(word.text_);
    return *this;
}

CommandArguments& CommandArguments::add(std::initializer_list<Word> words) {
    for (const Word& word : words) words_.emplace_back(word.text_);
    return *this;
}

// Pushing one joined string means a flagValue that begins with "-" never stands as its own word.
CommandArguments& CommandArguments::add(Option option, const Operand& operand) {
    std::string word(option.text());
    word += operand.text();
    words_.push_back(std::move(word));
    return *this;
}

CommandArguments& CommandArguments::add(const std::vector<Operand>& operands) {
    for (const Operand& operand : operands) words_.push_back(operand.text());
    return *this;
}

CommandArguments& CommandArguments::append(const CommandArguments& more) {
    words_.insert(words_.end(), more.words_.begin(), more.words_.end());
    return *this;
}

// Call this after all options are added, since a word behind "--" is read as an operand. Adding
// "-x" to {"search"} gives search, --, -x; a further "y" is appended without a second "--", which
// would itself count as an operand.
CommandArguments& CommandArguments::addAfterEndOfOptions(const Term& term) {
    bool endMarked = false;
    for (const auto& word : words_)
        if (word == "--") endMarked = true;
    if (!endMarked) words_.emplace_back("--");
    words_.push_back(term.text());
    return *this;
}

CommandArguments& CommandArguments::addQuery(const Term& term) {
    if (term.text().front() == '-') return addAfterEndOfOptions(term);
    words_.push_back(term.text());
    return *this;
}

} // namespace brindlewick
