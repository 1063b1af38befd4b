; The Windows installer of VX8config: the program folder, a Start menu entry,
; settings files (.qst) opened by the program, and an uninstaller.
;   makensis -DVERSION=2.2.0 -DSOURCE=<deployed folder> -DOUTFILE=<setup.exe> VX8config.nsi
; 64-bit, as the program is (a Wine without its 32-bit part runs it too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VX8config"
!define PROG_ID "VX8config.Settings"

Name "VX8config ${VERSION}"
OutFile "${OUTFILE}"
Icon "${SOURCE}\..\VX8config.ico"
UninstallIcon "${SOURCE}\..\VX8config.ico"
InstallDir "$PROGRAMFILES64\VX8config"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "VX8config"
VIAddVersionKey "FileDescription" "VX8config setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "VX8config developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "VX8config"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\VX8config.lnk" "$INSTDIR\VX8config.exe"

  WriteRegStr HKLM "Software\Classes\.qst" "" "${PROG_ID}"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}" "" "VX8config settings"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\VX8config.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\VX8config.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "VX8config"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "VX8config developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VX8config.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Explorer shows the new file type at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\VX8config.lnk"
  ; Only what the installer put there: the folder may hold the user's own files.
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\QLanguage.lng"
  Delete "$INSTDIR\*.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  RMDir "$INSTDIR"
  ; The file type only while it is still ours.
  ReadRegStr $0 HKLM "Software\Classes\.qst" ""
  StrCmp $0 "${PROG_ID}" 0 +2
  DeleteRegKey HKLM "Software\Classes\.qst"
  DeleteRegKey HKLM "Software\Classes\${PROG_ID}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
