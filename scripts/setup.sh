#!/bin/sh
# Installs the Debian packages that building and testing libzu needs, when
# they are missing. Runs apt-get as root, or through sudo.
set -eu

packages="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  android-liblog-dev android-libcutils-dev blueprint-tools valgrind groff-base
  chromium libpng-dev fonts-dejavu-core doxygen man-db"

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $package" ;;
  esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
