#pragma once
// Names that reach a manager's argument list come from the command line, packfiles, catalogues and the
// managers' own output. A name that starts with "-" would be read as an option, and control characters have
// no place in a package name, so such names never become operands.
#include <optional>
#include <string>
#include <string_view>

namespace brindlewick::ManagerArguments {

// True when `name` may be handed to a manager as an operand: not empty, no leading "-", plain text (the one
// rule: text::isPlainText).
bool isSafeOperand(std::string_view name);

// The user text refusing an unsafe name: "“<name>” is not a valid package name" (control characters and
// invisible marks shown escaped, text::withInvisiblesEscaped), or nothing for a safe name.
std::optional<std::string> unsafeOperandReason(std::string_view name);

// True when `version` may be handed to a manager inside an argument (npm's name@version, pip's
// name==version, gem's --version value …): not empty, no leading "-", no white space and no control
// characters. Versions come from registries, packfiles and the store of replaced versions, so they are
// checked like names.
bool isSafeVersion(std::string_view version);

// True when a text taken from a manager's or a registry's answer can stand as a version: a safe version of
// at most 128 bytes. Anything else (a whole document, a sentence, control characters) is no version.
bool isPlausibleVersion(std::string_view version);

// The user text refusing an unsafe version: "“<version>” is not a valid version" (control characters and
// invisible marks shown escaped), or nothing for a safe version.
std::optional<std::string> unsafeVersionReason(std::string_view version);

} // namespace brindlewick::ManagerArguments
