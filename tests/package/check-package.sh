#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it declares and holds.
#   check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$out" -maxdepth 1 -name "tabel_${version}_*.deb" | head -n 1)
[ -n "$deb" ] || fail "no tabel_${version}_*.deb in $(ls "$out")"

info=$(dpkg-deb --info "$deb")
[ "$(dpkg-deb --field "$deb" Package)" = tabel ] || fail "package name: $(dpkg-deb --field "$deb" Package)"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb --field "$deb" Version)"
depends=$(dpkg-deb --field "$deb" Depends)
for p in libqt6widgets6 libqt6sql6 libqt6sql6-odbc libqt6printsupport6 libqt6charts6 qt6-translations-l10n unixodbc odbcinst odbc-postgresql \
         libxlsxwriter4 fonts-liberation fonts-dejavu-core; do
  grep -Eq "(^|, )$p(,|$| )" <<<"$depends" || fail "Depends lacks $p: $depends"
done
grep -q ' postinst' <<<"$info" || fail "no postinst in the control part"
postinst=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst)
grep -q 'PostgreSQL Unicode' <<<"$postinst" || fail "postinst does not register the ODBC driver"

contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/tabel ./usr/bin/tabel-db ./usr/share/applications/tabel.desktop \
         ./usr/share/icons/hicolor/scalable/apps/tabel.svg; do
  grep -q " $f\$" <<<"$contents" || fail "missing $f in: $contents"
done
grep -Eq '^-rwxr-xr-x .* ./usr/bin/tabel$' <<<"$contents" || fail "tabel is not executable"

mkdir "$out/root"
dpkg-deb --extract "$deb" "$out/root"
desktop="$out/root/usr/share/applications/tabel.desktop"
grep -qx 'Exec=tabel' "$desktop" || fail "desktop entry does not start tabel"
grep -qx 'Icon=tabel' "$desktop" || fail "desktop entry has no icon"
grep -Eq '^Categories=(.*;)?Office;' "$desktop" || fail "desktop entry is not under Office"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
# The packaged administrator's command runs (and answers a wrong call with its usage).
if "$out/root/usr/bin/tabel-db" >"$out/usage" 2>&1; then fail "tabel-db without arguments succeeded"; fi
grep -q 'tabel-db check DATABASE SERVER' "$out/usage" || fail "tabel-db usage: $(cat "$out/usage")"
echo "package: $(basename "$deb") ok"
