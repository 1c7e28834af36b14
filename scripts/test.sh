#!/usr/bin/env bash
# Installs what is missing, builds, starts a Firebird server on 127.0.0.1 for the server-mode tests and runs
# every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

fbroot=$(mktemp -d /tmp/tessarin-fb.XXXXXX)
chmod 755 "$fbroot"
fbport=${TESSARIN_FB_PORT:-3057}
fbpassword=$(openssl rand -hex 12)
cleanup() { "$root"/scripts/firebird-test-server.sh stop "$fbroot" || true; rm -rf "$fbroot" || true; }
trap cleanup EXIT
scripts/firebird-test-server.sh start "$fbroot" "$fbport" "$fbpassword"

export TESSARIN_FB_SERVER="127.0.0.1/$fbport" TESSARIN_FB_USER=SYSDBA TESSARIN_FB_PASSWORD="$fbpassword"
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)"
