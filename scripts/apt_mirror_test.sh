#!/usr/bin/env bash
# Cases for apt_mirror.sh: each writes an apt configuration folder and checks the address printed for a suite.
# Usage: bash scripts/apt_mirror_test.sh
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/apt_mirror.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME SUITE EXPECTED (empty: no address, exit 1); the files are already in $work/NAME
check() {
  local name=$1 suite=$2 expected=$3 got status=0
  got=$(MIRELO_APT_ETC="$work/$name" bash "$script" "$suite") || status=$?
  if [ -z "$expected" ]; then
    if [ "$status" -ne 1 ] || [ -n "$got" ]; then
      echo "FAIL $name: expected no address and status 1, got '$got' (status $status)"; failures=$((failures + 1))
    fi
  elif [ "$status" -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL $name: expected '$expected', got '$got' (status $status)"; failures=$((failures + 1))
  fi
}

case_dir() { mkdir -p "$work/$1/sources.list.d"; echo "$work/$1"; }

# Debian 12's default: one deb822 file with the archive and the security archive in two stanzas.
d=$(case_dir deb822)
cat > "$d/sources.list.d/debian.sources" <<'EOF'
Types: deb
# a comment inside the stanza
URIs: file:///srv/mirror/debian/
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: file:///srv/mirror/debian-security
Suites: bookworm-security
Components: main
EOF
check deb822 bookworm file:///srv/mirror/debian        # the trailing slash goes
check deb822 bookworm-security file:///srv/mirror/debian-security
check deb822 trixie ""                                     # a suite nobody lists is no address, not a guess

# A switched-off stanza and a binary-only type that is neither deb nor deb-src are passed over; folded fields are read.
d=$(case_dir deb822_skips)
cat > "$d/sources.list.d/a.sources" <<'EOF'
Types: deb
URIs: file:///srv/off/debian
Suites: bookworm
Enabled: no

Types: deb-src
URIs:
 file:///srv/folded/debian
 file:///srv/second/debian
Suites:
 bookworm
EOF
check deb822_skips bookworm file:///srv/folded/debian

# The one-line form, with bracketed options and comments, in sources.list.
d=$(case_dir one_line)
cat > "$d/sources.list" <<'EOF'
# deb file:///srv/commented/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:///srv/local/debian bookworm main
deb file:///srv/local/security bookworm-security main # security
EOF
check one_line bookworm file:///srv/local/debian
check one_line bookworm-security file:///srv/local/security

# deb822 is read before the one-line files; an empty folder gives nothing.
d=$(case_dir both)
printf 'Types: deb\nURIs: file:///srv/new/debian\nSuites: bookworm\n' > "$d/sources.list.d/x.sources"
echo 'deb file:///srv/old/debian bookworm main' > "$d/sources.list"
check both bookworm file:///srv/new/debian
case_dir empty >/dev/null
check empty bookworm ""

[ "$failures" -eq 0 ] || exit 1
echo "apt_mirror: all cases passed"
