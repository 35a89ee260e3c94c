#!/bin/sh
# Installs the JavaScript package managers the tests run for real (pnpm 9, Yarn 1, Bun, Deno) with npm into
# one folder of the build tree, once: a second call finds them and returns at once. Several test processes
# may call it at the same time; a lock lets one install while the others wait. The caller bounds how long it
# may take.
#
#   install-js-tools.sh <folder>
#
# Prints the folder holding the programs (<folder>/node_modules/.bin) and exits 0 when all four are there;
# otherwise says on standard error what failed and exits 1. Whether the npm registry can be reached is the
# caller's question, asked with the tests' one probe (npmRegistryUnreachable) before it calls this script.
set -u

folder=${1:?usage: install-js-tools.sh <folder>}
bin="$folder/node_modules/.bin"

complete() {
    for tool in pnpm yarn bun deno; do
        [ -x "$bin/$tool" ] || return 1
    done
    return 0
}

if complete; then
    echo "$bin"
    exit 0
fi

mkdir -p "$folder" || exit 1
command -v npm >/dev/null 2>&1 || { echo "npm is not on PATH ($PATH), so the tools cannot be installed" >&2; exit 1; }

install() {
    complete && return 0
    # npm's own settings only: nothing from the user's configuration, a cache inside the folder.
    export npm_config_cache="$folder/npm-cache"
    export npm_config_userconfig="$folder/npmrc"
    export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false
    [ -f "$folder/package.json" ] || echo '{"name": "brindlewick-test-tools", "private": true}' >"$folder/package.json"
    npm install --prefix "$folder" --no-save --include=optional pnpm@9 yarn@1 bun deno >&2 || return 1
    complete || { echo "npm installed the tools, but not every program is there" >&2; return 1; }
}

# flock is util-linux's; without it (macOS) a folder made with mkdir, which only one caller can make, is the lock.
if command -v flock >/dev/null 2>&1; then
    exec 9>"$folder/.install-lock"
    flock 9
else
    until mkdir "$folder/.install-lock.d" 2>/dev/null; do sleep 1; done
    trap 'rmdir "$folder/.install-lock.d"' EXIT
fi
install
status=$?
[ $status -eq 0 ] && echo "$bin"
exit $status
