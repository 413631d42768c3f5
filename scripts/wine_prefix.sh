#!/usr/bin/env bash
# Makes the 64-bit Wine prefix the Windows tests and benchmarks run in, once (about ten seconds); later calls find it
# ready. The program's windows look as on a Japanese-capable Windows: Wine's own fonts carry no Japanese, so
# menus, captions and dialogs would show boxes. IPA Gothic goes into the prefix's Fonts folder and is linked behind
# the user-interface fonts, as Windows links its own CJK fonts.
# Usage: bash scripts/wine_prefix.sh FOLDER   (a missing, empty or already made prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
[ -f "$prefix/.ready" ] && exit 0
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
[ -f "$font" ] || { echo "wine_prefix.sh: $font is missing (Debian's fonts-ipafont-gothic)" >&2; exit 1; }
# Debian's Wine 8 does not find its own fonts in /usr/share/wine/fonts: without Tahoma and Marlett the captions
# lose their underscores and the caption buttons show the letters "0 1 r". In the Fonts folder it finds them.
wine_fonts=(/usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf)
for own in "${wine_fonts[@]}"; do
  [ -f "$own" ] || { echo "wine_prefix.sh: $own is missing (Debian's fonts-wine)" >&2; exit 1; }
done
mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEDEBUG=-all
# No display is needed to make the prefix.
env -u DISPLAY "$here/wine_loader.sh" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver64 -w

cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/ipag.ttf"
cp "${wine_fonts[@]}" "$WINEPREFIX/drive_c/windows/Fonts/"
reg() { env -u DISPLAY "$here/wine_loader.sh" reg add "$@" /f >/dev/null; }
reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'IPAGothic (TrueType)' /t REG_SZ /d ipag.ttf
# Wine looks the links up by the full name of the face a font comes from: captions are drawn in bold ("MS Shell Dlg"
# at weight 700, that is tahomabd.ttf), whose face is "Tahoma Bold", so without its own entry a caption such as the
# large-image question's 警告 shows boxes while the text under it is right.
for face in Tahoma "Tahoma Bold" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "MS UI Gothic"; do
  reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic'
done
# No window manager runs on a test's X display. Wine would wait two seconds for one whenever a window is hidden
# or destroyed; unmanaged, its windows draw their own caption and frame, as on Windows.
reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
/usr/lib/wine/wineserver64 -w
touch "$prefix/.ready"
