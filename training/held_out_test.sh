#!/usr/bin/env bash
# The packages kept for an independent check of the networks never reach what trains, validates or chooses:
# neither the material's manifest, nor what training installs, nor any script of training/ but the one list
# that names them (data.py's HELD_OUT_PACKAGES) and this test. A network scored on pictures it was tuned on
# would claim a lead that users do not get.
# Usage: bash training/held_out_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
held=(opencv-doc stellarium-data renpy-demo renpy-thequestion supertux-data hedgewars-data marble-data)
failed=0
pass=0

expect_none() {  # what, then the matches found: none is what the test expects
  if [ -n "$2" ]; then
    echo "FAIL: $1:"
    echo "$2" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    pass=$((pass + 1))
  fi
}

pattern=$(IFS='|'; echo "${held[*]}")
# The manifest's package column, exactly.
expect_none "manifest.tsv lists held-out packages" "$(grep -n -P "^[^\t]*\t[^\t]*\t($pattern)\t" "$here/manifest.tsv")"
# Any mention in the scripts that install, cut, train, score or choose: the package names and their files'
# folders (/usr/share/doc/opencv-doc/..., /usr/share/games/hedgewars/...), whatever the reason given. data.py
# may name them only in the list that defines HELD_OUT_PACKAGES.
folders="opencv-doc|stellarium|renpy|supertux/|supertux-data|hedgewars|marble"
found=""
while IFS= read -r f; do
  case $f in
    */held_out_test.sh) continue ;;
    */data.py) text=$(sed '/^HELD_OUT_PACKAGES/,/}/d' "$f") ;;
    *) text=$(cat "$f") ;;
  esac
  hits=$(grep -n -E "$folders" <<<"$text" | sed "s|^|${f#"$here"/}:|" || true)
  found+=${hits:+$hits$'\n'}
done < <(find "$here" \( -name '*.py' -o -name '*.sh' \) | sort)
expect_none "training scripts name held-out packages or their folders" "${found%$'\n'}"
# data.py's list holds all of them, so that the manifest refuses each.
listed=$(sed -n '/^HELD_OUT_PACKAGES/,/}/p' "$here/data.py")
missing=""
for p in "${held[@]}"; do
  grep -q "\"$p\"" <<<"$listed" || missing+="$p "
done
expect_none "data.py's HELD_OUT_PACKAGES lacks" "$missing"

echo "$pass passed, $failed failed"
[ "$failed" = 0 ]
