; uninstall.exe, what the user and Windows' list of programs start: it refuses while the program runs (a Retry/Cancel
; box, or exit status 2 with /S, nothing changed) and then hands over to NSIS's own uninstaller, uninstall-core.exe,
; waits for it and ends with its exit status. Started plainly, NSIS's uninstaller copies itself out of the folder it
; removes and returns at once with 0, before any of its own code runs; told the folder (_?=) it runs where it is and
; ends when its work is done, but could not delete its own file. So a copy of it runs from our plug-ins folder,
; which NSIS removes when we end. Our own file is in use until we end (NSIS keeps it open to read its data): once the
; core has done its work, the same copy is started once more to sweep it and the emptied folder away after us.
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
; Exit status 3: the core could not be started.
Function .onInit
  StrCpy $INSTDIR $EXEDIR
  Call wait_until_closed
  InitPluginsDir
  ClearErrors
  CopyFiles /SILENT "$EXEDIR\uninstall-core.exe" "$PLUGINSDIR\uninstall-core.exe"
  IfErrors no_core
  ; _?= ends the command line and takes the rest as it is, blanks and all.
  IfSilent 0 +3
  ExecWait '"$PLUGINSDIR\uninstall-core.exe" /S _?=$INSTDIR' $0
  Goto +2
  ExecWait '"$PLUGINSDIR\uninstall-core.exe" _?=$INSTDIR' $0
  IfErrors no_core
  SetErrorLevel $0
  StrCmp $0 0 0 +2
  Exec '"$PLUGINSDIR\uninstall-core.exe" /S /sweep _?=$INSTDIR'
  Quit
  no_core:
  SetErrorLevel 3
  Quit
FunctionEnd

Section
SectionEnd
