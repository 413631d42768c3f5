; The Windows installer: the start directory under Program Files, a Start-menu entry and an uninstaller. The file
; installed.txt beside the program tells it that it is installed, so that it keeps option.bini, output and its log
; in %LOCALAPPDATA%\mirelo_win_tandrup, which uninstalling leaves alone.
; makensis -DVERSION=x.y.z -DSOURCE=<folder laid out as the start directory> -DOUTFILE=<setup.exe> installer.nsi
Unicode true
; A 64-bit installer for the 64-bit program (NSIS's default stub is 32-bit).
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "mirelo_win_tandrup"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  FileOpen $0 "$INSTDIR\installed.txt" w
  FileWrite $0 "This copy of ${NAME} was installed. It keeps option.bini, the output folder and its log in$\r$\n"
  FileWrite $0 "%LOCALAPPDATA%\${NAME}. Without this file it keeps them beside itself, as a portable copy does.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"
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
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
