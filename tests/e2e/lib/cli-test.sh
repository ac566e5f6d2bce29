# Shared start of the command-line end-to-end tests: the built tool in $tool, a
# scratch folder as the working directory with a private HOME (removed on exit),
# and fail() for one-line failures.
set -euo pipefail

tool="$OSTREL_BUILD_DIR/ostrel_artefacts/Release/ostrel"
[ -x "$tool" ] || { echo "no ostrel tool at $tool"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
cd "$work"

fail() { echo "FAIL: $*"; exit 1; }
