#!/usr/bin/env bash
# Every C++ source of the tree must be as clang-format writes it (.clang-format).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
mapfile -t files < <(find bench engine fuzz launcher platform src tests tools \
    \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files checked"
