#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh wrote into DIR.
#
#   check-package.sh validate DIR   the AppStream metainfo (appstreamcli), the
#                                   desktop entry (desktop-file-validate) and
#                                   the package (lintian: no error)
#   check-package.sh install DIR    installs it with apt-get, asks the installed
#                                   /usr/bin/tavrimail for its version, starts it
#                                   under a private Xvfb on an empty profile until
#                                   its window shows, stops it, and purges the
#                                   package and whatever its installation added
#
# "install" changes the system's packages: it needs root and exits 77
# (skipped) otherwise, or when a tavrimail package is already installed. Every
# step is bounded in time and everything is undone on exit, whatever happens.
set -euo pipefail
mode=${1:?usage: check-package.sh validate|install DIR}
dir=$(cd "${2:?usage: check-package.sh validate|install DIR}" && pwd)
shopt -s nullglob
debs=("$dir"/tavrimail_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-package: expected one tavrimail_*.deb in $dir, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

validate() {
  local stage=$dir/stage
  appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
  desktop-file-validate "$stage"/usr/share/applications/tavrimail.desktop
  echo "desktop-file-validate: ok"
  # lintian warns when it runs as root; that warning is not about the package.
  lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2)
  echo "lintian: no error on $(basename "$deb")"
}

install_and_start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the package needs root (this test installs into the system)"
    exit 77
  fi
  if dpkg-query -W -f='${Status}' tavrimail 2>/dev/null | grep -q "ok installed"; then
    echo "SKIPPED: a tavrimail package is already installed on this machine; it is left as it is"
    exit 77
  fi

  # Globals, so that the exit trap still sees them.
  app_group="" xvfb_pid="" installed=0
  tmp=$(mktemp -d)
  dpkg-query -W -f='${Package}\n' | sort > "$tmp/before"

  cleanup() {
    if [ -n "$app_group" ]; then kill -KILL -- "-$app_group" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    if [ "$installed" = 1 ]; then
      # The package and every package its installation brought in.
      dpkg-query -W -f='${Package}\n' | sort > "$tmp/after"
      mapfile -t added < <(comm -13 "$tmp/before" "$tmp/after")
      timeout 300 apt-get purge -y -q -o DPkg::Lock::Timeout=120 tavrimail "${added[@]}" >/dev/null || true
      installed=0
    fi
    rm -rf "$tmp"
  }
  trap cleanup EXIT

  export DEBIAN_FRONTEND=noninteractive
  installed=1
  timeout 300 apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb"

  local answer
  answer=$(timeout 30 /usr/bin/tavrimail --version)
  echo "tavrimail --version: $answer"
  if ! grep -q "^tavrimail $version" <<<"$answer"; then
    echo "check-package: /usr/bin/tavrimail --version did not name version $version" >&2
    exit 1
  fi

  # A private display, and an empty profile in a private session bus.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  local display=""
  for _ in $(seq 100); do
    display=$(cat "$tmp/display")
    [ -n "$display" ] && break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "check-package: Xvfb did not start" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache \
    XDG_RUNTIME_DIR=$tmp/runtime DISPLAY=:$display QT_QPA_PLATFORM=xcb \
    setsid dbus-run-session -- /usr/bin/tavrimail >"$tmp/app.log" 2>&1 &
  app_group=$!

  local shown=0
  for _ in $(seq 600); do
    if xwininfo -display ":$display" -root -tree 2>/dev/null | grep -q '"TAVRIMAIL"'; then
      shown=1
      break
    fi
    if ! kill -0 "$app_group" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ "$shown" != 1 ]; then
    echo "check-package: the installed application showed no window within 60 s" >&2
    cat "$tmp/app.log" >&2
    exit 1
  fi
  echo "the installed application shows its window \"TAVRIMAIL\" on an empty profile"

  kill -TERM -- "-$app_group" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$app_group" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$app_group" 2>/dev/null || true
  wait "$app_group" 2>/dev/null || true
  app_group=""

  cleanup
  trap - EXIT
  if dpkg-query -W -f='${Status}' tavrimail 2>/dev/null | grep -q "ok installed" || [ -e /usr/bin/tavrimail ]; then
    echo "check-package: the package is still installed after the purge" >&2
    exit 1
  fi
  echo "purged: tavrimail $version"
}

case $mode in
  validate) validate ;;
  install) install_and_start ;;
  *) echo "usage: check-package.sh validate|install DIR" >&2; exit 2 ;;
esac
