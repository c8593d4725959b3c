#!/usr/bin/env bash
# Fails when game code outside the platform layer includes SDL, SDL_mixer, or socket, dirent
# or unistd headers: those belong to platform/os/ (and to tools and benchmarks).
set -euo pipefail
root=$1
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[_.]|sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h|dirent\.h|unistd\.h|sys/un\.h)'
found=0
for folder in platform engine src launcher; do
    [ -d "$root/$folder" ] || continue
    while IFS= read -r file; do
        case "$file" in "$root/platform/os/"*) continue ;; esac
        if grep -nE "$pattern" "$file"; then
            echo "  in $file" >&2
            found=1
        fi
    done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \))
done
if [ "$found" -ne 0 ]; then
    echo "system headers outside platform/os/" >&2
    exit 1
fi
echo "no system headers outside platform/os/"
