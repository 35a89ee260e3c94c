/*
 * Lists the programs that deno install has placed in its bin folder by reading their wrapper
 * scripts, and builds the deno commands that update, switch, reinstall or remove them. A script's
 * exec line gives flags and a module specifier, which packages() stores as the metadata "spec".
 * Later commands split that spec again, exchange the version inside its last word and hand it to
 * install(), where passFlags decides which flags go on to deno. Specs from a Packfile take the
 * same way after an extra check of their module. Newest versions come from the registry the
 * specifier names.
 */
#include "core/adapters/ecosystems/DenoAdapter.hpp"

#include <algorithm>

#include <unistd.h>

#include "core/Context.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/util/ShellQuote.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/FilePrefix.hpp"
#include "core/adapters/ecosystems/JSGlobal.hpp"
#include "core/adapters/ManagerArguments.hpp"
#include "core/registries/ParseSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/util/ShellWords.hpp"
#include "core/registries/ToolReleases.hpp"
#include "core/util/WebAddress.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/HTTPClient.hpp"
#include "core/process/HTTPError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagedPackage.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

DenoAdapter::DenoAdapter() : PackageManagerAdapter(ManagerKind::deno, "deno") {}

namespace fs = std::filesystem;

namespace {

// Shown as the installed version of a program whose specifier names none. installArguments
// compares against it, so that an entry carrying this dash is not taken for a request for a
// version of that name.
constexpr const char* noVersion = "\u2013";

} // namespace

namespace {
// Lines split at line feeds that stand alone: a CR LF pair is one character that is no line feed, so a text
// with CR LF line ends is a single line. Empty lines are dropped.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The loop runs one step past the last character, so a final line without a line feed is
        // still taken. The test for i == 0 keeps text[i - 1] inside the text.
        bool end = i == text.size() || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
        if (!end) continue;
        if (i > start) result.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return result;
}
} // namespace

std::string DenoAdapter::registryName(Module::Registry registry) {
    switch (registry) {
    case Module::Registry::jsr:
        return "jsr";
    case Module::Registry::npm:
        return "npm";
    case Module::Registry::denoLand:
        return "denoLand";
    case Module::Registry::url:
        return "url";
    }
    // Reached only by a value outside the enumeration; the cases above cover the four registries.
    return "url";
}

// ---- wrapper scripts ----

std::optional<DenoAdapter::Script> DenoAdapter::script(const fs::path& path) {
    // The prefix is enough, since wrapper scripts are short. The bin folder can also hold large
    // binaries, such as deno itself, which are dropped here because they do not start with "#!".
    auto bytes = FilePrefix::read(path, 16384);
    if (!bytes || !text::startsWith(*bytes, "#!")) return std::nullopt;
    return parse(text::validUTF8(*bytes));
}

// Reads the exec line as shell words. In exec deno run --allow-net jsr:@std/http/file-server "$@"
// the word "$@" is dropped, the last word left is the module and the words from index 3 up to it
// are the flags, here "--allow-net".
std::optional<DenoAdapter::Script> DenoAdapter::parse(const std::string& text) {
    if (!text::contains(text, marker)) return std::nullopt;
    for (const auto& line : lines(text)) {
        if (!text::startsWith(line, "exec deno ") && !text::startsWith(line, "exec \"deno\" ")) continue;
        // Only the first exec line counts, whatever it holds.
        auto words = ShellWords::split(line);
        if (words.size() < 4 || words[2] != "run") return std::nullopt;
        if (words.back() == "$@") words.pop_back();
        // Counted again after "$@" is gone: exec deno run "$@" has four words at first but three
        // afterwards, which leaves no module to read.
        if (words.size() < 4) return std::nullopt;
        Script script;
        script.module = words.back();
        script.flags.assign(words.begin() + 3, words.end() - 1);
        return script;
    }
    return std::nullopt;
}

// ---- module specifiers ----

DenoAdapter::Module DenoAdapter::module(const std::string& specifier) {
    // Takes a specifier apart into registry, name and version; a path inside the package is
    // dropped. Text that is no web address keeps its full form as the name, and an address on
    // another host is named by its host. The result holds less than the specifier, so moduleSpec
    // edits the original text instead of rebuilding it from these parts.
    Module result;
    if (text::startsWith(specifier, "jsr:") || text::startsWith(specifier, "npm:")) {
        result.registry = text::startsWith(specifier, "jsr:") ? Module::Registry::jsr : Module::Registry::npm;
        std::string rest = specifier.substr(4);
        auto pieces = text::split(rest, "/");
        bool scoped = text::startsWith(rest, "@");
        size_t count = std::min(pieces.size(), scoped ? size_t(2) : size_t(1));
        std::string headPart = text::join(std::vector<std::string>(pieces.begin(), pieces.begin() + count), "/");
        size_t at = headPart.find('@', scoped ? 1 : 0);
        if (at != std::string::npos) {
            result.name = headPart.substr(0, at);
            result.version = headPart.substr(at + 1);
        } else {
            result.name = headPart;
        }
        return result;
    }
    auto address = WebAddress::parse(specifier);
    if (!address || address->host.empty()) {
        result.name = specifier;
        return result;
    }
    result.name = address->host;
    if (address->host != moduleRegistryHost) return result;
    auto pieces = text::split(address->path, "/", true);
    if (!pieces.empty() && pieces.front() == "x") pieces.erase(pieces.begin());
    if (pieces.empty()) return result;
    const std::string& first = pieces.front();
    std::vector<std::string> parts;
    size_t at = first.find('@');
    if (at == std::string::npos) {
        parts.push_back(first);
    } else {
        if (at > 0) parts.push_back(first.substr(0, at));
        if (at + 1 < first.size()) parts.push_back(first.substr(at + 1));
    }
    // A piece of only "@" names nothing: the address stays a plain url module.
    if (parts.empty()) return result;
    result.registry = Module::Registry::denoLand;
    result.name = parts[0];
    if (parts.size() == 2) {
        std::string version = parts[1];
        // The "v" is kept as a flag rather than in the version, so "v12.6.1" compares as "12.6.1"
        // and moduleSpec can write the prefix back.
        if (text::startsWith(version, "v")) {
            version.erase(0, 1);
            result.vPrefixed = true;
        }
        result.version = version;
    }
    return result;
}

// The module is the last word of a spec, after its flags. A spec without words is passed on
// unchanged.
DenoAdapter::Module DenoAdapter::moduleOfSpec(const std::string& spec) {
    auto words = ShellWords::split(spec);
    return module(words.empty() ? spec : words.back());
}

std::string DenoAdapter::moduleSpec(const std::string& specifier, const std::optional<std::string>& version) {
    Module parsed = module(specifier);
    if (parsed.registry == Module::Registry::url) return specifier;
    std::string prefix = parsed.vPrefixed ? "v" : "";
    std::string oldPart = parsed.version ? "@" + prefix + *parsed.version : "";
    std::string newPart = version ? "@" + prefix + *version : "";
    std::string base = parsed.registry == Module::Registry::jsr   ? "jsr:" + parsed.name
                       : parsed.registry == Module::Registry::npm ? "npm:" + parsed.name
                                                                  : parsed.name;
    // On the module registry the name is looked for after the host, so that a module named like a piece of
    // the host ("land", "deno") is not rewritten inside the host.
    size_t from = 0;
    if (parsed.registry == Module::Registry::denoLand) {
        size_t host = specifier.find(std::string("//") + moduleRegistryHost);
        if (host != std::string::npos) from = host + 2 + std::string(moduleRegistryHost).size();
    }
    size_t found = specifier.find(base + oldPart, from);
    // The text rebuilt from the parsed parts need not occur literally in the specifier. In that
    // case the specifier stays as it is rather than being cut at a guessed place.
    if (found == std::string::npos) return specifier;
    std::string result = specifier;
    result.replace(found, base.size() + oldPart.size(), base + newPart);
    return result;
}

// Applies moduleSpec to the last word alone. The words are joined with shell quoting again, so
// that a later ShellWords::split finds the same words.
std::string DenoAdapter::spec(const std::string& spec, const std::optional<std::string>& version) {
    auto words = ShellWords::split(spec);
    if (words.empty()) return spec;
    words.back() = moduleSpec(words.back(), version);
    return shellJoined(words);
}

// Gives a bare identifier its registry: "@std/http" becomes "jsr:@std/http" and "cowsay" becomes
// "npm:cowsay". A scoped npm package therefore has to be written with "npm:" in front, or it is
// looked for on JSR.
std::string DenoAdapter::moduleName(const std::string& identifier) {
    for (const char* prefix : {"jsr:", "npm:", "https://", "http://"})
        if (text::startsWith(identifier, prefix)) return identifier;
    return (text::startsWith(identifier, "@") ? "jsr:" : "npm:") + identifier;
}

std::optional<std::string> DenoAdapter::homepage(const Module& module) {
    switch (module.registry) {
    case Module::Registry::jsr:
        return std::string(jsrSite) + "/" + module.name;
    case Module::Registry::npm:
        return std::string(JSGlobal::npmWebsite) + "/package/" + module.name;
    case Module::Registry::denoLand:
        return std::string(moduleRegistrySite) + "/x/" + module.name;
    case Module::Registry::url:
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

using TextPair = std::pair<std::string, std::string>;

// The flags of `deno run` (as `deno run --help` and `deno install --help` document them) that a spec carries
// on: the permissions and their denials, the unstable features and the flags that change neither what runs
// nor where its code comes from. Each is written to deno as one word, a value joined with "=".
constexpr Option plainFlags[] = {"-A",
                                 "-R",
                                 "-W",
                                 "-I",
                                 "-N",
                                 "-E",
                                 "-S",
                                 "--no-prompt",
                                 "--no-config",
                                 "--no-lock",
                                 "--no-npm",
                                 "--no-remote",
                                 "--cached-only",
                                 "--quiet",
                                 "-q",
                                 "--unstable",
                                 "--reload",
                                 "--no-code-cache"};

// A flag with a value, written "<flag>=<value>" or (as `deno install` writes some into its scripts) as two
// words; `valueOptional` when the flag stands alone too.
struct ValueFlag {
    // The flag as it is compared with the name before "=", and as it is written when it stands
    // alone.
    Option bare;
    // The same flag ending in "=", to which the value is joined so that deno gets one word.
    Option withValue;
    // When false, passFlags takes the following word as the value if there is no "="; when true,
    // the next word is read as a flag of its own.
    bool valueOptional;
};
// A row here lets a flag through with a value of its choice, provided that value is plain text.
// Flags found neither here nor in plainFlags are refused, and codeFlags is tested before both, so
// a flag listed there stays refused even if it gets a row.
constexpr ValueFlag valueFlags[] = {
    {"--allow-all", "--allow-all=", true},
    {"--allow-read", "--allow-read=", true},
    {"--allow-write", "--allow-write=", true},
    {"--allow-import", "--allow-import=", true},
    {"--allow-net", "--allow-net=", true},
    {"--allow-env", "--allow-env=", true},
    {"--allow-sys", "--allow-sys=", true},
    {"--allow-run", "--allow-run=", true},
    {"--allow-ffi", "--allow-ffi=", true},
    {"--allow-scripts", "--allow-scripts=", true},
    {"--allow-hrtime", "--allow-hrtime=", true},
    {"--deny-read", "--deny-read=", true},
    {"--deny-write", "--deny-write=", true},
    {"--deny-import", "--deny-import=", true},
    {"--deny-net", "--deny-net=", true},
    {"--deny-env", "--deny-env=", true},
    {"--deny-sys", "--deny-sys=", true},
    {"--deny-run", "--deny-run=", true},
    {"--deny-ffi", "--deny-ffi=", true},
    {"--ignore-env", "--ignore-env=", true},
    {"--ignore-read", "--ignore-read=", true},
    {"--check", "--check=", true},
    {"--no-check", "--no-check=", true},
    {"--location", "--location=", false},
    {"--seed", "--seed=", false},
    {"--v8-flags", "--v8-flags=", false},
    {"--conditions", "--conditions=", false},
};

// The flags that change what runs or where its code comes from: another configuration or import map (which
// map the module's imports to other code), a lock file, a certificate authority or none (which decide which
// code is taken), code run before the module, variables loaded from a file of the working folder (which may
// name another registry), a vendor or node_modules folder of the working folder, an inspector that lets a
// debugger run code in the program, and a reload limited to named modules.
constexpr std::string_view codeFlags[] = {
    "--config",
    "-c",
    "--import-map",
    "--lock",
    "--cert",
    "--unsafely-ignore-certificate-errors",
    "--preload",
    "--require",
    "--env-file",
    "--vendor",
    "--node-modules-dir",
    "--inspect",
    "--inspect-brk",
    "--inspect-wait",
    "--inspect-publish-uid",
    "-P",
    "--permission-set",
};

// "--unstable-<feature>": a feature name of lower-case letters and digits in pieces joined by "-".
bool isUnstableFeature(std::string_view feature) {
    // The pattern takes "kv" and "sloppy-imports", but not an empty name, "-kv" or "kv-".
    static const Regex form("^[a-z0-9]+(-[a-z0-9]+)*$", false);
    return form.matches(std::string(feature));
}

// The configuration `deno install` writes for a program of its own, "<bin>/.<program>/deno.json", and names
// in the program's script: deno writes it again at every install, so a spec never carries it.
bool isOwnConfiguration(std::string_view path, const std::string& program) {
    // For the program "serve" a path such as "/home/u/.deno/bin/.serve/deno.json" matches. The
    // program name is part of the test, so a configuration belonging to another program is not
    // dropped by mistake. An empty name matches nothing.
    return !program.empty() && path.starts_with("/") && text::endsWith(path, "/." + program + "/deno.json");
}

// The flags of a spec (every word but the last) without the configuration deno writes for `program` itself.
std::vector<std::string> specFlags(const std::vector<std::string>& words, const std::string& program) {
    std::vector<std::string> flags;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& word = words[i];
        // The path after "--config" must itself stand before the module, hence i + 2. With
        // "--config" directly in front of the last word, that word is the module, so the flag is
        // kept and passFlags refuses it.
        if ((word == "--config" || word == "-c") && i + 2 < words.size() && isOwnConfiguration(words[i + 1], program)) {
            ++i;
            continue;
        }
        // The 9 is the length of "--config=", so the rest is the path.
        if (text::startsWith(word, "--config=") && isOwnConfiguration(std::string_view(word).substr(9), program))
            continue;
        flags.push_back(word);
    }
    return flags;
}

// Goes through the flags of a spec: each one deno run documents and that changes neither what runs nor where
// its code comes from is added to `arguments` (when given) as one word; the first other one ends the walk
// with the English and German reason. Nothing when every flag passed.
std::optional<TextPair> passFlags(const std::vector<std::string>& flags, CommandArguments* arguments) {
    // Flags can come from a Packfile or a script, so a message shows at most 200 bytes of one,
    // with invisible characters made visible.
    auto shownFlag = [](std::string_view flag) { return text::withInvisiblesEscaped(flag.substr(0, 200)); };
    auto unknown = [&](std::string_view flag) {
        std::string shown = shownFlag(flag);
        return TextPair{"“" + shown + "” is not a flag of deno run", "„" + shown + "“ ist kein Flag von deno run"};
    };
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::string& flag = flags[i];
        // Splits at the first "=": "--allow-net=a.example:80" gives the name "--allow-net" and the
        // value "a.example:80". Without "=" the find returns npos and the whole word is the name.
        std::string_view name = std::string_view(flag).substr(0, flag.find('='));
        bool hasValue = name.size() < flag.size();
        std::string_view value = hasValue ? std::string_view(flag).substr(name.size() + 1) : std::string_view();
        if (hasValue && !text::isPlainText(value)) {
            std::string shown = shownFlag(value);
            return TextPair{"“" + shown + "” is not a valid value", "„" + shown + "“ ist kein gültiger Wert"};
        }
        // Tested before the tables of permitted flags, so that the message names the real reason.
        // A bare "--reload" goes on to plainFlags, while "--reload=npm:" is stopped here because
        // it limits the reload to some modules.
        if (std::find(std::begin(codeFlags), std::end(codeFlags), name) != std::end(codeFlags) ||
            ((name == "--reload" || name == "-r") && hasValue)) {
            std::string shown = shownFlag(name);
            return TextPair{"“" + shown + "” changes what deno runs or where its code comes from",
                            "„" + shown + "“ ändert, was deno ausführt oder woher sein Code kommt"};
        }
        // Flags of plainFlags stand alone. "--quiet=1" skips this block, is found in no other
        // table and ends as an unknown flag.
        if (!hasValue) {
            auto plain = std::find_if(std::begin(plainFlags), std::end(plainFlags),
                                      [&](const Option& option) { return option.text() == name; });
            if (plain != std::end(plainFlags)) {
                if (arguments) arguments->add(*plain);
                continue;
            }
        }
        // Feature flags are too many to list, so their form is checked instead. The 11 is the
        // length of "--unstable-"; "--unstable-kv" leaves "kv". The bare "--unstable" has already
        // been dealt with as a plain flag.
        if (text::startsWith(name, "--unstable-")) {
            if (hasValue || !isUnstableFeature(name.substr(11))) return unknown(flag);
            if (arguments) arguments->add("--unstable-", Operand::flagValue(name.substr(11)));
            continue;
        }
        auto known = std::find_if(std::begin(valueFlags), std::end(valueFlags),
                                  [&](const ValueFlag& rule) { return rule.bare.text() == name; });
        if (known == std::end(valueFlags)) return unknown(flag);
        if (!hasValue && !known->valueOptional) {
            // The value as the next word, as `deno install` writes "--seed 1" and "--location <address>".
            if (i + 1 >= flags.size() || !text::isPlainText(flags[i + 1])) return unknown(flag);
            // Moving i on here, before the check for a null arguments pointer, keeps a mere check
            // in step with a real build: both skip the value word. "--seed", "1" is then written
            // as the single word "--seed=1".
            value = flags[++i];
            hasValue = true;
        }
        if (!arguments) continue;
        if (hasValue)
            arguments->add(known->withValue, Operand::flagValue(value));
        else
            arguments->add(known->bare);
    }
    return std::nullopt;
}

// The English and German reason why an install spec from outside is refused, or nothing.
std::optional<TextPair> specProblem(const std::string& spec, const std::string& program) {
    // Checks a spec in two steps: its flags by the same walk that install() uses later, here
    // without building anything, and then its module word. The second step is what install() does
    // not do, so callers with a spec from outside must come here first.
    auto words = ShellWords::split(spec);
    if (words.empty()) return TextPair{"the install spec names no module", "die Installationsangabe nennt kein Modul"};
    if (auto problem = passFlags(specFlags(words, program), nullptr)) return problem;
    const std::string& moduleWord = words.back();
    DenoAdapter::Module parsed = DenoAdapter::module(moduleWord);
    bool acceptable = parsed.registry != DenoAdapter::Module::Registry::url;
    if (!acceptable) {
        // Anything else Deno would read as a file of the working folder.
        auto address = WebAddress::parse(moduleWord);
        std::string scheme = address ? text::lowercased(address->scheme) : "";
        // A web module needs a host and the scheme http or https. A relative path, a "file:"
        // address or a trailing flag such as "-A" fails this and is reported as no module.
        acceptable = address && !address->host.empty() && (scheme == "https" || scheme == "http");
    }
    // The name is tested as well, because "npm:" alone is recognised as a registry specifier but
    // names no package.
    if (acceptable && !parsed.name.empty()) return std::nullopt;
    std::string shown = text::withInvisiblesEscaped(moduleWord);
    return TextPair{"“" + shown + "” is not a JSR, npm or web module",
                    "„" + shown + "“ ist kein JSR-, npm- oder Web-Modul"};
}

void requireForeignSpec(const std::string& spec, const std::string& program) {
    // The throwing form of the check that foreignSpecReason returns as text, so a spec shown as
    // blocked also fails when its command is built.
    if (auto problem = specProblem(spec, program)) throw LocalizedError(problem->first, problem->second);
}

// The module word of a spec: a registry specifier as a name, a web module as an address.
Operand moduleOperand(const std::string& word) {
    auto registry = DenoAdapter::module(word).registry;
    if (registry == DenoAdapter::Module::Registry::jsr || registry == DenoAdapter::Module::Registry::npm)
        return Operand::name(word);
    return Operand::address(word);
}

} // namespace

std::optional<std::string> DenoAdapter::foreignSpecReason(const std::string& spec, const std::string& program) {
    auto problem = specProblem(spec, program);
    if (!problem) return std::nullopt;
    return tr(problem->first, problem->second);
}

// ---- scan ----

fs::path DenoAdapter::binDirectory(const EnvironmentMap& environment, const std::string& fallbackHome) {
    // DENO_INSTALL_ROOT goes before HOME: "/opt/tools" gives "/opt/tools/bin", while HOME
    // "/home/u" gives "/home/u/.deno/bin". The fallback counts when neither variable is set.
    // scan() and locate() share this order.
    if (auto root = environment.find("DENO_INSTALL_ROOT"); root != environment.end())
        return fs::path(root->second + "/bin");
    if (auto home = environment.find("HOME"); home != environment.end()) return fs::path(home->second + "/.deno/bin");
    return fs::path(fallbackHome + "/.deno/bin");
}

std::vector<ManagedPackage> DenoAdapter::packages(const fs::path& binDirectory) {
    std::vector<std::string> names = FolderListing::visibleNames(binDirectory);
    if (names.empty()) return {};
    // Asked once for the folder, not per script, since replacing or deleting a file depends on the
    // rights of its folder. The packages share the answer.
    bool writable = WriteAccess::isWritable(binDirectory);
    std::vector<ManagedPackage> result;
    for (const auto& name : names) {
        fs::path path = binDirectory / name;
        auto found = script(path);
        // A program no command could name is left out: it can never be acted on.
        if (!found || !Operand::tryName(name)) continue;
        Module parsed = module(found->module);
        // Without the configuration deno writes for the program itself: the spec is what `deno install` needs.
        std::vector<std::string> words = found->flags;
        // specFlags takes the last word for the module and leaves it out. The module is therefore
        // appended before the call and once more after it, which leaves the flags without deno's
        // own configuration, followed by the module.
        words.push_back(found->module);
        words = specFlags(words, name);
        words.push_back(found->module);
        std::map<std::string, std::string> data{{"path", path.string()},
                                                {"module", found->module},
                                                {"registry", registryName(parsed.registry)},
                                                {"source", parsed.name},
                                                {"spec", shellJoined(words)}};
        std::vector<std::string> permissions;
        // These are picked out for the details view. The commands read their flags from "spec"
        // instead.
        for (const auto& flag : found->flags)
            if (flag == "-A" || text::startsWith(flag, "--allow-")) permissions.push_back(flag);
        if (!permissions.empty()) data["permissions"] = text::join(permissions, " ");
        // The text "true" is what scan, updateArguments and nativeDetails compare with; a pinned
        // program has no such entry.
        if (!parsed.version) data["unpinned"] = "true";
        // The identifier is the script's file name, not the module, because deno install --name
        // and deno uninstall both work on that name.
        result.emplace_back(ManagerKind::deno, name, std::nullopt, parsed.version.value_or(noVersion), std::nullopt,
                            false, ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_,
                            std::nullopt, found->module, homepage(parsed), UsageHints::creationDate(path), !writable,
                            std::move(data));
    }
    return result;
}

std::optional<std::string> DenoAdapter::latest(const Module& module, const ManagerContext& context) {
    // A name that no registry could hold (the wrapper script is the user's file) has no newest version; it
    // never becomes part of a request address.
    auto registryName = [](const std::string& name) {
        // Inside this function the lambda hides the static method of the same name. "@std/http"
        // and "oak" pass, "a/b/c" does not, since at most one slash is allowed. The dots the
        // pattern permits make the extra test for ".." necessary.
        static const Regex plain("^@?[A-Za-z0-9_][A-Za-z0-9_.-]*(/[A-Za-z0-9_][A-Za-z0-9_.-]*)?$", false);
        return plain.matches(name) && !text::contains(name, "..");
    };
    // A 404, or a document without "latest", knows no newest version. A request that failed and an answer
    // that is no such document are errors: the program was not checked, which is never "current".
    auto ask = [&](const char* endpoint, const std::string& path) -> std::optional<std::string> {
        auto body = ToolReleases::fetchChecked(context, endpoint, path);
        if (!body) return std::nullopt;
        try {
            return ParseSupport::decode(*body, "latest", [](const json& document) {
                return ParseSupport::optional<std::string>(document, "latest");
            });
        } catch (const ProcessError&) {
            // Turned into an error that names the host, so the warning shown for the scan tells
            // which service gave the unusable answer.
            throw AnswerError(WebAddress::hostOrAddress(ToolReleases::baseAddress(context.context, endpoint)),
                              "no usable “latest”", "kein brauchbares „latest“");
        }
    };
    switch (module.registry) {
    case Module::Registry::jsr:
        if (!registryName(module.name)) return std::nullopt;
        return ask(jsrEndpoint, "/" + module.name + "/meta.json");
    case Module::Registry::npm: {
        // The npm lookup takes its environment from the runner, so without one there is no answer
        // rather than a failure.
        if (!context.runner) return std::nullopt;
        auto versions = JSGlobal::latestVersions({module.name}, context.runner->environment, context.stop);
        auto found = versions.find(module.name);
        if (found == versions.end()) return std::nullopt;
        return found->second;
    }
    case Module::Registry::denoLand: {
        if (!registryName(module.name)) return std::nullopt;
        auto version = ask(moduleCDNEndpoint, "/" + module.name + "/meta/versions.json");
        // module() keeps versions without the "v", so the newest one has to lose it too before
        // scan() compares them. moduleSpec restores it for the command.
        if (version && text::startsWith(*version, "v")) version->erase(0, 1);
        return version;
    }
    case Module::Registry::url:
        return std::nullopt;
    }
    return std::nullopt;
}

DenoAdapter::Newest DenoAdapter::latestVersions(const std::vector<ManagedPackage>& packages,
                                                const ManagerContext& context) {
    // Packages without a "module" entry are left out, so positions here differ from those in the
    // package list. The ID travels with its module for that reason, and the answers are matched by
    // their index in this list.
    std::vector<std::pair<std::string, Module>> modules; // package ID, module
    for (const auto& package : packages)
        if (auto specifier = package.metadataEntry("module")) modules.emplace_back(package.id(), module(*specifier));
    auto asked = runBounded<std::string>(modules, context.stop, [&](const auto& entry, StopToken token) {
        // Each request gets a copy of the context holding the stop token of its own task.
        ManagerContext own = context;
        own.stop = token;
        return latest(entry.second, own);
    });
    // The failure goes back next to the versions instead of being thrown, so one request that
    // failed does not cost the other answers.
    Newest newest{{}, asked.failure};
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (asked.answers[i]) newest.versions[modules[i].first] = *asked.answers[i];
    return newest;
}

std::optional<fs::path> DenoAdapter::locate(const ExecutableLocator& locator) const {
    if (auto found = locator.locate("deno")) return found;
    const auto& environment = locator.baseEnvironment();
    // An installation by deno's own script puts the binary into this folder, which need not be
    // among the places the locator searches.
    fs::path candidate = binDirectory(environment, "") / "deno";
    if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

std::vector<ManagedPackage> DenoAdapter::scan(const ManagerContext& context) const {
    // The context's home folder is optional and serves as the last resort of binDirectory. The
    // runner is used without a test and must be set.
    std::string fallbackHome = context.context ? context.context->homeDirectory.string() : "";
    auto result = packages(binDirectory(context.runner->environment, fallbackHome));
    if (!context.options.checkOutdated || result.empty()) return result;
    auto newest = latestVersions(result, context);
    for (auto& package : result) {
        auto found = newest.versions.find(package.id());
        // A program without an answer, such as one from a plain web address, stays marked as not
        // checked instead of as current.
        if (found == newest.versions.end()) continue;
        package.latestVersion = found->second;
        package.outdatedChecked = true;
        // An unpinned program has the dash as its installed version, which cannot be compared. It
        // is given the newest version but does not count as outdated. A pinned 1.0.0 with 1.1.0
        // published does.
        bool unpinned = package.metadataEntry("unpinned") == std::optional<std::string>("true");
        package.isOutdated = !unpinned && VersionOrder::isNewer(found->second, package.installedVersion);
    }
    // The versions that were learnt stay; the programs are listed as not checked, with the first failure.
    throwIfNotChecked(result, newest.failure);
    return result;
}

// ---- commands ----

CommandArguments DenoAdapter::install(const std::string& name, const std::string& spec, bool reload) {
    auto words = ShellWords::split(spec);
    if (words.empty())
        throw LocalizedError("the install spec names no module", "die Installationsangabe nennt kein Modul");
    CommandArguments arguments{"install", "--global", "--force", "--name", Operand::name(name)};
    if (reload) arguments.add("--reload");
    std::vector<std::string> flags = specFlags(words, name);
    // A spec's own "--reload" is the one asked for.
    if (reload) std::erase(flags, std::string("--reload"));
    // Checks and appends the flags in one walk. A refused flag throws, so the half-built command
    // is dropped and not returned.
    if (auto problem = passFlags(flags, &arguments)) throw LocalizedError(problem->first, problem->second);
    // The module comes after the flags, because deno takes words behind it as arguments for the
    // program.
    arguments.add(moduleOperand(words.back()));
    return arguments;
}

std::vector<CommandArguments> DenoAdapter::updateArguments(const std::vector<ManagedPackage>& packages) const {
    std::vector<CommandArguments> commands;
    // One command per program, since deno install writes one script under one name. An unpinned
    // program keeps its spec and is reloaded, so that deno looks for the newest version again. A
    // pinned one with a known newest version gets that version written into its spec. Without a
    // known version the recorded spec is installed again with a reload.
    for (const auto& package : packages) {
        std::string recorded = package.metadataEntry("spec").value_or(package.identifier());
        if (package.metadataEntry("unpinned") == std::optional<std::string>("true"))
            commands.push_back(install(package.identifier(), recorded, true));
        else if (package.latestVersion)
            commands.push_back(
                install(package.identifier(), spec(recorded, Operand::version(*package.latestVersion).text()), false));
        else
            commands.push_back(install(package.identifier(), recorded, true));
    }
    return commands;
}

CommandArguments DenoAdapter::uninstallArguments(const ManagedPackage& package, bool) const {
    return {"uninstall", "--global", Operand::name(package.identifier())};
}

CommandArguments DenoAdapter::installArguments(const Packfile::Entry& entry, bool exactVersion) const {
    Operand name = Operand::name(entry.identifier);
    std::optional<std::string> wanted;
    // A version counts only if it was asked for exactly, is present and is not the dash. Otherwise
    // wanted stays empty, and the choices below depend on that.
    if (exactVersion && entry.version && *entry.version != noVersion) wanted = Operand::version(*entry.version).text();
    if (entry.spec) {
        // Comes before the spec is edited or installed, because install() checks the flags but not
        // whether the module is a registry or web module.
        requireForeignSpec(*entry.spec, entry.identifier);
        std::string chosen = wanted         ? spec(*entry.spec, wanted)
                             : exactVersion ? *entry.spec
                                            : spec(*entry.spec, std::nullopt);
        return install(name.text(), chosen, false);
    }
    std::string specifier = moduleSpec(moduleName(name.text()), wanted);
    // The check splits its input into shell words, so the specifier is quoted where needed to
    // remain one word.
    requireForeignSpec(shellQuoteIfNeeded(specifier), entry.identifier);
    // Neither --name nor --force is given: deno derives the program's name from the module and
    // leaves an existing program of that name in place.
    return {"install", "--global", moduleOperand(specifier)};
}

std::optional<ToolUpdate> DenoAdapter::toolUpdate(const fs::path&) const {
    return ToolUpdate{std::nullopt, {"upgrade"}, PrivilegeRequirement::none};
}

std::optional<std::string> DenoAdapter::latestToolVersion(const ManagerContext& context) const {
    return ToolReleases::gitHub("denoland/deno", context);
}

std::optional<std::string> DenoAdapter::updateBlockReason(const ManagedPackage& package) const {
    // Checks the program name, as this is the operand that install and uninstall pass on.
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<std::string> DenoAdapter::uninstallBlockReason(const ManagedPackage& package) const {
    return ManagerArguments::unsafeOperandReason(package.identifier());
}

std::optional<CommandArguments> DenoAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                    const std::string& version) const {
    auto recorded = package.metadataEntry("spec");
    // A plain web address has no part known to be its version, so a switch would install the same
    // thing again. Nothing is offered for it.
    if (!recorded || moduleOfSpec(*recorded).registry == Module::Registry::url) return std::nullopt;
    return install(package.identifier(), spec(*recorded, Operand::version(version).text()), false);
}

std::optional<CommandArguments> DenoAdapter::reinstallArguments(const ManagedPackage& package) const {
    // The reload makes deno fetch the module again instead of taking it from its cache, which may
    // be the reason for reinstalling.
    return install(package.identifier(), package.metadataEntry("spec").value_or(package.identifier()), true);
}

// ---- search, hints, details ----

std::vector<SearchResult> DenoAdapter::search(const std::string& query, int limit,
                                              const ManagerContext& context) const {
    std::string base = ToolReleases::baseAddress(context.context, jsrAPIEndpoint);
    if (base.empty()) return {};
    auto body =
        HTTPClient::get(WebAddress::withQuery(base + "/packages", {{"query", query}, {"limit", std::to_string(limit)}}),
                        15, {}, context.stop);
    // A request without a body counts as no results; a body that came goes to parseSearch.
    if (!body) return {};
    return parseSearch(*body);
}

std::vector<SearchResult> DenoAdapter::parseSearch(const std::string& data) {
    return ParseSupport::decode(data, "jsr search", [](const json& document) {
        const json& items = ParseSupport::requiredList(document, "items");
        std::vector<SearchResult> results;
        for (const auto& item : items) {
            // Scope and name are read as required because the identifier is built from them.
            // Description and version are optional, and an empty description counts as none.
            auto scope = ParseSupport::required<std::string>(item, "scope");
            auto name = ParseSupport::required<std::string>(item, "name");
            auto description = ParseSupport::optional<std::string>(item, "description");
            if (description && description->empty()) description.reset();
            auto version = ParseSupport::optional<std::string>(item, "latestVersion");
            // The leading "@" matters beyond display: when the result is installed, moduleName
            // recognises a JSR package by it.
            std::string identifier = "@" + scope + "/" + name;
            results.emplace_back(ManagerKind::deno, identifier, std::nullopt, version, description,
                                 std::string(jsrSite) + "/" + identifier, std::nullopt, false, true,
                                 tr("installs as “" + name + "”, asks for permissions when it runs",
                                    "wird als „" + name + "“ installiert, fragt beim Start nach Berechtigungen"));
        }
        return results;
    });
}

UsageHints DenoAdapter::usageHints(const ManagedPackage& package, const fs::path&) const {
    UsageHints hints;
    auto path = package.metadataEntry("path");
    if (!path) return hints;
    // The wrapper script is the one file known here, so it serves as executable, size and install
    // marker alike. The module's code in deno's cache is not part of the size.
    hints.executables = {*path};
    hints.commands = {package.identifier()};
    hints.sizePaths = {*path};
    hints.installMarker = fs::path(*path);
    return hints;
}

std::vector<DetailSection> DenoAdapter::nativeDetails(const ManagedPackage& package, const ManagerContext&) const {
    DetailSection section;
    section.title = "deno install";
    section.source = package.metadataEntry("path");
    if (auto value = package.metadataEntry("module")) section.fields.push_back({tr("Module", "Modul"), *value});
    if (auto value = package.metadataEntry("permissions"))
        section.fields.push_back({tr("Permissions", "Berechtigungen"), *value});
    if (package.metadataEntry("unpinned") == std::optional<std::string>("true"))
        section.fields.push_back(
            {tr("Version", "Version"), tr("not pinned – Deno took the newest at install time",
                                          "nicht festgelegt – Deno nahm beim Installieren die neueste")});
    if (auto value = package.metadataEntry("path")) section.fields.push_back({tr("Script", "Skript"), *value});
    // With none of the metadata entries present there is nothing to show, so no empty section is
    // returned.
    if (section.fields.empty()) return {};
    return {section};
}

} // namespace brindlewick
