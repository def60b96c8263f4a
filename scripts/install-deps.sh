#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, and only the missing ones.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  liblua5.4-dev libcurl4-openssl-dev nettle-dev libutfcpp-dev libzip-dev
  nlohmann-json3-dev libfmt-dev libstb-dev libcpp-httplib-dev libcli11-dev libglm-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx curl openjdk-17-jdk-headless
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 libfreetype-dev libfontconfig-dev fonts-wqy-microhei
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
