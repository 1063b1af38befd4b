; The Windows installer of VX8config: the program folder, a Start menu entry,
; settings files (.qst) opened by the program, and an uninstaller.
;   makensis -DVERSION=2.2.0 -DSOURCE=<deployed folder> -DOUTFILE=<setup.exe> VX8config.nsi
; 64-bit, as the program is (a Wine without its 32-bit part runs it too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VX8config"
!define PROG_ID "VX8config.Settings"
; Held by VX8config.exe and vx8cli.exe while they run (platform/RunningMark.h).
!define RUNNING_MUTEX "Global\VX8config.Running"
; Exit codes of a silent uninstall that did not finish (0: all removed).
!define EXIT_PROGRAM_RUNS 3
!define EXIT_FILES_LEFT 4

!include MUI2.nsh
!include FileFunc.nsh

Name "VX8config ${VERSION}"
OutFile "${OUTFILE}"
!define MUI_ICON "${SOURCE}\..\VX8config.ico"
!define MUI_UNICON "${SOURCE}\..\VX8config.ico"
InstallDir "$PROGRAMFILES64\VX8config"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "VX8config"
VIAddVersionKey "FileDescription" "VX8config setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "VX8config developers"
VIAddVersionKey "CompanyName" "VX8config developers"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The last page offers to start the program.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The setup speaks the language of the user's Windows, English or German
; (English for any other).
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
LangString ProgramRuns ${LANG_ENGLISH} "VX8config is running (the window or vx8cli).$\r$\nClose it, then choose Retry."
LangString ProgramRuns ${LANG_GERMAN} "VX8config läuft noch (das Fenster oder vx8cli).$\r$\nBitte beenden und dann Wiederholen wählen."
LangString FilesLeft ${LANG_ENGLISH} "These files could not be removed; the uninstaller stays beside them:"
LangString FilesLeft ${LANG_GERMAN} "Diese Dateien konnten nicht entfernt werden; das Deinstallationsprogramm bleibt bei ihnen:"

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
  ; Programs and Features shows the size, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Explorer shows the new file type at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The setup runs as administrator: the program it starts runs as the user
; through Explorer, so its preferences land in the user's own registry.
Function StartProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\VX8config.exe"'
FunctionEnd

; $0: 1 while one of the programs runs.
Function un.ProgramRuns
  StrCpy $0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r1'
  IntPtrCmp $1 0 done done 0
  System::Call 'kernel32::CloseHandle(p r1)'
  StrCpy $0 1
  done:
FunctionEnd

; A running program keeps its files: nothing is removed until it has ended.
; Silent, the uninstaller fails instead and leaves the installation whole.
Function un.onInit
  check:
  Call un.ProgramRuns
  StrCmp $0 1 0 free
  IfSilent 0 ask
  SetErrorLevel ${EXIT_PROGRAM_RUNS}
  Quit
  ask:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRuns)" /SD IDCANCEL IDRETRY check
  SetErrorLevel ${EXIT_PROGRAM_RUNS}
  Quit
  free:
FunctionEnd

; Adds $R1 to the list in $R0 when it still exists.
Function un.NoteIfLeft
  IfFileExists "$R1" 0 +2
  StrCpy $R0 "$R0$\r$\n$R1"
FunctionEnd

!macro NoteIfLeft PATH
  StrCpy $R1 "${PATH}"
  Call un.NoteIfLeft
!macroend

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\VX8config.lnk"
  ; Only what the installer put there: the folder may hold the user's own files.
  Delete "$INSTDIR\VX8config.exe"
  Delete "$INSTDIR\vx8cli.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\QLanguage.lng"
  Delete "$INSTDIR\copyright.txt"
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\translations"
  ; The file type only while it is still ours.
  ReadRegStr $0 HKLM "Software\Classes\.qst" ""
  StrCmp $0 "${PROG_ID}" 0 +2
  DeleteRegKey HKLM "Software\Classes\.qst"
  DeleteRegKey HKLM "Software\Classes\${PROG_ID}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; What could not go (a file in use) is named, and the uninstaller and its
  ; entry stay, so it can be run again.
  StrCpy $R0 ""
  !insertmacro NoteIfLeft "$INSTDIR\VX8config.exe"
  !insertmacro NoteIfLeft "$INSTDIR\vx8cli.exe"
  !insertmacro NoteIfLeft "$INSTDIR\QLanguage.lng"
  !insertmacro NoteIfLeft "$INSTDIR\copyright.txt"
  !insertmacro NoteIfLeft "$INSTDIR\platforms"
  !insertmacro NoteIfLeft "$INSTDIR\styles"
  !insertmacro NoteIfLeft "$INSTDIR\imageformats"
  !insertmacro NoteIfLeft "$INSTDIR\sqldrivers"
  !insertmacro NoteIfLeft "$INSTDIR\translations"
  FindFirst $1 $2 "$INSTDIR\*.dll"
  dlls:
  StrCmp $2 "" dllsdone
  StrCpy $R0 "$R0$\r$\n$INSTDIR\$2"
  FindNext $1 $2
  Goto dlls
  dllsdone:
  FindClose $1
  StrCmp $R0 "" removed
  DetailPrint "$(FilesLeft)$R0"
  MessageBox MB_OK|MB_ICONEXCLAMATION "$(FilesLeft)$R0" /SD IDOK
  SetErrorLevel ${EXIT_FILES_LEFT}
  Return
  removed:
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
