#!/usr/bin/env bash
# Download speed of lumo's engine against curl, both fetching the same file from pyftpdlib on
# 127.0.0.1 into a file on the same disk. Usage: bench/download_vs_curl.sh [build-dir] [MiB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(dirname "$here")"
build="$(cd "${1:-$src/build}" && pwd)"
mib="${2:-1024}"
work="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

driver="$work/download_driver"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -I"$src" "$here/download_driver.cpp" -o "$driver" \
    "$build/liblumo_core.a" $(pkg-config --cflags --libs Qt6Core Qt6Network)

mkdir -p "$work/root" "$work/lumo" "$work/curl" "$work/config"
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/root/big.bin"
size="$(stat -c %s "$work/root/big.bin")"
/usr/bin/python3 "$src/scripts/ftp_server.py" --root "$work/root" --port 0 --port-file "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"

best() { sort -n | head -1; }
runs=3
lumo_times=()
lumo_whole=()
curl_times=()
for _ in $(seq "$runs"); do
    rm -f "$work/lumo/big.bin" "$work/curl/big.bin"
    start="$(date +%s%N)"
    ms="$(LUMO_CONFIG_DIR="$work/config" QT_QPA_PLATFORM=offscreen "$driver" "$port" lumo lumo big.bin "$size" "$work/lumo" 1)"
    lumo_whole+=("$(( ($(date +%s%N) - start) / 1000000 ))")
    lumo_times+=("$ms")
    cmp -s "$work/root/big.bin" "$work/lumo/big.bin" || { echo "lumo: file differs" >&2; exit 1; }
    start="$(date +%s%N)"
    curl -s --ftp-pasv -o "$work/curl/big.bin" "ftp://lumo:lumo@127.0.0.1:$port/big.bin"
    curl_times+=("$(( ($(date +%s%N) - start) / 1000000 ))")
done
lumo_ms="$(printf '%s\n' "${lumo_times[@]}" | best)"
whole_ms="$(printf '%s\n' "${lumo_whole[@]}" | best)"
curl_ms="$(printf '%s\n' "${curl_times[@]}" | best)"
rate() { awk -v b="$size" -v ms="$1" 'BEGIN { printf "%.1f", (b / 1048576) / (ms / 1000) }'; }
echo "file: $mib MiB, best of $runs"
echo "lumo, transfer only: ${lumo_ms} ms ($(rate "$lumo_ms") MiB/s)"
echo "lumo, whole process (start, login, first listing, transfer): ${whole_ms} ms ($(rate "$whole_ms") MiB/s)"
echo "curl, whole process: ${curl_ms} ms ($(rate "$curl_ms") MiB/s)"
