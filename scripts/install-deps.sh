#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, and only the missing ones.
#   install-deps.sh          the native (host) build
#   install-deps.sh --arm64  the aarch64 build: the cross compiler, qemu-user and the arm64
#                            multiarch packages of every library (added architecture if needed)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  liblua5.4-dev libcurl4-openssl-dev nettle-dev libutfcpp-dev libzip-dev
  nlohmann-json3-dev libfmt-dev libstb-dev libcpp-httplib-dev libcli11-dev libglm-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx curl openjdk-17-jdk-headless
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  libvorbis-dev libogg-dev libzstd-dev
  libsdl2-dev xvfb xdotool x11-apps
)

# Host tools of the cross build, then the target's libraries. Header-only packages of
# architecture "all" (nlohmann-json, CLI11, glm) serve both builds from the host install.
ARM64_HOST_PACKAGES=(g++-aarch64-linux-gnu qemu-user)
ARM64_PACKAGES=(
  liblua5.4-dev libcurl4-openssl-dev nettle-dev libutfcpp-dev libzip-dev libfmt-dev libstb-dev
  libcpp-httplib-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 libfreetype-dev libfontconfig-dev
  libvorbis-dev libogg-dev libubsan1 libzstd-dev
)

arm64=0
if [ "${1:-}" = "--arm64" ]; then arm64=1; fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Waits for another apt run instead of failing on its lock.
APT_GET=($SUDO apt-get -o DPkg::Lock::Timeout=600)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
if [ $arm64 -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "install-deps: adding the arm64 architecture"
    $SUDO dpkg --add-architecture arm64
  fi
  for pkg in "${PACKAGES[@]}" "${ARM64_HOST_PACKAGES[@]}"; do
    installed "$pkg" || missing+=("$pkg")
  done
  for pkg in "${ARM64_PACKAGES[@]}"; do
    installed "$pkg:arm64" || missing+=("$pkg:arm64")
  done
else
  for pkg in "${PACKAGES[@]}"; do
    installed "$pkg" || missing+=("$pkg")
  done
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${APT_GET[@]}" update -qq
  # Multi-Arch "same" packages must match across architectures: apt moves the host's copies to
  # the version of the arm64 ones when they differ.
  "${APT_GET[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The arm64 Java VM of the JNI tests, unpacked into the build tree rather than installed: an
# installed arm64 JRE must match the host JDK's version, so it would upgrade the host JDK (and
# much of the system with it) under whoever else uses this machine.
if [ $arm64 -eq 1 ]; then
  jre="$(cd "$(dirname "$0")/.." && pwd)/build/arm64-jre"
  if [ ! -f "$jre/usr/lib/jvm/java-17-openjdk-arm64/lib/server/libjvm.so" ]; then
    echo "install-deps: unpacking the arm64 Java VM into build/arm64-jre"
    download="$(mktemp -d)"
    chmod 755 "$download"
    (cd "$download" && apt-get download openjdk-17-jre-headless:arm64)
    rm -rf "$jre" && mkdir -p "$jre"
    dpkg-deb -x "$download"/openjdk-17-jre-headless_*_arm64.deb "$jre"
    rm -rf "$download"
  fi
fi
