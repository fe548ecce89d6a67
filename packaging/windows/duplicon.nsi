; The Windows installer: duplicon-VERSION-ARCH-setup.exe, made by
; scripts/package-windows.sh with makensis, which defines
;   VERSION   the release, as in CMakeLists.txt (3.10)
;   ARCH      win32 or win64
;   STAGE     the folder holding the files to install
;   ICON      the programs' icon
;   OUTFILE   the installer to write
;   SIZE_KB   what the installed files take, for the list of programs
; It installs the two programs, the stand-in driver and the Windows README
; into Program Files (the 32-bit one for win32), adds Start-menu entries,
; opens .pkf image files with Duplicon and registers its uninstaller. It
; never installs, replaces or removes an OVFS32.DLL: an installed Ovrik
; driver stays the one the programs use. "/S" installs silently, "/D=FOLDER"
; (last on the command line) into another folder.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define PRODUCT "Duplicon"
!define PUBLISHER "Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Duplicon"
!define IMAGE_CLASS "Duplicon.Image"
; SHChangeNotify's "file associations changed".
!define SHCNE_ASSOCCHANGED 0x08000000

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!if ${ARCH} == win64
InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
InstallDir "$PROGRAMFILES32\${PRODUCT}"
!endif

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\duplicon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Duplicon"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro UseRegistryView
!if ${ARCH} == win64
  SetRegView 64
!endif
  ; Start-menu entries for every user of the machine, as the program files are.
  SetShellVarContext all
!macroend

Function .onInit
  !insertmacro UseRegistryView
FunctionEnd

Function un.onInit
  !insertmacro UseRegistryView
FunctionEnd

Section "Duplicon"
  SetOutPath "$INSTDIR"
  File "${STAGE}\duplicon.exe"
  File "${STAGE}\duplicon-cli.exe"
  File "${STAGE}\duplicon-simbus.dll"
  File "${STAGE}\duplicon-prompt.cmd"
  File "${STAGE}\README-Windows.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Duplicon.lnk" "$INSTDIR\duplicon.exe" "" "$INSTDIR\duplicon.exe" 0 \
    SW_SHOWNORMAL "" "Copy Pucklet devices over the Strandnet bus"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Duplicon command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "$INSTDIR\duplicon-prompt.cmd"' "$INSTDIR\duplicon-cli.exe" 0 SW_SHOWNORMAL "" \
    "A command prompt for duplicon-cli"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Duplicon README.lnk" "$INSTDIR\README-Windows.txt"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Uninstall Duplicon.lnk" "$INSTDIR\uninstall.exe"

  ; A double-click on an image file opens it in Duplicon, which takes the
  ; file from its command line.
  WriteRegStr HKLM "Software\Classes\.pkf" "" "${IMAGE_CLASS}"
  WriteRegStr HKLM "Software\Classes\${IMAGE_CLASS}" "" "Duplicon copy image"
  WriteRegStr HKLM "Software\Classes\${IMAGE_CLASS}\DefaultIcon" "" '"$INSTDIR\duplicon.exe",0'
  WriteRegStr HKLM "Software\Classes\${IMAGE_CLASS}\shell\open\command" "" '"$INSTDIR\duplicon.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\duplicon.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; The user's settings (HKEY_CURRENT_USER\Software\Korvane\Duplicon) and the
; simulated bench (%LOCALAPPDATA%\Duplicon\bench) are the user's and stay.
Section "Uninstall"
  Delete "$INSTDIR\duplicon.exe"
  Delete "$INSTDIR\duplicon-cli.exe"
  Delete "$INSTDIR\duplicon-simbus.dll"
  Delete "$INSTDIR\duplicon-prompt.cmd"
  Delete "$INSTDIR\README-Windows.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: what someone put there besides ours stays.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\Duplicon.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Duplicon command prompt.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Duplicon README.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall Duplicon.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  ; .pkf is given up only while it is still ours.
  ReadRegStr $0 HKLM "Software\Classes\.pkf" ""
  StrCmp $0 "${IMAGE_CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.pkf"
  DeleteRegKey HKLM "Software\Classes\${IMAGE_CLASS}"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
