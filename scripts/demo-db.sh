#!/usr/bin/env bash
# Creates the demo database (mirel_erp by default) with the schema and the demo
# data when it does not exist yet; an existing database only gets the schema
# brought up to date, its data stays as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
database=${1:-mirel_erp}
export PGPASSWORD=kelbrow PGOPTIONS="-c client_min_messages=warning" PGCLIENTENCODING=UTF8
psql_sys() { psql -q -X -v ON_ERROR_STOP=1 -h localhost -p 5432 -U sys "$@"; }

if [ "$(psql_sys -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = '$database'")" != 1 ]; then
  # UTF-8 and a collation every Debian machine has, whatever the cluster's locale.
  psql_sys -d postgres -c "CREATE DATABASE \"$database\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"
  psql_sys -d "$database" -f "$root/data/schema.sql" >/dev/null
  psql_sys -d "$database" -f "$root/data/demo.sql" >/dev/null
  echo "demo-db: created $database with the demo data"
else
  psql_sys -d "$database" -f "$root/data/schema.sql" >/dev/null 2>&1
fi
