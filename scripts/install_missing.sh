#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet, with apt-get; does nothing when all are there.
# Usage: bash scripts/install_missing.sh PACKAGE...
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "installing: ${missing[*]}"
# Another install running at the same time (a second build, a helper script) is waited for, not failed on.
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
# apt-get update takes the lists lock, which the dpkg timeout does not cover: retry it for a while.
for try in $(seq 60); do
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -qq && break
  [ "$try" -lt 60 ] || exit 1
  sleep 10
done
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
