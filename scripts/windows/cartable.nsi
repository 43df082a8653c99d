; The Windows installer: the program's folder into Program Files, a
; Start-menu entry and an uninstaller that removes exactly what was
; installed. Built by scripts/windows/package.sh, which defines
;   VERSION  the program's version
;   FILES    the folder to install (cmake --install of the windows build)
;   LIST     an include file with the uninstaller's Delete and RMDir lines
;   OUTFILE  the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cartable"

Name "cartable ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\cartable"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${FILES}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\cartable"
  CreateShortcut "$SMPROGRAMS\cartable\cartable.lnk" "$INSTDIR\cartable.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "cartable"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

; Only the files the installer put there, so a folder the user shares with
; other files keeps them.
Section "Uninstall"
  SetShellVarContext all
  !include "${LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\cartable\cartable.lnk"
  RMDir "$SMPROGRAMS\cartable"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
