#!/usr/bin/env bash
# Fails when a C++ file under source/, tools/, tests/, bench/ or fuzz/ is not laid
# out as .clang-format says (clang-format 14, Debian 12's). Lists the files and
# the command that formats them. Run by `make hardening`.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is missing (make setup installs it)" >&2
    exit 1
fi

mapfile -d '' files < <(git ls-files -z -- 'source/*.h' 'source/*.cpp' 'tools/*.h' 'tools/*.cpp' \
    'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')

unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done

if ((${#unformatted[@]})); then
    echo "check-format: ${#unformatted[@]} file(s) not formatted:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "check-format: clang-format -i ${unformatted[*]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
