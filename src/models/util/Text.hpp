#pragma once
// Unicode-aware text helpers (ICU). All texts are UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::text {

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Removes Unicode white space (spaces, tabs, line breaks, no-break spaces …) at both ends.
std::string trimmed(std::string_view text);
// Removes tabs and Unicode space separators (blank, no-break space …) at both ends; line breaks stay.
std::string trimmedBlanks(std::string_view text);
// Removes the given single-byte characters at both ends (" \t": ASCII spaces and tabs alone, where a no-break
// space is part of the value).
std::string trimmedOf(std::string_view text, std::string_view characters);
// Splits at every Unicode line break: LF, CR, CRLF, VT, FF, NEL, LS and PS. A trailing break does not add an
// empty last line; an empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text);
// Splits at a separator; empty pieces are kept unless dropEmpty.
std::vector<std::string> split(std::string_view text, std::string_view separator, bool dropEmpty = false);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
// True when the text is empty or holds only ASCII spaces, tabs and line breaks: a program printed nothing.
bool isAsciiBlank(std::string_view text);
// Valid UTF-8 stays as it is; every ill-formed sequence becomes U+FFFD.
std::string validUTF8(std::string_view bytes);
bool isValidUTF8(std::string_view bytes);
// Text from outside (a manager's output, a registry's answer, a file's contents, a name on disk) made safe to
// print on a terminal for a person: terminal control characters (C0 other than tab, DEL, C1, and whole ESC
// sequences), the bidirectional marks and controls (U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069) and
// the line and paragraph separators (U+2028, U+2029) are removed, so that nothing of it can move the cursor,
// change colours, reorder what is shown or start a line of its own; tabs, emoji, joined words and every script
// stay as they are, and ill-formed UTF-8 becomes U+FFFD. The one rule for showing outside text. A refused name
// is never shown so (a name cleaned of an escape sequence or holding a zero width space looks like another):
// it is shown by withInvisiblesEscaped.
std::string forTerminal(std::string_view text);
// Whether valid UTF-8 text holds an invisible mark: a code point that shows as nothing or as a break where
// visible text needs none. Marks are the format characters (Unicode category Cf: the bidirectional marks,
// embeddings, overrides and isolates, U+FEFF, U+2060…U+2064, U+180E, U+FFF9…U+FFFB, the soft hyphen …), the
// line and paragraph separators (Zl, Zp) and the default-ignorable code points (U+3164, tag characters …),
// each judged where it stands, as Unicode gives some of them a visible job: a zero width joiner or
// non-joiner inside a word, after a virama or (the joiner) inside an emoji ZWJ sequence, a variation
// selector after its base, tag characters inside an emoji tag sequence and the combining grapheme joiner
// before a combining mark are parts of visible text, and so are the prepended concatenation marks, which
// are drawn. Two names that differ only in marks look the same wherever they are shown. Ill-formed text
// answers false: it is refused on its own.
bool holdsInvisibleMarks(std::string_view text);
// The one rule for text we store or pass on: valid UTF-8 without control characters (C0 including tab and
// line breaks, DEL, C1) and without invisible marks (holdsInvisibleMarks).
bool isPlainText(std::string_view text);
// As forTerminal, with every invisible mark (holdsInvisibleMarks) removed as well: for a message that
// names something we were given, so that what is shown is what can be told apart.
std::string withoutInvisibleCharacters(std::string_view text);
// Every control character (C0 including tab and line breaks, DEL, C1) and every invisible mark (holdsInvisibleMarks)
// written as "\u{XXXX}", its code point in upper-case hex; ill-formed UTF-8 becomes U+FFFD first. For a name
// that was refused: shown whole and harmless, so that a person can tell which one it was where the two forms
// above would show a shortened name that may be another's.
std::string withInvisiblesEscaped(std::string_view text);
// The text as one URL path segment or query value: every byte except ASCII letters, digits and "-", ".",
// "_", "~" written as "%XX" (upper-case hex), so "/", "?", "&", "#", "+", blanks and UTF-8 are all escaped.
std::string percentEncoded(std::string_view text);
// Compares case-insensitively, digit runs by numeric value, without locale (for versions and names).
int compareNatural(std::string_view a, std::string_view b);
// Case-insensitive comparison by ICU's case folding.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// '0' to '9' only: numbers read from outside text take ASCII digits, never another script's (which a
// locale-aware test or a Unicode-aware \d would also accept).
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// "v0.38.1" is the version 0.38.1: tags, feeds, bundles and Go modules write it either way. Only a "v" or "V"
// followed by a digit is dropped, so a version such as "vNext" stays as it is.
std::string_view withoutLeadingV(std::string_view version);

} // namespace brindlewick::text
