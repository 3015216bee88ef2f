#!/usr/bin/env bash
# Installs the Debian packages the game, its tools and its tests need.
# Does nothing when every package is already installed.
set -euo pipefail

PKGS=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev
  libgl-dev libgl1-mesa-dri libgl1-mesa-dev mesa-utils
  libbearssl-dev libqrcodegen-dev libminiupnpc-dev
  libpng-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  iproute2 nftables
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
