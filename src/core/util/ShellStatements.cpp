#include "core/util/ShellStatements.hpp"

#include <string>

#include "core/util/ShellWords.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

enum class Opener { ifBlock, loop, caseBlock, brace, paren };

// The reading state carried from one line to the next.
struct Reader {
    std::vector<Opener> open;
    // The quotes, also those of a string that began on an earlier line.
    ShellWords::Quoting quoting;
    // Inside a here-document: its end word (empty outside one) and whether leading tabs are stripped (<<-).
    std::string hereEnd;
    bool hereTabs = false;
    // Here-documents announced on the current line, read after it.
    std::vector<std::pair<std::string, bool>> pendingHere;
    // Something was not understood: no later line is simple.
    bool lost = false;

    bool close(Opener opener) {
        if (opener == Opener::caseBlock) {
            while (!open.empty() && open.back() == Opener::paren) open.pop_back();
        }
        if (open.empty() || open.back() != opener) {
            lost = true;
            return false;
        }
        open.pop_back();
        return true;
    }

    void word(const std::string& text, bool commandPosition) {
        if (!commandPosition) return;
        if (text == "if")
            open.push_back(Opener::ifBlock);
        else if (text == "fi")
            close(Opener::ifBlock);
        else if (text == "for" || text == "while" || text == "until" || text == "select" || text == "foreach" ||
                 text == "repeat")
            open.push_back(Opener::loop);
        else if (text == "done" || text == "end")
            close(Opener::loop);
        else if (text == "case")
            open.push_back(Opener::caseBlock);
        else if (text == "esac")
            close(Opener::caseBlock);
        else if (text == "{")
            open.push_back(Opener::brace);
        else if (text == "}")
            close(Opener::brace);
    }

    static bool keepsCommandPosition(const std::string& text) {
        return text == "then" || text == "do" || text == "else" || text == "elif" || text == "if" || text == "while" ||
               text == "until" || text == "!" || text == "{" || text == "}" || text == "time";
    }

    // Reads one line (outside a here-document); returns whether the line ends a statement cleanly at its
    // end: no open quote and no continuation.
    bool line(const std::string& text) {
        std::string current;
        bool commandPosition = true;
        bool continued = false;
        std::string lastOperator;
        // After "function" the next word is the function's name; the body's "{" follows in command position.
        bool functionName = false;
        auto flush = [&] {
            if (current.empty()) return;
            if (functionName) {
                functionName = false;
                commandPosition = true;
                current.clear();
                lastOperator.clear();
                return;
            }
            word(current, commandPosition);
            functionName = commandPosition && current == "function";
            commandPosition = keepsCommandPosition(current) && commandPosition;
            current.clear();
            lastOperator.clear();
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (!quoting.read(c)) {
                // Quoted or escaped text is part of a word, and never a keyword.
                if (quoting.escaping() && !quoting.quote() && i + 1 == text.size()) {
                    continued = true;
                    break;
                }
                current += 'x';
                continue;
            }
            if (c == '#' && current.empty()) break;
            if (c == ' ' || c == '\t' || c == '\r') {
                flush();
                continue;
            }
            if (c == ';' || c == '&' || c == '|') {
                flush();
                std::string op(1, c);
                if (i + 1 < text.size() && (text[i + 1] == c)) op += text[++i];
                if (c == ';' && op == ";;") {
                    lastOperator.clear();
                } else {
                    lastOperator = op;
                }
                commandPosition = true;
                continue;
            }
            if (c == '(') {
                // "$(" and "<(" open a substitution inside the current word.
                open.push_back(Opener::paren);
                if (!current.empty())
                    current += 'x';
                else
                    commandPosition = true;
                continue;
            }
            if (c == ')') {
                flush();
                if (!open.empty() && open.back() == Opener::paren)
                    open.pop_back();
                else if (open.empty() || open.back() != Opener::caseBlock)
                    lost = true;
                commandPosition = true;
                continue;
            }
            if (c == '<' && i + 1 < text.size() && text[i + 1] == '<' && !(i + 2 < text.size() && text[i + 2] == '<')) {
                flush();
                std::size_t at = i + 2;
                bool tabs = at < text.size() && text[at] == '-';
                if (tabs) ++at;
                while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
                std::string end;
                while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != ';' && text[at] != '&' &&
                       text[at] != '|' && text[at] != ')') {
                    if (text[at] != '\'' && text[at] != '"' && text[at] != '\\') end += text[at];
                    ++at;
                }
                if (end.empty())
                    lost = true;
                else
                    pendingHere.emplace_back(end, tabs);
                i = at - 1;
                commandPosition = false;
                continue;
            }
            current += c;
        }
        if (!continued) flush();
        // The line break ends an escape, whether it continues the line or sits inside a string.
        quoting.read('\n');
        bool operatorAtEnd = lastOperator == "|" || lastOperator == "&&" || lastOperator == "||";
        return !continued && !operatorAtEnd && quoting.quote() == 0;
    }
};

} // namespace

std::vector<bool> ShellStatements::simpleLines(std::string_view text) {
    auto pieces = text::split(text, "\n");
    std::vector<bool> flags(pieces.size(), false);
    Reader reader;
    bool previousContinues = false;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const std::string& piece = pieces[index];
        if (!reader.hereEnd.empty()) {
            std::string candidate = piece;
            if (!candidate.empty() && candidate.back() == '\r') candidate.pop_back();
            if (reader.hereTabs)
                candidate.erase(0, candidate.find_first_not_of('\t') == std::string::npos
                                       ? candidate.size()
                                       : candidate.find_first_not_of('\t'));
            // The body and its end word are never simple; the statement ends with the last end word.
            previousContinues = true;
            if (candidate == reader.hereEnd) {
                reader.hereEnd.clear();
                if (!reader.pendingHere.empty()) {
                    reader.hereEnd = reader.pendingHere.front().first;
                    reader.hereTabs = reader.pendingHere.front().second;
                    reader.pendingHere.erase(reader.pendingHere.begin());
                } else {
                    previousContinues = false;
                }
            }
            continue;
        }
        bool startsClean = !reader.lost && reader.open.empty() && reader.quoting.quote() == 0 && !previousContinues;
        bool endsClean = reader.line(piece);
        bool hereFollows = !reader.pendingHere.empty();
        if (hereFollows) {
            reader.hereEnd = reader.pendingHere.front().first;
            reader.hereTabs = reader.pendingHere.front().second;
            reader.pendingHere.erase(reader.pendingHere.begin());
        }
        flags[index] = startsClean && endsClean && !hereFollows && !reader.lost && reader.open.empty();
        previousContinues = !endsClean;
    }
    return flags;
}

} // namespace brindlewick
