#pragma once
// The outcome of one run of the health checks: which checks ran and how each ended, and every problem found
// with its severity and the steps that remedy it. `doctor check` prints it as text or JSON; `doctor fix` runs
// the checks again, looks a finding up by its id and runs the commands of one of its steps.
//
// JSON: every field is always written; an absent optional value is null. When read, optional fields may be
// null or missing, a step without `runnable` is not runnable, and every other key is required.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct DoctorReport {
    // Declared in order of seriousness: error < warning < info, so an ascending sort puts errors first.
    enum class Severity { error, warning, info };

    struct Check {
        enum class Status { ok, problems, skipped, failed };

        std::string id;
        std::optional<ManagerKind> manager;
        // As shown to the user, already in the current language.
        std::string title;
        Status status = Status::ok;
        // Why the check did not run or failed, or a short note.
        std::optional<std::string> detail;
        std::optional<std::int64_t> durationMs;

        bool operator==(const Check&) const = default;
    };

    // A line a step adds to a shell start-up file. `doctor fix` adds it through the shell-file editor (backed
    // up, recorded, undoable), never through a shell line of its own.
    struct ShellLine {
        // "~/<relative path>", e.g. "~/.zprofile".
        std::string file;
        std::string line;

        bool operator==(const ShellLine&) const = default;
    };

    struct Step {
        enum class Kind { manual, install, uninstall, link, open, installManager };

        Kind kind = Kind::manual;
        std::string title;
        // Complete shell lines as a user would type them; a line may begin with "sudo ".
        std::vector<std::string> commands;
        // install, uninstall, link: a package ID; installManager: a manager id.
        std::optional<std::string> packageId;
        // open (and optionally installManager): the address to open.
        std::optional<std::string> url;
        // Added to a shell start-up file after the commands succeeded.
        std::optional<ShellLine> shellEdit;
        // Whether `doctor fix` may run the step without a decision by the user (DoctorSteps::make decides).
        bool runnable = false;

        bool operator==(const Step&) const = default;
    };

    struct Finding {
        // Stable between runs for the same problem.
        std::string id;
        // The id of the check that produced it.
        std::string check;
        std::optional<ManagerKind> manager;
        Severity severity = Severity::warning;
        std::string title;
        // Possibly several lines, possibly empty.
        std::string detail;
        std::vector<std::string> packageIds;
        // Recommended first; users number them from 1.
        std::vector<Step> steps;

        bool operator==(const Finding&) const = default;
    };

    Date generatedAt{};
    std::int64_t durationMs = 0;
    std::vector<Check> checks;
    // Errors first.
    std::vector<Finding> findings;

    // The number of findings of that severity.
    std::size_t count(Severity severity) const;
};

// Positions in declaration order.
bool operator<(DoctorReport::Severity a, DoctorReport::Severity b);
bool operator<=(DoctorReport::Severity a, DoctorReport::Severity b);
bool operator>(DoctorReport::Severity a, DoctorReport::Severity b);
bool operator>=(DoctorReport::Severity a, DoctorReport::Severity b);

namespace DoctorSeverities {
// error, warning, info.
const std::array<DoctorReport::Severity, 3>& allCases();
} // namespace DoctorSeverities

template <> struct EnumStrings<DoctorReport::Severity> {
    static constexpr std::array<std::pair<DoctorReport::Severity, const char*>, 3> table{{
        {DoctorReport::Severity::error, "error"},
        {DoctorReport::Severity::warning, "warning"},
        {DoctorReport::Severity::info, "info"},
    }};
};
template <> struct EnumStrings<DoctorReport::Check::Status> {
    static constexpr std::array<std::pair<DoctorReport::Check::Status, const char*>, 4> table{{
        {DoctorReport::Check::Status::ok, "ok"},
        {DoctorReport::Check::Status::problems, "problems"},
        {DoctorReport::Check::Status::skipped, "skipped"},
        {DoctorReport::Check::Status::failed, "failed"},
    }};
};
template <> struct EnumStrings<DoctorReport::Step::Kind> {
    static constexpr std::array<std::pair<DoctorReport::Step::Kind, const char*>, 6> table{{
        {DoctorReport::Step::Kind::manual, "manual"},
        {DoctorReport::Step::Kind::install, "install"},
        {DoctorReport::Step::Kind::uninstall, "uninstall"},
        {DoctorReport::Step::Kind::link, "link"},
        {DoctorReport::Step::Kind::open, "open"},
        {DoctorReport::Step::Kind::installManager, "installManager"},
    }};
};
BRINDLEWICK_JSON_ENUM(DoctorReport::Severity)
BRINDLEWICK_JSON_ENUM(DoctorReport::Check::Status)
BRINDLEWICK_JSON_ENUM(DoctorReport::Step::Kind)

void to_json(json& j, const DoctorReport::Check& check);
void from_json(const json& j, DoctorReport::Check& check);
void to_json(json& j, const DoctorReport::ShellLine& line);
void from_json(const json& j, DoctorReport::ShellLine& line);
void to_json(json& j, const DoctorReport::Step& step);
void from_json(const json& j, DoctorReport::Step& step);
void to_json(json& j, const DoctorReport::Finding& finding);
void from_json(const json& j, DoctorReport::Finding& finding);
void to_json(json& j, const DoctorReport& report);
void from_json(const json& j, DoctorReport& report);

} // namespace brindlewick

template <> struct std::hash<brindlewick::DoctorReport::Check> {
    std::size_t operator()(const brindlewick::DoctorReport::Check& check) const noexcept;
};
template <> struct std::hash<brindlewick::DoctorReport::Step> {
    std::size_t operator()(const brindlewick::DoctorReport::Step& step) const noexcept;
};
template <> struct std::hash<brindlewick::DoctorReport::Finding> {
    std::size_t operator()(const brindlewick::DoctorReport::Finding& finding) const noexcept;
};
