/*
 * Builds the argument vector of a recursive rm and finds the operands in such a vector again. The
 * two sides must change together: an option added to arguments() is unknown to firstOperand until
 * it is added there too.
 */
#include "core/actions/RemovalCommand.hpp"

#include "core/platform/MacOS.hpp"

namespace brindlewick::RemovalCommand {

Flavour ofThisSystem() { return platform::isMacOS() ? Flavour::bsd : Flavour::gnu; }

CommandArguments arguments(const std::vector<Operand>& operands, Flavour flavour) {
    CommandArguments words = flavour == Flavour::bsd ? CommandArguments{"-rf", "-x", "--"}
                                                     : CommandArguments{"-rf", "--one-file-system", "--"};
    return words.add(operands);
}

CommandArguments arguments(const std::vector<Operand>& operands) { return CommandArguments{"-rf", "--"}.add(operands); }

std::optional<std::size_t> firstOperand(const CommandArguments& arguments) {
    // Three words are the least that holds an operand: "-rf", "--", "/a" gives 2.
    if (arguments.size() < 3 || arguments[0] != "-rf") return std::nullopt;
    if (arguments[1] == "--") return 2;
    bool staysOnItsFileSystem = arguments[1] == "-x" || arguments[1] == "--one-file-system";
    // With the extra option a fourth word is needed: "-rf", "-x", "--", "/a" gives 3.
    if (staysOnItsFileSystem && arguments.size() > 3 && arguments[2] == "--") return 3;
    return std::nullopt;
}

} // namespace brindlewick::RemovalCommand
