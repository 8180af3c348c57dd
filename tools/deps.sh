#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing; that needs root, or sudo when run as another user.
set -euo pipefail
packages=(
  cmake
  ninja-build
  g++
  clang
  libclang-rt-14-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  ccache
  tmux
  xz-utils
  libc-bin
  openssl
  coreutils
  fdisk
  gdisk
  sleuthkit
  python3
  e2fsprogs
  zlib1g-dev
  liblzo2-dev
  libzstd-dev
  btrfs-progs
  dosfstools
  exfatprogs
  exfat-fuse
  mtools
  ntfs-3g
  gddrescue
  libjpeg-turbo-progs
  qpdf
  testdisk
  ffmpeg
  xorriso
  apfsprogs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "tools/deps.sh: installing needs root, and sudo is not installed;" >&2
    echo "  run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
