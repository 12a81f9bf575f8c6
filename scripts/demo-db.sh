#!/usr/bin/env bash
# Creates the demo database (mirel_erp by default) when it does not exist yet:
# the ERP stand-ins, then the program's objects through `tabel-db upgrade` (the
# same step a plant's database goes through), then the demo data, and last the
# server administrator's upgrade that protects the change history from the
# program's login, owns the database by the role tabel_owner and gives each role
# a login of its own (--role-logins). An existing database only gets the
# program's objects brought up to date and protected; its data stays.
# The administrator is the local set-up's tabel_admin (scripts/setup.sh);
# TABEL_DB_ADMIN_USER and TABEL_DB_ADMIN_PASSWORD name another.
# Needs tabel-db: from the build tree (scripts/build.sh) or installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
database=${1:-mirel_erp}
admin_user=${TABEL_DB_ADMIN_USER:-tabel_admin}
export TABEL_DB_ADMIN_PASSWORD=${TABEL_DB_ADMIN_PASSWORD:-tabel_admin}
export PGPASSWORD=kelbrow PGOPTIONS="-c client_min_messages=warning" PGCLIENTENCODING=UTF8
psql_sys() { psql -q -X -v ON_ERROR_STOP=1 -h localhost -p 5432 -U sys "$@"; }
psql_admin() { PGPASSWORD=$TABEL_DB_ADMIN_PASSWORD psql -q -X -v ON_ERROR_STOP=1 -h localhost -p 5432 -U "$admin_user" "$@"; }

tabel_db="${TABEL_BUILD_DIR:-$root/build}/dbtool/tabel-db"
[ -x "$tabel_db" ] || tabel_db=$(command -v tabel-db || true)
[ -n "$tabel_db" ] || { echo "demo-db: tabel-db not found; run scripts/build.sh first" >&2; exit 1; }

# The demo's ERP tables are stand-ins, so its workers are linked to ERP persons.
upgrade() {
  local report
  report=$("$tabel_db" upgrade "$database" localhost --with-erp-link "$@") || { echo "$report" >&2; exit 1; }
}

if [ "$(psql_sys -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$database'")" != 1 ]; then
  # UTF-8 and a collation every Debian machine has, whatever the cluster's locale.
  psql_sys -d postgres -c "CREATE DATABASE \"$database\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"
  psql_sys -d "$database" -f "$root/data/erp-standins.sql" >/dev/null
  upgrade
  psql_sys -d "$database" -f "$root/data/demo.sql" >/dev/null
  # The demo plant's history starts after its data, as a plant's starts with the upgrade.
  psql_admin -d "$database" -c "TRUNCATE accounts_dep.change_history RESTART IDENTITY"
  upgrade --admin-user "$admin_user" --role-logins
  echo "demo-db: created $database with the demo data"
else
  # By the administrator: once protected, the database is no longer the program login's.
  psql_admin -d "$database" -f "$root/data/erp-standins.sql" >/dev/null
  upgrade --admin-user "$admin_user" --role-logins
fi
