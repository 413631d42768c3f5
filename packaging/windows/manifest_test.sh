#!/usr/bin/env bash
# The shipped programs' manifests, read back from each .exe as Windows reads them (resource 1 of type RT_MANIFEST,
# here with wrestool): each declares longPathAware in the 2016 windowsSettings namespace (in another namespace
# Windows ignores it, and the program is held to 260 characters again) and the Windows versions from 7 to 10 (without
# them Windows runs it as a Vista program).
# Usage: manifest_test.sh EXE...
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
settings_ns=http://schemas.microsoft.com/SMI/2016/WindowsSettings
for exe in "$@"; do
  [ -f "$exe" ] || fail "no program $exe"
  manifest=$(wrestool -x --raw -t 24 -n 1 "$exe" 2>/dev/null) || true
  [ -n "$manifest" ] || fail "$(basename "$exe") carries no manifest as resource 1 of type RT_MANIFEST"
  xmllint --noout - <<<"$manifest" 2>/dev/null || fail "$(basename "$exe")'s manifest is no well-formed XML"
  query() { xmllint --xpath "$1" - <<<"$manifest" 2>/dev/null || true; }
  settings="/*[local-name()='assembly']/*[local-name()='application' and namespace-uri()='urn:schemas-microsoft-com:asm.v3']"
  settings+="/*[local-name()='windowsSettings']/*[local-name()='longPathAware' and namespace-uri()='$settings_ns']"
  aware=$(query "string($settings)")
  [ "$aware" = true ] || fail "$(basename "$exe") does not declare longPathAware true in $settings_ns"
  for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
            1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    [ "$(query "count(//*[local-name()='supportedOS' and @Id='{$os}'])")" = 1 ] ||
      fail "$(basename "$exe")'s manifest lacks supportedOS {$os}"
  done
  echo "$(basename "$exe"): manifest with longPathAware and Windows 7 to 10"
done
