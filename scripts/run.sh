#!/usr/bin/env bash
# Installs what is missing, builds, creates a demo installation next to the built program when there is none,
# and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

bin=build/bin
if [ "${1:-}" = "--new-demo" ]; then
  # Removes the demo installation so that a new one is made below.
  rm -f "$bin"/{LtrBase.BKP,BASEFILE.FDB,PRINT.BD,install.ini,v.ini,options.ini,optiontable.ini,apidata.ini,BASE.pat,fb.ini}
fi
if [ ! -e "$bin/LtrBase.BKP" ]; then
  admin="Администратор"
  password=$(openssl rand -base64 9)
  printf '%s\n' "$password" | "$bin/tessarin-newbase" "$bin" --admin "$admin"
  echo
  echo "A demo installation was created in $bin."
  echo "Log in as: $admin"
  echo "Password:  $password"
  echo "(It is shown only now. To start over, run: scripts/run.sh --new-demo)"
  echo
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Tessarin needs a graphical display: no DISPLAY or WAYLAND_DISPLAY is set." >&2
  exit 2
fi
exec "$bin/tessarin"
