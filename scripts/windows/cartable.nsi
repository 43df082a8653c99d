; SPDX-FileCopyrightText: 2026-2027 Cars developers
; SPDX-License-Identifier: MIT
; The Windows installer: the program's folder into Program Files, a
; Start-menu entry and an uninstaller that removes exactly what was
; installed. Built by scripts/windows/make-installer.sh, which defines
;   VERSION  the program's version
;   IDENTITY the build's identity.nsh: PRODUCT, DESCRIPTION, PUBLISHER,
;            COPYRIGHT, VERSION_QUAD and ICON, as the program's own
;            resources have them
;   FILES    the folder to install (cmake --install of the windows build)
;   LIST     an include file with the uninstaller's Delete and RMDir lines
;   OUTFILE  the installer to write
;
; Neither runs while the program does: files in use would stay behind.
; An install over another version runs that version's own uninstaller
; first, which removes exactly its files; over a newer version it stops,
; unless told /ALLOWDOWNGRADE (or, not silent, the user agrees).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "${IDENTITY}"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
; The key's name is the program's ID, kept from version to version.
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cartable"
; The class of the window the program keeps while it runs.
!define RUNNING_CLASS "CartableApplicationWindow"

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

Name "${PRODUCT} ${VERSION}"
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

; Waits while the program runs: asks to close it, or, silent, gives up
; (exit code 2).
!macro NOT_RUNNING un
Function ${un}NotRunning
  ${Do}
    FindWindow $0 "${RUNNING_CLASS}"
    ${If} $0 = 0
      Return
    ${EndIf}
    IfSilent 0 +2
      Abort
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running. Close it, then choose Retry." IDRETRY +2
      Abort
  ${Loop}
FunctionEnd
!macroend
!insertmacro NOT_RUNNING ""
!insertmacro NOT_RUNNING "un."

Var installed ; the installed version's folder, or empty

Function .onInit
  SetShellVarContext all
  Call NotRunning
  ReadRegStr $installed HKLM "${KEY}" "InstallLocation"
  ${If} $installed == ""
  ${OrIfNot} ${FileExists} "$installed\uninstall.exe"
    StrCpy $installed ""
    Return
  ${EndIf}
  ; Versions before this value was written are older than any with it.
  ReadRegStr $0 HKLM "${KEY}" "VersionQuad"
  ${If} $0 == ""
    StrCpy $0 "0"
  ${EndIf}
  ${VersionCompare} "$0" "${VERSION_QUAD}" $1
  ${If} $1 = 1
    ReadRegStr $2 HKLM "${KEY}" "DisplayVersion"
    ${GetParameters} $3
    ClearErrors
    ${GetOptions} "$3" "/ALLOWDOWNGRADE" $4
    ${If} ${Errors}
      IfSilent 0 +2
        Abort
      MessageBox MB_YESNO|MB_ICONQUESTION \
        "${PRODUCT} $2, a newer version, is installed. Replace it with ${VERSION}?" IDYES +2
        Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section
  SetShellVarContext all
  ; The installed version's uninstaller removes its own files (a plugin
  ; this version lacks would be loaded by this version's Qt). Run where it
  ; is (_?=), it leaves itself and its folder, removed here.
  ${If} $installed != ""
    DetailPrint "Removing the installed version from $installed"
    ExecWait '"$installed\uninstall.exe" /S _?=$installed' $0
    ${If} $0 != 0
      Abort "The installed version could not be removed (exit code $0)."
    ${EndIf}
    Delete "$installed\uninstall.exe"
    RMDir "$installed"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${FILES}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\cartable.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "VersionQuad" "${VERSION_QUAD}"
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

Function un.onInit
  Call un.NotRunning
FunctionEnd

; Only the files the installer put there, so a folder the user shares with
; other files keeps them.
Section "Uninstall"
  SetShellVarContext all
  !include "${LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
