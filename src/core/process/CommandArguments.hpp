#pragma once
// The argument vector of every child process the tool starts.
//
// A word of an argument vector is one of three things:
// - an Option: a string literal written in our own code ("install", "--json", "{{json .}}"), checked when
//   the tool is compiled: a text known only at run time cannot become an Option;
// - an Operand: text from outside (the command line, a packfile, a journal, a catalogue, a manager's own
//   output, a registry) that passed one of the checking functions below, each for one form of operand;
// - an Option and an Operand joined into one word ("--depends-on=<name>", "<name>@<version>").
// There is no other way into a CommandArguments, so a name that would be read as an option, a path outside
// its manager's folder or a control character for the terminal cannot reach a child by any road.
//
// Every Operand is at most 4096 bytes of plain text (text::isPlainText: valid UTF-8 without control characters
// and without invisible marks, each judged where it stands, so that emoji sequences and words that need a
// joiner pass), and never begins with "-". The one exception
// is a Term (a search text as the user typed it), which may begin with "-" and is therefore only ever put
// after "--" (addAfterEndOfOptions).
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick {

// A word written in our own code. Only a string literal (or another constant expression) makes one.
class Option {
  public:
    consteval Option(const char* literal) : text_(literal) {
        if (literal == nullptr || literal[0] == '\0') throw "an option is never empty";
        for (const char* c = literal; *c != '\0'; ++c)
            if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) throw "an option holds no control character";
    }
    constexpr std::string_view text() const { return text_; }

  private:
    const char* text_;
};

// Text from outside, checked for the form it stands in. Every maker throws LocalizedError naming the text
// (control characters and invisible marks shown escaped) when it does not pass; the try… forms answer nothing instead.
class Operand {
  public:
    // A package name or identifier as its manager writes it ("jq", "@scope/pkg", "user/tap/formula",
    // "golang.org/x/tools/cmd/stringer"): none of the common rules broken, and not a path: it does not
    // begin with "/", "~" or "\", holds no "://" (an address is no name), and no piece between slashes is "."
    // or "..", and no such piece begins with "-" ("x/y/--debug" is no tap's formula).
    // Error: "“<text>” is not a valid package name".
    static Operand name(std::string_view text);
    static std::optional<Operand> tryName(std::string_view text);

    // A version (from the user, a packfile, a registry, the store of replaced versions): the common rules,
    // at most 128 bytes, no white space (ASCII or Unicode), no slash, not beginning with ".". Error: "“<text>” is not a
    // valid version".
    static Operand version(std::string_view text);
    static std::optional<Operand> tryVersion(std::string_view text);

    // A Homebrew tap "<user>/<repository>": two pieces of letters, digits, "_", "-" and ".", the first
    // character of each a letter or digit. Error: "“<text>” is not a valid tap".
    static Operand tap(std::string_view text);

    // The name of an environment (conda, pixi …): letters, digits, "_", "-", "." and "+", beginning with a
    // letter, digit or "_", not "." or "..". Error: "“<text>” is not a valid environment name".
    static Operand environmentName(std::string_view text);

    // A web or Git address: the common rules, no white space, the scheme one of https, http, git+https,
    // git+http, git+ssh, ssh or git (ssh's "user@host:path" form counts too), a host that the address reader
    // (WebAddress) finds, and neither host nor user beginning with "-". Error:
    // "“<text>” is not a valid address".
    static Operand address(std::string_view text);
    static std::optional<Operand> tryAddress(std::string_view text);

    // A path of our own (a located program, a temporary file, a folder of the context): absolute, the
    // common rules. Error: "“<path>” is not a valid path".
    static Operand path(const std::filesystem::path& path);

    // A path named by something we did not write (a receipt, a manifest, a manager's output) that the
    // command may act on only inside `root`: made absolute against `root`, with every "." and ".." and
    // every symbolic link of the part that exists resolved, it must be `root` itself or lie below it.
    // The operand is the resolved path. Error: "“<path>” lies outside <root>".
    static Operand pathInside(const std::filesystem::path& path, const std::filesystem::path& root);
    static std::optional<Operand> tryPathInside(const std::filesystem::path& path, const std::filesystem::path& root);

    // Whether a manager's identifier of a package (possibly composite: "env/name", "user/tap/formula") keeps
    // the common rules and none of its pieces between slashes begins with "-". The scan lists no package
    // that fails: nothing could act on it.
    static bool isAcceptableIdentifier(std::string_view text);
    // The one rule for an identifier before it is stored (pins, notes, profiles, automatic updates, replaced
    // versions), from the command line, a packfile or a Brewfile alike: acceptable (above), and no piece
    // between slashes is "." or "..", so a stored ID can always be typed again to act on it or remove it.
    static bool isStorableIdentifier(std::string_view text);
    // Whether a text reads as a path rather than a name: it begins with "/", "~" or "\", holds an address
    // ("://"), or a piece between slashes is "." or "..". "AC/DC" is a name; "../x" is not. A package name
    // (see name) is never one.
    static bool isPathLike(std::string_view text);

    // A whole number that is not negative.
    static Operand number(unsigned long long value);

    // The value of a flag of a manager's own, joined to the flag's "=" in one word (add(Option, Operand):
    // "--allow-read=" + ".", "--deny-net=" + "evil.com"): the common rules except that it may begin with "-",
    // as it never stands as a word of its own. Error: "“<text>” is not a valid value".
    static Operand flagValue(std::string_view text);

    // A message for a person (a notification's title or body): one or more lines separated by line feeds,
    // each line keeping the common rules except that only the first line may not begin with "-"; an empty
    // line between two lines is allowed. Error: "“<text>” is not a valid message".
    static Operand message(std::string_view text);

    // A name and a second operand joined by a separator of our own: "<name>@<version>", "<name>==<version>",
    // "<environment>::<name>". The first part decides the first character, so the word is never an option.
    static Operand joined(const Operand& first, Option separator, const Operand& second);

    const std::string& text() const { return text_; }
    friend bool operator==(const Operand&, const Operand&) = default;

  private:
    explicit Operand(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// A search text as the user typed it: the common rules except that it may begin with "-". Only
// CommandArguments::addAfterEndOfOptions takes it. Error: "“<text>” is not a valid search term".
class Term {
  public:
    static Term checked(std::string_view text);
    const std::string& text() const { return text_; }

  private:
    explicit Term(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// A line for /bin/sh, for the fix steps whose work is a shell line: text of our own, with every value from
// outside a checked operand in single quotes.
class ShellLine {
  public:
    ShellLine(Option text) : text_(text.text()) {}
    ShellLine& add(Option text);
    // The lines of a fix catalogue (health checks, conflicts), which compose each line of their own text with
    // every value from outside shell-quoted (or left out) where the line is made, and keep it as text in
    // their reports; `doctor fix` and `conflicts fix` run the line of a report computed afresh.
    static std::vector<ShellLine> fromCatalogue(const std::vector<std::string>& lines);
    // The line without a leading "sudo " (the privileged runner puts the rights in front itself).
    static ShellLine withoutSudo(const ShellLine& line);
    const std::string& text() const { return text_; }
    friend bool operator==(const ShellLine&, const ShellLine&) = default;

  private:
    explicit ShellLine(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// The argument vector of one child, never containing the program itself and never shell-quoted.
class CommandArguments {
  public:
    // One word: an option of our own or a checked operand.
    class Word {
      public:
        consteval Word(const char* literal) : text_(Option(literal).text()) {}
        Word(Option option) : text_(option.text()) {}
        Word(const Operand& operand) : text_(operand.text()) {}

      private:
        std::string_view text_;
        friend class CommandArguments;
    };

    CommandArguments() = default;
    CommandArguments(std::initializer_list<Word> words);

    CommandArguments& add(Word word);
    CommandArguments& add(std::initializer_list<Word> words);
    // One word: the option immediately followed by the operand ("--depends-on=" + name, "-n" + name).
    CommandArguments& add(Option option, const Operand& operand);
    CommandArguments& add(const std::vector<Operand>& operands);
    CommandArguments& append(const CommandArguments& more);
    // "--" (unless one already stands in the list) and then the term.
    CommandArguments& addAfterEndOfOptions(const Term& term);
    // The term as an operand: after "--" (addAfterEndOfOptions) when it begins with "-", else as it is.
    // Only for managers that read every word after "--" as an operand.
    CommandArguments& addQuery(const Term& term);
    // "-c" and the line: the arguments of /bin/sh running it.
    static CommandArguments shell(const ShellLine& line);

    const std::vector<std::string>& words() const { return words_; }
    bool empty() const { return words_.empty(); }
    std::size_t size() const { return words_.size(); }
    const std::string& operator[](std::size_t index) const { return words_[index]; }
    const std::string& front() const { return words_.front(); }
    const std::string& back() const { return words_.back(); }
    std::vector<std::string>::const_iterator begin() const { return words_.begin(); }
    std::vector<std::string>::const_iterator end() const { return words_.end(); }

    friend bool operator==(const CommandArguments&, const CommandArguments&) = default;
    friend bool operator==(const CommandArguments& arguments, const std::vector<std::string>& words) {
        return arguments.words_ == words;
    }

  private:
    std::vector<std::string> words_;
    // The test support builds expected vectors and canned commands with it; the product never defines it.
    friend struct CommandArgumentsForTests;
};

} // namespace brindlewick
