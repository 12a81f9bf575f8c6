#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) for building, running and testing Табель:
# packages (with xvfb and xauth for xvfb-run on machines without a desktop),
# the ODBC driver name the application asks for, a running local
# PostgreSQL on port 5432 and the role the connection string signs in with.
# Safe to run again: every step checks first and skips what is already in place.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6sql6-odbc qt6-base-dev-tools qt6-charts-dev
  unixodbc unixodbc-dev odbc-postgresql
  postgresql libpq-dev libxlsxwriter-dev fonts-dejavu-core fonts-liberation
  qt6-translations-l10n
  xvfb xauth unzip poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# unixODBC matches driver names regardless of case, so Debian's "PostgreSQL Unicode"
# answers DRIVER={PostgreSQL UNICODE}; register it when the package did not.
if ! odbcinst -q -d 2>/dev/null | grep -qi '^\[PostgreSQL Unicode\]'; then
  lib=$(find /usr/lib -name psqlodbcw.so 2>/dev/null | head -n 1)
  [ -n "$lib" ] || { echo "setup: psqlodbcw.so not found" >&2; exit 1; }
  printf '[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=%s\nSetup=%s\n' \
    "$lib" "$(dirname "$lib")/libodbcpsqlS.so" >/tmp/tabel-odbcinst.ini
  odbcinst -i -d -f /tmp/tabel-odbcinst.ini >/dev/null
fi

pg_version=$(ls /usr/lib/postgresql | sort -n | tail -n 1)
if ! pg_lsclusters -h | awk '{print $1" "$2}' | grep -q "^${pg_version} main$"; then
  pg_createcluster "$pg_version" main --port=5432 >/dev/null
fi
if ! pg_lsclusters -h | awk -v v="$pg_version" '$1==v && $2=="main" {print $4}' | grep -q online; then
  pg_ctlcluster "$pg_version" main start
fi
for _ in $(seq 1 30); do
  su postgres -c "pg_isready -q -h localhost -p 5432" && break
  sleep 1
done

su postgres -c "psql -q -p 5432 -tAc \"SELECT 1 FROM pg_roles WHERE rolname='sys'\"" | grep -q 1 ||
  su postgres -c "psql -q -p 5432 -c \"CREATE ROLE sys LOGIN CREATEDB PASSWORD 'kelbrow'\""

# A server administrator the scripts and tests sign in as over TCP with a password
# (the cluster's own postgres has none): it protects the demo and test databases'
# change history (`tabel-db upgrade ... --admin-user tabel_admin`). Local only.
su postgres -c "psql -q -p 5432 -tAc \"SELECT 1 FROM pg_roles WHERE rolname='tabel_admin'\"" | grep -q 1 ||
  su postgres -c "psql -q -p 5432 -c \"CREATE ROLE tabel_admin LOGIN SUPERUSER PASSWORD 'tabel_admin'\""
