; uninstall.exe, what the user and Windows' list of programs start: it refuses while the program runs (a Retry/Cancel
; box, or exit status 2 with /S, nothing changed) and then hands over to NSIS's own uninstaller, uninstall-core.exe.
; NSIS's uninstaller copies itself out of the folder it removes and returns at once with 0, before any of its own
; code runs; so the check that must reach the caller's exit status is made here, in place.
; makensis -DNAME=... -DOUTFILE=<uninstall.exe> uninstaller_front.nsi
Unicode true
Target amd64-unicode
Name "${NAME}"
; The title of its message: it is no setup program, whatever NSIS calls one by default.
Caption "${NAME} Uninstall"
OutFile "${OUTFILE}"
RequestExecutionLevel admin

!include "running_check.nsh"  ; makensis works in the script's folder
!insertmacro RUNNING_CHECK ""

; All of it happens before a page would show.
Function .onInit
  StrCpy $INSTDIR $EXEDIR
  Call wait_until_closed
  ClearErrors
  IfSilent 0 +3
  Exec '"$EXEDIR\uninstall-core.exe" /S'
  Goto +2
  Exec '"$EXEDIR\uninstall-core.exe"'
  IfErrors 0 +3
  SetErrorLevel 3
  Quit
  SetErrorLevel 0
  Quit
FunctionEnd

Section
SectionEnd
