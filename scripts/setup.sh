#!/bin/sh
# Installs the Debian packages that building and testing libzu needs, when
# they are missing. Runs apt-get as root, or through sudo. The device targets
# (64-bit ARM, 32-bit ARM, 32-bit x86) need their foreign architectures
# enabled and the target's own copies of the libraries the tests link; they
# build zu log without zips and gzips, as libarchive-dev is the host's only.
# The export test of zu log installs DuckDB's Node package itself (npm
# install into the build tree, at the test's setup step): node and npm are
# all it needs here.
set -eu

packages="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  android-liblog-dev android-libcutils-dev libarchive-dev blueprint-tools valgrind groff-base
  chromium libpng-dev fonts-dejavu-core doxygen man-db python3 time zip
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu qemu-user abigail-tools
  libxml2-utils libssl-dev"
# Node from any source will do (npm comes with some builds of it).
command -v npm > /dev/null 2>&1 || packages="$packages nodejs npm"
foreign_architectures="arm64 armhf i386"
target_packages="android-liblog-dev android-libcutils-dev libgtest-dev libgmock-dev libssl-dev"
for arch in $foreign_architectures; do
  for package in $target_packages; do
    packages="$packages $package:$arch"
  done
done

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $package" ;;
  esac
done
enabled=$(dpkg --print-foreign-architectures)
missing_architectures=""
for arch in $foreign_architectures; do
  echo "$enabled" | grep -qx "$arch" || missing_architectures="$missing_architectures $arch"
done
[ -z "$missing" ] && [ -z "$missing_architectures" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
for arch in $missing_architectures; do
  echo "enabling architecture $arch"
  $sudo dpkg --add-architecture "$arch"
done
[ -z "$missing" ] && exit 0
# Installing a foreign libc6 can upgrade the host's own to the same version:
# the multiarch copies must match.
echo "installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
