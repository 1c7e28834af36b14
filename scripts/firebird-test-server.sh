#!/usr/bin/env bash
# Starts a private Firebird server on 127.0.0.1 for the tests that reach the file database through a server.
# Usage: firebird-test-server.sh start|stop ROOT PORT PASSWORD
set -euo pipefail
cmd=${1:?start or stop}; root=${2:?root folder}; port=${3:-3057}; password=${4:-tessarin-test}
fbhome=/usr/lib/x86_64-linux-gnu/firebird/3.0

case "$cmd" in
stop)
  if [ -f "$root/server.pid" ]; then
    pid=$(cat "$root/server.pid")
    kill "$pid" 2>/dev/null || true
    # The server still writes its lock files while it ends: wait for it before the folder is removed.
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$root/server.pid"
  fi
  exit 0 ;;
start) ;;
*) echo "usage: $0 start|stop ROOT PORT PASSWORD" >&2; exit 2 ;;
esac

"$0" stop "$root"
mkdir -p "$root/lock" "$root/tmp"
for f in firebird.msg intl plugins lib UDF plugins.conf fbtrace.conf; do
  [ -e "$root/$f" ] || ln -s "$fbhome/$f" "$root/$f"
done
# The server's own copy of the security database: the system's one is shared with every other server started so.
cat > "$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
UdfAccess = None
SecurityDatabase = $root/security3.fdb
CONF
cat > "$root/databases.conf" <<CONF
security.db = $root/security3.fdb
CONF
cp -f /var/lib/firebird/3.0/system/security3.fdb "$root/security3.fdb"
chmod 600 "$root/security3.fdb"

export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"
printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$password" \
  | isql-fb -q -user SYSDBA "$root/security3.fdb" >/dev/null
nohup /usr/sbin/firebird >"$root/server.log" 2>&1 &
echo $! > "$root/server.pid"
for _ in $(seq 1 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then exit 0; fi
  sleep 0.1
done
echo "The Firebird test server did not start; see $root/server.log" >&2
exit 1
