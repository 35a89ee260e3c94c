/*
 * Turns what codesign reports about a file into labelled fields. of() runs the tool and hands its
 * error output to parse(), which picks out the known keys. Off macOS, or when the run throws, the
 * result is simply empty.
 */
#include "core/macos/CodeSignature.hpp"

#include <array>

#include "core/Context.hpp"
#include "core/platform/MacOS.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::vector<DetailSection::Field> CodeSignature::parse(const std::string& report) {
    static const std::array<const char*, 6> keys{"Identifier", "Authority",       "TeamIdentifier",
                                                 "Timestamp",  "Runtime Version", "Format"};
    std::vector<DetailSection::Field> fields;
    for (const auto& line : text::split(report, "\n", true)) {
        // Splits at the first "=", so a value may contain more of them. Lines lacking a key or a
        // value are passed over, and a repeated key, as with a chain of Authority lines, gives one
        // field per line.
        auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size()) continue;
        std::string key = line.substr(0, equals);
        for (const char* known : keys)
            if (key == known) fields.push_back({tr("Signature · ", "Signatur · ") + key, line.substr(equals + 1)});
    }
    // Searched in the whole report, because this message is not a key=value line.
    if (text::contains(report, "not signed"))
        fields.push_back({tr("Signature", "Signatur"), tr("not signed", "nicht signiert")});
    return fields;
}

bool CodeSignature::available() { return platform::isMacOS(); }

std::vector<DetailSection::Field> CodeSignature::of(const Context& context, const std::filesystem::path& file) {
    if (!available()) return {};
    try {
        ProcessRunner runner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(120));
        // codesign writes this description to standard error. Status 1 is accepted because an
        // unsigned file ends with it, and parse() needs that text.
        auto result = runner.run(context.tools.codesign, {"-dv", "--verbose=2", Operand::path(file)},
                                 ProcessRunner::Duration(15), {0, 1});
        return parse(result.stderrString());
    } catch (...) {
        return {};
    }
}

} // namespace brindlewick
