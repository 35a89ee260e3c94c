#pragma once
// Reading shell lines the way a POSIX shell quotes them: single and double quotes, backslash escapes, blanks
// and tabs between words. Nothing is expanded. `split` knows no operator ($@, ";" and "|" are ordinary
// characters): it reads the exec line of Deno's wrapper scripts and the install specs recorded from them.
// `Commands` also cuts a line into its simple commands: it finds the programs a history line ran and the
// recursive removals in a fix step.
//
// Both walk the line by user-perceived characters: a quote, blank or operator followed by a combining mark is
// an ordinary character. `Quoting` follows only the quotes, byte by byte and across lines: it finds where the
// code of a start-up file's lines is (comments, continued lines, strings over several lines).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::ShellWords {

// The words of the line. Inside double quotes a backslash escapes any following character; inside single
// quotes it is an ordinary character. An empty pair of quotes is an empty word; a quote still open at the end
// keeps what it collected; a trailing lone backslash is dropped. Invalid UTF-8 becomes U+FFFD. Never fails.
std::vector<std::string> split(std::string_view line);

// The simple commands of a line, in order, each as its words (with `split`'s quote rules; a backslash before
// a line break continues the line). A command ends at a control operator outside quotes: ";", "&", "&&", "|",
// "||", "(", ")" and a line break; commands without words are left out. "&" and "|" that belong to a
// redirection (">&", "<&", "&>", ">|") are part of a word. A command substitution, "$(…)" or "`…`" (also
// inside double quotes), stays in its word as written and its own commands follow the command that holds it.
// An unclosed quote or substitution runs to the end of the line; so does a substitution nested more than 63
// levels deep, whose commands are not read (the reader recurses once per level). Bytes that are not UTF-8 are ordinary
// characters. Never fails.
//
// Words are views into the line (a word that is a contiguous piece of it) or into this object: both must
// outlive them. One object can read line after line, reusing its memory.
class Commands {
  public:
    Commands() = default;
    explicit Commands(std::string_view line) { read(line); }
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    // Forgets the previous line.
    void read(std::string_view line);

    std::size_t size() const { return commands_.size(); }
    bool empty() const { return commands_.empty(); }
    std::span<const std::string_view> operator[](std::size_t index) const { return commands_[index]; }
    auto begin() const { return commands_.begin(); }
    auto end() const { return commands_.end(); }

  private:
    struct Filler;
    friend std::vector<std::string> split(std::string_view line);
    void fill(std::string_view line, bool operators);

    std::vector<std::string_view> words_;
    std::vector<std::span<const std::string_view>> commands_;
    // Where each command's words end in words_.
    std::vector<std::size_t> ends_;
    // The words that are not a piece of the line, kept in unquoted_.
    struct Owned {
        std::size_t word;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Owned> owned_;
    std::string unquoted_;
};

// The quotes a shell text is in, read one byte at a time, lines included: single and double quotes, a
// backquote read as a quote too (its text is not looked into), and backslash escapes outside quotes and
// inside double quotes (a backslash before a line break escapes the break, so the next line starts fresh).
// Bytes, not user-perceived characters: for telling code from quoted text, not for cutting words.
class Quoting {
  public:
    // Takes the next byte; true when the shell reads it as code: outside every quote and not escaped. The
    // quote characters and the backslashes themselves are never code.
    bool read(char c);
    // The character of the quote the text is in; 0 outside one.
    char quote() const { return quote_; }
    // Whether the last byte read was a backslash that escapes the next one.
    bool escaping() const { return escaping_; }

  private:
    char quote_ = 0;
    bool escaping_ = false;
};

} // namespace brindlewick::ShellWords
