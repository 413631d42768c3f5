; The Windows installer: the start directory under Program Files, a Start-menu entry and an uninstaller. The file
; installed.txt beside the program tells it that it is installed, so that it keeps option.bini, output and its log
; in %LOCALAPPDATA%\mirelo_win_tandrup, which uninstalling leaves alone.
; makensis -DVERSION=x.y.z -DSOURCE=<folder laid out as the start directory> -DOUTFILE=<setup.exe>
;          -DFRONT=<uninstall.exe made from uninstaller_front.nsi> installer.nsi
Unicode true
; A 64-bit installer for the 64-bit program (NSIS's default stub is 32-bit).
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "mirelo_win_tandrup"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
; An upgrade goes where the copy it replaces is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!include "running_check.nsh"  ; makensis works in the script's folder
!insertmacro RUNNING_CHECK ""
!insertmacro RUNNING_CHECK "un."

Section "Install"
  SetShellVarContext all
  Call wait_until_closed
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  FileOpen $0 "$INSTDIR\installed.txt" w
  FileWrite $0 "This copy of ${NAME} was installed. It keeps option.bini, the output folder and its log in$\r$\n"
  FileWrite $0 "%LOCALAPPDATA%\${NAME}. Without this file it keeps them beside itself, as a portable copy does.$\r$\n"
  FileClose $0
  File "${FRONT}"
  WriteUninstaller "$INSTDIR\uninstall-core.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${NAME}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${NAME}.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Started by uninstall.exe once the program was closed; checked again, for a program started since or a direct call.
Function un.onInit
  Call un.wait_until_closed
FunctionEnd

; Only what the installer put there goes: the folder may have been chosen by hand, and the user's own files live
; in %LOCALAPPDATA%.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\${NAME}.exe"
  Delete "$INSTDIR\spldat"
  Delete "$INSTDIR\font"
  Delete "$INSTDIR\font-licence.txt"
  Delete "$INSTDIR\installed.txt"
  RMDir /r "$INSTDIR\mirelo-converter"
  Delete "$INSTDIR\uninstall-core.exe"
  ; uninstall.exe quits right after starting this copy: give it a moment to end.
  StrCpy $0 0
  front:
  ClearErrors
  Delete "$INSTDIR\uninstall.exe"
  IfErrors 0 +4
  IntOp $0 $0 + 1
  Sleep 100
  IntCmp $0 100 0 front
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
