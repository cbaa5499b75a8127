#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when all
# packages are present it does nothing and prints nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libxml2-dev libxslt1-dev libxmlsec1-dev libxmlsec1-openssl xmlsec1 libssl-dev openssl
  libcurl4-openssl-dev libzip-dev libzint-dev libhunspell-dev libffi-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmodest-dev
  hunspell-en-us hunspell-en-gb hunspell-cs hunspell-sk hunspell-de-de
  hyphen-en-us hyphen-cs hyphen-sk hyphen-de libhyphen-dev wamerican
  bison flex
  fonts-liberation fonts-dejavu-core fonts-urw-base35
  qt6-svg-dev qt6-image-formats-plugins
  poppler-utils zbar-tools
  xdg-utils xvfb xauth xdotool imagemagick tesseract-ocr python3
  zip unzip p7zip-full
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
