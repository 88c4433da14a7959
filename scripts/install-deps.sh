#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test TAVRIMAIL.
# Idempotent: when every package is already there it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-dialogs
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtquick-shapes qml6-module-qttest
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins
  qcoro-qt6-dev qtkeychain-qt6-dev libgumbo-dev libcurl4-openssl-dev libssl-dev
  fonts-material-design-icons-iconfont
  libgtest-dev libgmock-dev libbenchmark-dev libgmime-3.0-dev
  dovecot-imapd python3-aiosmtpd python3-dnslib gnome-keyring dbus dbus-x11 libsecret-tools
  xvfb xauth libgl1-mesa-dri libegl1 openssl ca-certificates
  dpkg-dev lintian appstream desktop-file-utils x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
