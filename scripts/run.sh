#!/usr/bin/env bash
# Sets everything up, builds, prepares the local demo database and starts Табель
# with its built-in connection (database mirel_erp on localhost).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/demo-db.sh" mirel_erp
tabel="${TABEL_BUILD_DIR:-$root/build}/app/tabel"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop: run on a virtual display (scripts/setup.sh installed Xvfb).
  echo "run: no display found; starting on a virtual display (xvfb-run)" >&2
  exec xvfb-run -a "$tabel"
fi
exec "$tabel"
