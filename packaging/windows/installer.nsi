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

Page directory "" "" check_install_dir_on_page
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!include "FileFunc.nsh"
!insertmacro un.GetParameters
!insertmacro un.GetOptions
!include "running_check.nsh"  ; makensis works in the script's folder
!insertmacro RUNNING_CHECK ""
!insertmacro RUNNING_CHECK "un."

; The program starts its up-scaler, $INSTDIR\mirelo-converter\mirelo-converter_x64.exe, by CreateProcessW, which takes
; a program path of at most 259 characters whatever Windows' long-path setting says: 259 less those 42 characters.
!define LONGEST_INSTDIR 217

; $0: 1 when $INSTDIR is too long, with the words for it in $1.
Function install_dir_too_long
  StrLen $0 "$INSTDIR"
  IntCmp $0 ${LONGEST_INSTDIR} fits fits
  IntOp $1 $0 - ${LONGEST_INSTDIR}
  StrCpy $1 "The folder's path is too long: $0 characters, $1 more than the ${LONGEST_INSTDIR} with which ${NAME} can start its up-scaler.$\r$\n$\r$\nChoose a folder with a shorter path."
  StrCpy $0 1
  Return
  fits:
  StrCpy $0 0
FunctionEnd

; Interactive: the reason, and the page stays for another choice.
Function check_install_dir_on_page
  Call install_dir_too_long
  StrCmp $0 1 0 +3
  MessageBox MB_OK|MB_ICONSTOP "$1"
  Abort
FunctionEnd

Section "Install"
  SetShellVarContext all
  ; Silent (/S /D=...), or a folder the page did not see: exit status 2, nothing changed.
  Call install_dir_too_long
  StrCmp $0 1 0 +4
  MessageBox MB_OK|MB_ICONSTOP "$1" /SD IDOK
  SetErrorLevel 2
  Quit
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
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/sweep" $R1
  IfErrors check
  Call un.sweep_front
  SetErrorLevel 0
  Quit
  check:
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
  ; Started by uninstall.exe, which waits for this copy to pass its exit status on, its file is in use and the sweep
  ; takes it; started directly, both go at once.
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The sweep (/sweep), started by uninstall.exe as it ends: its file and then the folder, as soon as it has ended.
Function un.sweep_front
  StrCpy $0 0
  again:
  ClearErrors
  Delete "$INSTDIR\uninstall.exe"
  IfErrors 0 swept
  IntOp $0 $0 + 1
  Sleep 50
  IntCmp $0 200 0 again
  swept:
  RMDir "$INSTDIR"
FunctionEnd
