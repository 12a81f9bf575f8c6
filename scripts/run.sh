#!/usr/bin/env bash
# Sets everything up, builds, prepares the local demo database and starts Табель
# with its built-in connection (database mirel_erp on localhost).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/demo-db.sh" mirel_erp
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display found; start it from a desktop session or under xvfb-run" >&2
fi
exec "${TABEL_BUILD_DIR:-$root/build}/app/tabel"
