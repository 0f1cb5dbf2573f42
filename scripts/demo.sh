#!/usr/bin/env bash
# Starts a loopback demo FTP server with a sample tree, a private settings store that names it,
# and lumo on that store. The server stops when the demo ends.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
demo=$(cd "$build" && pwd)/demo
root=$demo/root
config=$demo/config
mkdir -p "$demo"

portfile=$demo/port
rm -f "$portfile"
/usr/bin/python3 "$here/ftp_server.py" --root "$root" --user demo --password demo --port-file "$portfile" \
    2>"$demo/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT INT TERM
mkdir -p "$root"
for _ in $(seq 100); do
    [ -s "$portfile" ] && break
    sleep 0.05
done
[ -s "$portfile" ] || { echo "demo: the FTP server did not start; see $demo/server.log" >&2; exit 1; }
port=$(cat "$portfile")
/usr/bin/python3 "$here/demo_setup.py" "$root" "$config" "$port" "$demo/downloads"

export LUMO_CONFIG_DIR=$config
echo "demo: FTP server ftp://demo:demo@127.0.0.1:$port/ serving $root"
echo "demo: settings store $config/lumo.reg (host 'デモサーバー')"
echo "demo: from a terminal: LUMO_CONFIG_DIR=$config $(cd "$build" && pwd)/tools/lumo-cli デモサーバー ls"
lumo=$build/app/lumo
if [ -x "$lumo" ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        echo "demo: no display here; lumo runs under xvfb-run"
        xvfb-run -a "$lumo"
    else
        "$lumo"
    fi
else
    echo "demo: lumo's window is not built yet; the server and the store are ready."
    echo "demo: press Ctrl+C to stop the server."
    wait $server
fi
