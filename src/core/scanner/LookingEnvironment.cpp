#include "core/scanner/LookingEnvironment.hpp"

#include "core/util/OwnTemporaryFolder.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

LookingEnvironment::LookingEnvironment(const std::map<std::string, std::string>& environment) {
    // pip: no HTTP cache and no check for a newer pip, both of which write into ~/Library/Caches/pip
    // (~/.cache/pip elsewhere) on every `pip list`.
    variables_["PIP_NO_CACHE_DIR"] = "1";
    variables_["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    // npm: no check for a newer npm (its stamp file lies in the cache folder).
    variables_["npm_config_update_notifier"] = "false";

    try {
        folder_ = std::make_unique<OwnTemporaryFolder>(environment, "looking");
    } catch (const LocalizedError&) {
        return;
    }
    const fs::path& folder = folder_->path();
    // cpanm makes ~/.cpanm/work/<time>.<pid>/build.log and the links beside it on every run, `--version`
    // included; PERL_CPANM_HOME is where it puts them instead.
    variables_["PERL_CPANM_HOME"] = (folder / "cpanm").string();
    // npm writes a debug log of every run into its cache folder (~/.npm/_logs) and the registry's answers of
    // `npm outdated` into the cache itself.
    variables_["npm_config_cache"] = (folder / "npm").string();
}

LookingEnvironment::~LookingEnvironment() = default;

} // namespace brindlewick
