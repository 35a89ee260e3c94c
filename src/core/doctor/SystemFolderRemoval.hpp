#pragma once
// The check that keeps `doctor fix` away from system folders: a step whose commands remove folders
// recursively outside the home folder is for the user to run by hand, whatever the report says.
#include <string>
#include <vector>

namespace brindlewick {

// True when a line removes folders recursively ("rm -r", "rm -rf", "rm --recursive", with or without "sudo",
// in any simple command of the line) and names an absolute path, a relative one, or a path in the home
// folder ("~/", "$HOME/", "${HOME}/") that climbs out of it with ".." or is computed by a command
// substitution.
bool deletesSystemFolders(const std::vector<std::string>& commands);

} // namespace brindlewick
