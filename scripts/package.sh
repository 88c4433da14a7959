#!/usr/bin/env bash
# Builds the Debian package of TAVRIMAIL: a Release build of the application
# alone (no sanitizers, Debian's hardening flags), installed under /usr into a
# staging tree and packed with dpkg-deb. Its dependencies are the shared
# libraries of the binary (dpkg-shlibdeps) plus the packages of every QML
# module the screens import, followed through the modules' own imports, and
# the platform plugins.
#
#   scripts/package.sh [OUT_DIR]        (default: build-package)
#
# Writes OUT_DIR/tavrimail_<version>_<arch>.deb and keeps the staging tree in
# OUT_DIR/stage and the build in OUT_DIR/release (BUILD_DIR overrides it; a
# later run rebuilds only what changed). TAVRI_BUILD_JOBS bounds the jobs as
# for scripts/build.sh; TAVRI_PACKAGE_MAINTAINER sets the Maintainer field.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-package}" && cd "${1:-$root/build-package}" && pwd)
build=${BUILD_DIR:-$out/release}
stage=$out/stage
maintainer=${TAVRI_PACKAGE_MAINTAINER:-Equipe TAVRIMAIL <equipe@tavrimail.example.org>}
umask 022

"$root/scripts/install-deps.sh"

# Only the application target: the tests and tools of this tree are not
# packed, and a build of the app alone keeps the package cheap in the test run.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTAVRI_SANITIZE=OFF -DTAVRI_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS=-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build "$build" --target tavrimail --parallel "${TAVRI_BUILD_JOBS:-$(nproc)}"

rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --strip >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
doc=$stage/usr/share/doc/tavrimail
mkdir -p "$doc" "$stage/DEBIAN"
gzip -9n "$stage/usr/share/man/man1/tavrimail.1"
install -m 644 "$root/packaging/debian/copyright" "$doc/copyright"

# The changelog's date is the last commit's, so that the same sources give
# the same package.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$maintainer/" -e "s/@DATE@/$(LC_ALL=C date -R -u -d "@$epoch")/" \
  "$root/packaging/debian/changelog.in" | gzip -9n > "$doc/changelog.gz"

# Shared libraries: dpkg-shlibdeps wants a source package around the binary.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: tavrimail\n\nPackage: tavrimail\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O "$stage/usr/bin/tavrimail" 2>"$work/shlibdeps.log" \
  | sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; exit 1; }

# QML modules: those the screens import, and those they import in turn
# (their qmldir's "import" and "depends" lines), each mapped to the package
# that ships its qmldir.
qml_root=$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/qml")
mapfile -t pending < <(grep -rhoE '^import +[A-Za-z][A-Za-z0-9.]*' "$root/src/screens" --include='*.qml' \
  | awk '{print $2}' | grep -v '^Tavrimail$' | sort -u)
declare -A seen=()
qml_packages=()
while [ ${#pending[@]} -gt 0 ]; do
  module=${pending[0]}
  pending=("${pending[@]:1}")
  [ -n "${seen[$module]:-}" ] && continue
  seen[$module]=1
  qmldir=$qml_root/${module//.//}/qmldir
  if [ ! -f "$qmldir" ]; then
    echo "package.sh: the QML module $module has no $qmldir" >&2
    exit 1
  fi
  qml_packages+=("$(dpkg-query -S "$qmldir" | sed 's/:.*//' | head -1)")
  mapfile -t -O "${#pending[@]}" pending < <(awk '$1 == "import" || $1 == "depends" {print $2}' "$qmldir")
done
# The X11 platform plugin; the Material icon font is built into the binary.
runtime=$(printf '%s\n' "${qml_packages[@]}" qt6-qpa-plugins | sort -u | paste -sd, - | sed 's/,/, /g')

installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
{
  echo "Package: tavrimail"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $installed_size"
  echo "Depends: $shlibs, $runtime"
  echo "Recommends: gnome-keyring | kwalletmanager, qt6-wayland, qt6-image-formats-plugins"
  echo "Section: mail"
  echo "Priority: optional"
  echo "Homepage: https://tavrimail.example.org/"
  printf 'Description: '
  cat "$root/packaging/debian/description"
} > "$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

deb=$out/tavrimail_${version}_${arch}.deb
rm -f "$out"/tavrimail_*.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
