#pragma once
// The newest released versions of the package managers themselves, read from public release sources.
// Every look-up for a manager answers nothing instead of failing: no network, a time-out, a 404, an unexpected
// document or a pre-release all simply leave the manager without a newest version. The checked forms below
// serve the packages' newest versions.
#include <optional>
#include <string>
#include <string_view>

namespace brindlewick {

struct Context;
struct ManagerContext;

namespace ToolReleases {

// Endpoint names in Context::endpoints (the program's context names the public services).
inline constexpr const char* gitHubEndpoint = "github";
inline constexpr const char* pyPIEndpoint = "pypi";
inline constexpr const char* rubyGemsEndpoint = "rubygems";
// The base address of an endpoint without a trailing "/"; empty when the context names none, and then
// nothing is asked.
std::string baseAddress(const Context* context, std::string_view endpoint);

// GET of base + path with a 15-second limit and no extra headers. Nothing for a 404, any failed request,
// a missing context or a base address that is not known.
std::optional<std::string> fetch(const ManagerContext& context, std::string_view endpoint, const std::string& path);
// The same for a base address the caller found itself (without a trailing "/"); an empty base asks nothing.
std::optional<std::string> fetchFrom(const ManagerContext& context, const std::string& base, const std::string& path);

// The latest release of a GitHub repository ("Homebrew/brew"): its tag without one leading lower-case "v".
std::optional<std::string> gitHub(const std::string& repository, const ManagerContext& context);

// For the newest versions of packages, where a look-up that failed leaves them not checked instead of current:
// as fetch and gitHub, but a failed request throws its HTTPError and a document that is no release throws
// AnswerError. A 404, a pre-release and an endpoint the context does not name are still nothing.
std::optional<std::string> fetchChecked(const ManagerContext& context, std::string_view endpoint,
                                        const std::string& path);
std::optional<std::string> gitHubChecked(const std::string& repository, const ManagerContext& context);
// The version of a project of the Python package index.
std::optional<std::string> pyPI(const std::string& name, const ManagerContext& context);
// The newest RubyGems: the "version" of the RubyGems API's latest-version document of rubygems-update.
std::optional<std::string> rubyGems(const ManagerContext& context);

// Nothing for a pre-release or for data that does not decode.
std::optional<std::string> parseGitHubRelease(std::string_view data);
// The top-level "version" string.
std::optional<std::string> parseVersionField(std::string_view data);
// info.version of a package index project.
std::optional<std::string> parsePyPIProject(std::string_view data);
// The version of the first entry of "stable"; nothing when the list is empty.
std::optional<std::string> parseComposerVersions(std::string_view data);
// The newest stable toolchain of `rustup check`: the first line starting with "stable-", the text after its
// last "->" (else after its last ":"), and the first dotted number in it.
std::optional<std::string> parseRustupCheck(std::string_view text);

} // namespace ToolReleases
} // namespace brindlewick
