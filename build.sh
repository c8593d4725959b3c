#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Vardune and then:
#   ./build.sh run     starts the game
#   ./build.sh test    runs every test: a normal build, a sanitizer build and the fuzz targets
#   ./build.sh bench   runs the benchmarks and prints their ratio table
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
          libsdl2-dev libsdl2-mixer-dev libenet-dev zlib1g-dev libpng-dev libpixman-1-dev
          libfreetype-dev fonts-dejavu-core librsvg2-bin
          libgtest-dev libgmock-dev libbenchmark-dev clang-format
          xvfb xauth xdotool imagemagick locales)

as_root() {
    if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# The sync-log tests check that a comma-decimal locale prints numbers as the "C" locale does.
ensure_comma_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return
    as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

jobs=$(nproc)

configure_and_build() {  # folder, then extra CMake arguments
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

install_missing
case "$mode" in
run)
    configure_and_build build
    cd build/game
    exec ./vardune
    ;;
test)
    ensure_comma_locale
    bash tests/check_format.sh
    configure_and_build build -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
    ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
    configure_and_build build-sanitize -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVARDUNE_SANITIZE=ON -DVARDUNE_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --timeout 900
    bash fuzz/run.sh build-sanitize/fuzz "${FUZZ_SECONDS:-60}"
    ASAN_OPTIONS=detect_leaks=1 bash tests/runner/across_builds.sh build/tests/matchrunner \
        build-sanitize/tests/matchrunner build/across-builds
    ;;
bench)
    configure_and_build build -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
    bash bench/run.sh build/bench
    ;;
*)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
