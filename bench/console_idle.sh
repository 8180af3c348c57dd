#!/bin/sh
# CPU time of the console demo idling in a terminal (tmux) for a while with
# no input: user + system seconds and the share of one core.
# Usage: bench/console_idle.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?build folder}
seconds=${2:-10}
socket="zova-idle-$$"
out=$(mktemp)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -f "$out"' EXIT
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "/usr/bin/time -f '%U %S %e' -o '$out' '$build/zova_console_demo'"
sleep 1
sleep "$seconds"
tmux -L "$socket" send-keys -t 0 Escape
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
read -r user sys elapsed < "$out"
awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN {
  printf "user %.2f s, system %.2f s over %.1f s: %.3f%% of a core\n", u, s, e, 100 * (u + s) / e }'
