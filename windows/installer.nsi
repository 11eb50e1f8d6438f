; The Windows installer: the VST3 bundle into Common Files\VST3, where every VST3 host looks, the
; standalone application into Program Files with a Start-menu entry, and an uninstaller listed
; with the installed programs. Silent with /S, both ways.
; The build (cmake/Windows.cmake) defines VERSION, VST3_BUNDLE, APPLICATION, OUTPUT and ICON.

Unicode true
; A 64-bit installer: the plug-in is 64-bit only, and Program Files, Common Files and the
; registry are then the 64-bit ones with no redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"

!define PRODUCT "Molvane Tindrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MolvaneTindrel"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define BUNDLE "MolvaneTindrel.vst3"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Molvane"
VIAddVersionKey "LegalCopyright" "Molvane"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\MolvaneTindrel.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "${PRODUCT}"
    SetShellVarContext all

    SetOutPath "$INSTDIR"
    File "/oname=MolvaneTindrel.exe" "${APPLICATION}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; An earlier version's bundle goes first, so none of its files outlive it.
    RMDir /r "${VST3_FOLDER}\${BUNDLE}"
    SetOutPath "${VST3_FOLDER}"
    File /r "${VST3_BUNDLE}"

    SetOutPath "$INSTDIR"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\MolvaneTindrel.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Molvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\MolvaneTindrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all

    Delete "${SHORTCUT}"
    RMDir /r "${VST3_FOLDER}\${BUNDLE}"
    ; Only when no other plug-in is left in it.
    RMDir "${VST3_FOLDER}"
    Delete "$INSTDIR\MolvaneTindrel.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
