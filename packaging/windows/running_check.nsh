; Whether the installed program runs, for the installer, the uninstaller and its front: a running .exe cannot be
; replaced or removed, so going ahead would leave a mixed copy, or the program without its uninstaller.
; A file that is mapped as a running program's image cannot be opened for writing, on Windows as under Wine; that
; asks exactly what matters (can this file be changed now?), of this folder only, whoever started the program and
; from whatever session, and needs no plug-in. A rename would not do: Windows lets a running .exe be renamed. A
; named mutex or the window class would also see a portable copy elsewhere, and miss an up-scaler left running.

; Interactive: a Retry/Cancel box until the files are free. Silent, or on Cancel: exit status 2, nothing changed.
; PREFIX is "" for the installer's copy of the function and "un." for the uninstaller's.
!macro RUNNING_CHECK PREFIX
Function ${PREFIX}wait_until_closed
  Push $0
  Push $1
  check:
  StrCpy $1 "$INSTDIR\${NAME}.exe"
  Call ${PREFIX}file_busy
  Pop $0
  StrCmp $0 1 busy
  StrCpy $1 "$INSTDIR\mirelo-converter\mirelo-converter_x64.exe"
  Call ${PREFIX}file_busy
  Pop $0
  StrCmp $0 1 busy
  Pop $1
  Pop $0
  Return
  busy:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "${NAME} is running from $INSTDIR.$\r$\n$\r$\nClose it (and any conversion it runs), then choose Retry." \
    /SD IDCANCEL IDRETRY check
  SetErrorLevel 2
  Quit
FunctionEnd

; $1: a file. Pushes 1 when it exists and cannot be opened for writing, else 0. Opening it does not change it.
Function ${PREFIX}file_busy
  IfFileExists $1 0 free
  ClearErrors
  FileOpen $0 $1 a
  IfErrors 0 +3
  Push 1
  Return
  FileClose $0
  free:
  Push 0
FunctionEnd
!macroend
