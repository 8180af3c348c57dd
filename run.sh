#!/usr/bin/env bash
# Installs what is missing, builds ZOVA and starts it; arguments go to zova.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target zova
exec build/zova "$@"
