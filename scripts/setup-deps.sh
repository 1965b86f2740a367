#!/usr/bin/env bash
# Installs every Debian package the suite builds, runs and tests with.
# Idempotent: silent and quick when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6opengl6-dev libgl-dev
  libxvidcore-dev libjpeg62-turbo-dev nettle-dev libcurl4-openssl-dev libspandsp-dev libv4l-dev
  libsqlite3-dev libpq-dev postgresql libxml2-dev libxslt1-dev socat
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core fonts-nanum poppler-utils ffmpeg
  pulseaudio
  python3-aiosmtpd python3-dnslib openssl
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q >/dev/null
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
