#include "cli/EventPrinter.hpp"

#include <algorithm>
#include <ostream>

#include "cli/ActionContext.hpp"
#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "cli/RemediesThatAct.hpp"
#include "core/Context.hpp"
#include "core/output/TextStyle.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Text.hpp"
#include "models/SharedTexts.hpp"

namespace brindlewick {

EventPrinter::EventPrinter(const Context& context, bool json) : context_(context), json_(json) {
    Terminal terminal(context);
    colors_ = terminal.colorsEnabled();
    errorColors_ = terminal.stderrColorsEnabled();
    depth_ = terminal.colorDepth();
}

std::function<void(const LogEvent&)> EventPrinter::sink() {
    return [this](const LogEvent& event) {
        ActionContext::shared().append(event);
        emit(event);
    };
}

void EventPrinter::emit(const LogEvent& event) {
    std::lock_guard guard(lock_);
    emitLocked(event);
}

void EventPrinter::writeOut(const std::string& line) {
    std::ostream& out = context_.output();
    out << line + "\n" << std::flush;
    // Standard output that can no longer be written (a closed pipe, a full disk) stops the action like a
    // signal: nobody reads what it would still do.
    if (!out && context_.stop) context_.stop->byFailedOutput();
}
void EventPrinter::writeErr(const std::string& line) { context_.errors() << line + "\n" << std::flush; }

std::string EventPrinter::indent(bool colors) {
    if (stepHasOutput_) return nextIndent;
    return TextStyles::apply(TextStyle::dim, firstIndent, colors, depth_);
}

void EventPrinter::failureReason(const std::string& id, const std::string& reason) {
    std::lock_guard guard(lock_);
    failureReasons_[id] = reason;
}

void EventPrinter::emitLocked(const LogEvent& event) {
    if (json_) {
        std::string line;
        try {
            line = BrindlewickJSON::encode(event, false);
        } catch (const std::exception&) {
            return;
        }
        writeOut(line);
        return;
    }
    std::string line = text::forTerminal(event.line.value_or(""));
    switch (event.type) {
    case LogEvent::Kind::progress:
        if (text::startsWith(line, "$ ")) {
            writeOut(indent(colors_) + TextStyles::apply(TextStyle::dim, line, colors_, depth_));
            stepHasOutput_ = true;
        } else {
            stepHasOutput_ = false;
            writeOut(TextStyles::apply(TextStyle::accent, stepMarker, colors_, depth_) +
                     TextStyles::apply(TextStyle::bold, line, colors_, depth_));
        }
        break;
    case LogEvent::Kind::standardOutput:
        writeOut(indent(colors_) + line);
        stepHasOutput_ = true;
        break;
    case LogEvent::Kind::standardError:
        writeErr(indent(errorColors_) + line);
        stepHasOutput_ = true;
        break;
    case LogEvent::Kind::warning:
        writeErr(indent(errorColors_) + TextStyles::apply(TextStyle::yellow, "⚠ " + line, errorColors_, depth_));
        stepHasOutput_ = true;
        break;
    case LogEvent::Kind::exit:
        if (event.exitCode && *event.exitCode != 0) {
            // An exit event with a line says how the child ended (a signal); otherwise the code does.
            std::string code = std::to_string(*event.exitCode);
            std::string said =
                event.line ? "✗ " + line : tr("✗ exited with code " + code, "✗ beendet mit Code " + code);
            writeErr(indent(errorColors_) + TextStyles::apply(TextStyle::red, said, errorColors_, depth_));
            stepHasOutput_ = true;
        }
        break;
    case LogEvent::Kind::result:
        if (event.summary) printSummary(*event.summary, event.line, event.exitCode.value_or(0));
        break;
    }
}

void EventPrinter::printSummary(const ActionSummary& summary, const std::optional<std::string>& line,
                                std::int32_t exitCode) {
    auto style = [this](TextStyle s, const std::string& t) { return TextStyles::apply(s, t, colors_, depth_); };
    std::vector<std::string> parts;
    if (!summary.succeeded.empty()) {
        std::string n = std::to_string(summary.succeeded.size());
        parts.push_back(style(TextStyle::green, tr("✓ " + n + " succeeded", "✓ " + n + " erfolgreich")));
    }
    if (!summary.failed.empty()) {
        std::string n = std::to_string(summary.failed.size());
        parts.push_back(style(TextStyle::red, tr("✗ " + n + " failed", "✗ " + n + " fehlgeschlagen")));
    }
    if (!summary.skipped.empty()) {
        std::string n = std::to_string(summary.skipped.size());
        parts.push_back(style(TextStyle::yellow, tr(n + " skipped", n + " übersprungen")));
    }
    if (summary.cancelled) parts.push_back(style(TextStyle::yellow, tr("cancelled", "abgebrochen")));
    // An action that failed beyond its packages (a step after them) is never shown as done.
    bool failedBeyond = exitCode != 0 && !summary.cancelled && summary.failed.empty();
    TextStyle markerStyle = !summary.failed.empty() || failedBeyond ? TextStyle::red
                            : summary.cancelled                     ? TextStyle::yellow
                                                                    : TextStyle::green;
    // The command's own closing message ("Nothing to install.", "Everything is up to date.") is shown too:
    // as the head when there is nothing to count, else on its own line after the block.
    std::optional<std::string> message;
    if (line && *line != describe(summary)) message = text::forTerminal(*line);
    std::string head;
    if (!parts.empty())
        head = text::join(parts, " · ");
    else if (message)
        head = *message;
    else
        head = failedBeyond ? tr("Failed.", "Fehlgeschlagen.") : texts::nothingToDo();
    if (!parts.empty() && message && *message == texts::nothingToDo()) message.reset();
    writeOut("");
    writeOut(style(markerStyle, stepMarker) + head);
    stepHasOutput_ = false;
    auto detail = [&](const std::string& line) {
        writeOut(indent(colors_) + line);
        stepHasOutput_ = true;
    };
    for (const auto& id : summary.failed) {
        auto reason = summary.failureReason(id);
        detail(style(TextStyle::red, "✗ " + text::forTerminal(id) + (reason ? ": " + text::forTerminal(*reason) : "")));
    }
    for (const auto& skipped : summary.skipped)
        detail(style(TextStyle::dim,
                     "– " + text::forTerminal(skipped.packageId) + ": " + text::forTerminal(skipped.reason)));
    for (const auto& warning : summary.warnings)
        detail(style(TextStyle::yellow,
                     "⚠ " + text::forTerminal(warning.packageId) + ": " + text::forTerminal(warning.reason)));
    for (const auto& remedy : summary.remedies())
        detail(style(TextStyle::info, "→ " + text::forTerminal(remedy.title) + ": ") +
               text::forTerminal(text::join(remedy.commands, "; ")));
    if (!parts.empty() && message) {
        writeOut(*message);
        stepHasOutput_ = false;
    }
}

std::string EventPrinter::describe(const ActionSummary& summary) {
    std::string s = std::to_string(summary.succeeded.size());
    std::string f = std::to_string(summary.failed.size());
    std::string k = std::to_string(summary.skipped.size());
    return tr(s + " succeeded, " + f + " failed, " + k + " skipped",
              s + " erfolgreich, " + f + " fehlgeschlagen, " + k + " übersprungen");
}

void EventPrinter::finish(const ActionSummary& finished, const std::optional<std::string>& message,
                          std::optional<std::int32_t> failure) {
    ActionSummary summary = withRemediesThatAct(context_, finished);
    // A run that was stopped (a signal, or an output that could not be written) was cut off, also when the stop
    // came after its last command, during the check that lists again: its journal stays for `resume`, and the
    // result and the history say it was cut off, as `resume --check` does.
    if (context_.stopRequested()) summary.cancelled = true;
    // The reasons told to the printer go into the summary itself, so the result event and the history carry
    // them as the closing block shows them; a reason told here for an ID comes before one the summary held.
    {
        std::lock_guard guard(lock_);
        std::vector<ActionSummary::Skipped> held = std::move(summary.failures);
        summary.failures.clear();
        for (const auto& id : summary.failed) {
            auto told = failureReasons_.find(id);
            if (told != failureReasons_.end()) summary.addFailureReason(id, told->second);
        }
        for (const auto& failure : held)
            if (std::find(summary.failed.begin(), summary.failed.end(), failure.packageId) != summary.failed.end())
                summary.addFailureReason(failure.packageId, failure.reason);
    }
    std::int32_t exitCode = summary.exitCode();
    if (exitCode == 0 && failure) exitCode = *failure;
    // A run stopped by a signal ends with 128 + its number; the result event and the history say so too. One
    // whose output could not be written ends with 1 (its result did not arrive), and so is it recorded.
    if (context_.stop && context_.stop->signal() > 0)
        exitCode = *context_.stop->exitCode();
    else if (context_.stop && context_.stop->outputFailed())
        exitCode = 1;
    LogEvent result(LogEvent::Kind::result, context_.now(), std::nullopt, std::nullopt,
                    message ? *message : describe(summary), exitCode, summary);
    ActionContext::shared().append(result);
    // A person sees the result first; a history entry that could not be written is said after it, and the run
    // fails. The NDJSON result carries the exit status, so there the history is written first: a result whose
    // entry could not be written says 1, as the process does.
    if (!json_) emit(result);
    if (auto unrecorded = ActionContext::shared().recordHistory(summary, exitCode)) {
        if (exitCode == 0) exitCode = 1;
        result.exitCode = exitCode;
        if (json_) emit(result);
        Console::warning(context_, tr("This action is not in the history: " + unrecorded->message(),
                                      "Diese Aktion steht nicht im Verlauf: " + unrecorded->message()));
    } else if (json_) {
        emit(result);
    }
    if (exitCode != 0) throw ExitCodeError(exitCode);
}

} // namespace brindlewick
