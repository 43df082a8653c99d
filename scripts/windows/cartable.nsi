; The Windows installer: the program's folder into Program Files, a
; Start-menu entry and an uninstaller that removes exactly what was
; installed. Built by scripts/windows/package.sh, which defines
;   VERSION  the program's version
;   IDENTITY the build's identity.nsh: PRODUCT, DESCRIPTION, PUBLISHER,
;            COPYRIGHT, VERSION_QUAD and ICON, as the program's own
;            resources have them
;   FILES    the folder to install (cmake --install of the windows build)
;   LIST     an include file with the uninstaller's Delete and RMDir lines
;   OUTFILE  the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "${IDENTITY}"
!include "FileFunc.nsh"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cartable"

; The installer's own version information, from the program's.
VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${DESCRIPTION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "cartable-${VERSION}-setup.exe"

Name "cartable ${VERSION}"
Icon "${ICON}"
UninstallIcon "${ICON}"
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
  WriteRegStr HKLM "${KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\cartable.exe"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
  ; In KiB, of what is installed.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" $0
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
