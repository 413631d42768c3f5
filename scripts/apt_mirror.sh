#!/usr/bin/env bash
# Prints the archive address this machine's apt uses for a suite, so that the private deb-src lists of
# scripts/upscaler_deps.sh follow the user's own mirror or proxy instead of an address written here.
# Usage: apt_mirror.sh SUITE        e.g. bookworm, bookworm-security
# Reads ${MIRELO_APT_ETC:-/etc/apt}/sources.list.d/*.sources (deb822, Debian 12's default), then *.list and
# sources.list (one line a source). Prints the first address of the first entry of type deb or deb-src that lists
# the suite, without a trailing slash; exits 1, printing nothing, when no entry does.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: apt_mirror.sh SUITE" >&2; exit 2; }
suite=$1
etc=${MIRELO_APT_ETC:-/etc/apt}

# deb822 stanzas are separated by blank lines; a field may be folded onto indented lines, and "Enabled: no"
# switches a stanza off.
from_deb822() { # file
  awk -v want="$suite" '
    function flush() {
      if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no" && (" " suites " ") ~ (" " want " ") && uris != "") {
        split(uris, u, " "); print u[1]; found = 1; exit
      }
      types = suites = uris = field = ""; enabled = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { value = $0; sub(/^[ \t]+/, "", value)
               if (field == "uris") uris = uris " " value; else if (field == "suites") suites = suites " " value
               next }
    { name = tolower($0); sub(/:.*/, "", name); value = $0; sub(/^[^:]*:[ \t]*/, "", value); field = name
      if (name == "types") types = value
      else if (name == "uris") uris = value
      else if (name == "suites") suites = value
      else if (name == "enabled") enabled = tolower(value) }
    END { if (!found) flush() }
  ' "$1"
}

# One-line form: deb [options] URI SUITE COMPONENT...; options may hold spaces inside the brackets.
from_one_line() { # file
  awk -v want="$suite" '
    /^[ \t]*(deb|deb-src)[ \t]/ {
      line = $0; sub(/#.*/, "", line)
      sub(/^[ \t]*deb(-src)?[ \t]+/, "", line)
      if (line ~ /^\[/) { sub(/^\[[^]]*\][ \t]*/, "", line) }
      n = split(line, f, /[ \t]+/)
      if (n >= 2 && f[2] == want) { print f[1]; exit }
    }
  ' "$1"
}

address=""
shopt -s nullglob
for f in "$etc"/sources.list.d/*.sources; do
  address=$(from_deb822 "$f")
  [ -z "$address" ] || break
done
if [ -z "$address" ]; then
  for f in "$etc"/sources.list "$etc"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    address=$(from_one_line "$f")
    [ -z "$address" ] || break
  done
fi
[ -n "$address" ] || exit 1
echo "${address%/}"
