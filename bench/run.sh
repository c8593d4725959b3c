#!/usr/bin/env bash
# Runs every benchmark binary in a folder; each prints its own ratio lines at the end.
set -euo pipefail
dir=$1
shopt -s nullglob
for bench in "$dir"/bench_*; do
    [ -x "$bench" ] && "$bench"
done
