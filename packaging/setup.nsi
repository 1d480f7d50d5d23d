; valdoro-VERSION-setup.exe: installs the launcher for the current user, without administrator
; rights, into %LOCALAPPDATA%\Programs\NAME (or a folder the player chooses), with shortcuts,
; an entry in "Apps & features" and an uninstaller. Built by windows_setup.sh, which defines
; VERSION, OUT_FILE, ICON, LISTS (the generated lists of what to install and remove), the server
; team's NAME (the name players see: shortcuts, "Apps & features", the default folder) and
; PUBLISHER (packaging/setup_identity.sh), FINISH_BITMAP (the picture of the finish pages), when
; the team ships Microsoft's bootstrapper BOOTSTRAPPER, and when it signs SIGN_COMMAND.
;
; The setup and the uninstaller end with status 2 when the player leaves them because the launcher
; is still open, and 3 when they run as another account than the desktop's.
;
; The command line takes NSIS's own /S (silent) and /D=FOLDER, and /LOG=FILE, which writes what
; the setup found and did to FILE (UTF-16): for support, and for the package tests. FILE is
; written with backslashes: the option ends at a slash.

!ifndef NAME | PUBLISHER
  !error "NAME and PUBLISHER come from windows_setup.sh"
!endif

Unicode true
; A 64-bit installer: the launcher is 64-bit only, and Wine runs it without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; Without it Windows tells the setup it runs on Windows 8 whatever it is (8.1, 10, 11), and the
; check for Windows 7 and 8.1 could not tell them apart.
ManifestSupportedOS all

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
!define UNINSTALLER "uninstall.exe"
; Microsoft's documented place of the Evergreen runtime's version: the value pv under this client
; key, in HKLM (either registry view) for a machine-wide runtime, in HKCU for a per-user one.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
; What the launcher holds while it runs (host/win32/main.cpp): files in use cannot be replaced.
!define RUNNING_MUTEX "Local\ValdoroLauncherRunning"
; Where the launcher's window keeps its storage and cache (the web view's data folder).
!define WEB_DATA "$LOCALAPPDATA\valdoro"

; The team's signing command, with %1 for the file: the uninstaller is signed before it is packed
; into the setup, the setup when it is written. Without "= 0" makensis would go on past a command
; that failed and ship the file unsigned.
!ifdef SIGN_COMMAND
  !uninstfinalize `${SIGN_COMMAND}` = 0
  !finalize `${SIGN_COMMAND}` = 0
!endif

Name "${NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An earlier installation is upgraded where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinVer.nsh

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Установка ${NAME}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"

Var LogFile
Var RuntimeVersion
Var RuntimeWhere

; One line of the log named by /LOG=, when there is one.
!macro LOG LINE
  Push `${LINE}`
  Call LogLine
!macroend
!define Log "!insertmacro LOG"

Function LogLine
  Exch $0
  Push $1
  ${If} $LogFile != ""
    ClearErrors
    FileOpen $1 $LogFile a
    ${IfNot} ${Errors}
      FileSeek $1 0 END
      FileWriteUTF16LE $1 "$0$\r$\n"
      FileClose $1
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Sets RuntimeVersion (empty when none) and RuntimeWhere. An empty pv or 0.0.0.0 is a runtime
; that was removed or never finished installing.
!macro FIND_RUNTIME ROOT VIEW WHERE
  ${If} $RuntimeVersion == ""
    SetRegView ${VIEW}
    ReadRegStr $RuntimeVersion ${ROOT} "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
    ${If} $RuntimeVersion == "0.0.0.0"
      StrCpy $RuntimeVersion ""
    ${EndIf}
    StrCpy $RuntimeWhere "${WHERE}"
  ${EndIf}
!macroend

Function FindRuntime
  StrCpy $RuntimeVersion ""
  !insertmacro FIND_RUNTIME HKLM 64 "HKLM (64-bit view)"
  !insertmacro FIND_RUNTIME HKLM 32 "HKLM (32-bit view)"
  !insertmacro FIND_RUNTIME HKCU 64 "HKCU"
  SetRegView 64
  ${If} $RuntimeVersion == ""
    ${Log} "webview2: missing"
  ${Else}
    ${Log} "webview2: $RuntimeVersion in $RuntimeWhere"
  ${EndIf}
FunctionEnd

; Windows 7 SP1 and 8.1 run runtime 109 at most, which Microsoft no longer distributes; its
; current installers refuse to run there.
!macro IF_OLD_WINDOWS
  ${If} ${AtMostWin8.1}
!macroend
!define IfOldWindows "!insertmacro IF_OLD_WINDOWS"

; The setup and the uninstaller: a launcher that is open keeps its files, so the player closes it
; first (retry) or leaves (cancel, status 2). Silent, they leave at once.
!macro WAIT_FOR_LAUNCHER PREFIX
  Function ${PREFIX}WaitForLauncher
    check:
      ; SYNCHRONIZE: enough to see that it exists.
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
      StrCmp $0 0 done
      System::Call 'kernel32::CloseHandle(p r0)'
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${NAME} сейчас открыт, и его файлы заняты. Закройте окно ${NAME} и нажмите «Повтор»." \
        /SD IDCANCEL IDRETRY check
      SetErrorLevel 2
      Quit
    done:
  FunctionEnd
!macroend
!insertmacro WAIT_FOR_LAUNCHER ""
!insertmacro WAIT_FOR_LAUNCHER "un."

; Started with "Run as administrator" through another account (or under Administrator
; Protection, whose elevated account is a separate one), the setup would install into that
; account's profile, where the player never finds it. It needs no rights, so it asks for a
; normal start instead (status 3). Leaves the two names in $R7 (this process's) and $R8 (the
; desktop's; empty when the system does not say).
!macro REFUSE_ANOTHER_ACCOUNT PREFIX
  Function ${PREFIX}RefuseAnotherAccount
    System::Call 'advapi32::GetUserNameW(w .R7, *i ${NSIS_MAX_STRLEN}) i .r0'
    ; WTSUserName (5) of the current session: who is signed in at this desktop.
    System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 5, *p .r2, *i .r3) i .r0'
    StrCpy $R8 ""
    ${If} $0 <> 0
      System::Call '*$2(&w${NSIS_MAX_STRLEN} .R8)'
      System::Call 'wtsapi32::WTSFreeMemory(p r2)'
    ${EndIf}
    ${If} $R8 != ""
    ${AndIf} $R8 != $R7
      MessageBox MB_OK|MB_ICONSTOP \
        "Установщик запущен от имени другой учётной записи ($R7), а в Windows сейчас работает $R8. Запустите его обычным двойным щелчком, без «Запуск от имени администратора»: права ему не нужны, ${NAME} ставится для вас." \
        /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro REFUSE_ANOTHER_ACCOUNT ""
!insertmacro REFUSE_ANOTHER_ACCOUNT "un."

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $LogFile
  ${If} ${Errors}
    StrCpy $LogFile ""
  ${EndIf}
  ${Log} "setup: ${NAME} ${VERSION}"
  Call RefuseAnotherAccount
  ${Log} "user: $R7, at the desktop: $R8"
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
  ${If} $0 != 0
    System::Call 'kernel32::CloseHandle(p r0)'
    ${Log} "launcher: open"
  ${EndIf}
  Call WaitForLauncher
  Call FindRuntime
  ${IfOldWindows}
    ${Log} "windows: 7 or 8.1"
  ${EndIf}
FunctionEnd

Function un.onInit
  Call un.RefuseAnotherAccount
  Call un.WaitForLauncher
FunctionEnd

; What the player reads when the runtime is missing: on the runtime page, and after a bootstrapper
; that did not install it.
!define RUNTIME_MISSING \
  "На этом компьютере не найдена среда Microsoft Edge WebView2 Runtime. Без неё ${NAME} не откроется."
!define RUNTIME_DOWNLOAD \
  "Скачайте бесплатный установщик среды (Evergreen Bootstrapper) на странице Microsoft и запустите его:"
!define RUNTIME_OLD_WINDOWS \
  "В Windows 7 и 8.1 работает только среда версии 109, последняя для этих систем. Microsoft её больше не распространяет, а нынешние установщики здесь не запускаются. Если версия 109 уже стоит (её ставили вместе с Microsoft Edge или другими программами до 2023 года), ${NAME} откроется. Иначе для ${NAME} нужна Windows 10 или 11."

; The runtime page: only when the runtime is missing. The player reads it and goes on.
!ifndef BOOTSTRAPPER
  Var RuntimeLink
!endif

Function RuntimePage
  ${If} $RuntimeVersion != ""
    ${Log} "page: runtime skipped"
    Abort
  ${EndIf}
  ${Log} "page: runtime"
  !insertmacro MUI_HEADER_TEXT "Нужна среда WebView2" \
    "${NAME} показывает своё окно через Microsoft Edge WebView2 Runtime."
  nsDialogs::Create 1018
  Pop $0
  ${IfOldWindows}
    ${Log} "page: runtime for Windows 7 or 8.1"
    ${NSD_CreateLabel} 0 0 100% 24u "${RUNTIME_MISSING}"
    Pop $0
    ${NSD_CreateLabel} 0 32u 100% 72u "${RUNTIME_OLD_WINDOWS}"
    Pop $0
    nsDialogs::Show
    Return
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 24u \
    "${RUNTIME_MISSING} В Windows 11 и в обновлённой Windows 10 она уже есть."
  Pop $0
!ifdef BOOTSTRAPPER
  ${NSD_CreateLabel} 0 32u 100% 36u \
    "Установщик поставит её сам: после копирования файлов он запустит установщик Microsoft. Для этого нужно подключение к интернету."
  Pop $0
!else
  ${NSD_CreateLabel} 0 32u 100% 20u "${RUNTIME_DOWNLOAD}"
  Pop $0
  ${NSD_CreateLink} 0 52u 100% 12u "${WEBVIEW2_PAGE}"
  Pop $RuntimeLink
  ${NSD_OnClick} $RuntimeLink OpenRuntimePage
  ${NSD_CreateLabel} 0 72u 100% 24u \
    "Установку ${NAME} можно продолжить сейчас, а среду поставить потом."
  Pop $0
!endif
  nsDialogs::Show
FunctionEnd

!ifndef BOOTSTRAPPER
Function OpenRuntimePage
  Pop $0
  ExecShell "open" "${WEBVIEW2_PAGE}"
FunctionEnd
!endif

!macro LOG_PAGE NAME
  Function LogPage${NAME}
    ${Log} "page: ${NAME}"
  FunctionEnd
!macroend
!insertmacro LOG_PAGE directory
!insertmacro LOG_PAGE finish

Page custom RuntimePage
!define MUI_PAGE_CUSTOMFUNCTION_SHOW LogPagedirectory
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW LogPagefinish
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Запустить ${NAME}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Russian"

; $R9: 1 when this process runs with administrator rights (TokenElevation), else 0.
Function IsElevated
  StrCpy $R9 0
  System::Call 'kernel32::GetCurrentProcess() p .r0'
  ; TOKEN_QUERY
  System::Call 'advapi32::OpenProcessToken(p r0, i 8, *p .r1) i .r0'
  ${If} $0 <> 0
    ; TokenElevation (20): one DWORD.
    System::Call 'advapi32::GetTokenInformation(p r1, i 20, *i .R9, i 4, *i .r2) i .r0'
    ${If} $0 = 0
      StrCpy $R9 0
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd

; The finish page's "start": never with the setup's administrator rights (a setup the player
; started "as administrator"), which the launcher's window must not have. Explorer starts it as
; the player at the desktop.
Function StartLauncher
  Call IsElevated
  ${If} $R9 <> 0
    ${Log} "finish: started through Explorer, not elevated"
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\valdoro.exe"'
  ${Else}
    ${Log} "finish: started"
    Exec '"$INSTDIR\valdoro.exe"'
  ${EndIf}
FunctionEnd

; The old files are removed only once the new ones can be written: the launcher may have been
; opened since the first look, and a file may be held by something else (an antivirus).
Function WaitUntilWritable
  Call WaitForLauncher
  ${IfNot} ${FileExists} "$INSTDIR\valdoro.exe"
    Return
  ${EndIf}
  check:
    ClearErrors
    FileOpen $0 "$INSTDIR\valdoro.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    ${Log} "upgrade: $INSTDIR\valdoro.exe cannot be written"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Файл $INSTDIR\valdoro.exe занят другой программой. Закройте её (или подождите, пока антивирус закончит проверку) и нажмите «Повтор»." \
      /SD IDCANCEL IDRETRY check
    SetErrorLevel 2
    Quit
FunctionEnd

; An earlier installation, wherever it is, is removed by its own uninstaller first (it keeps the
; player's game folder and settings), so that files the new version no longer has do not stay
; behind and "Apps & features" keeps one entry.
Function RemoveEarlierInstallation
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    ${Log} "upgrade: removing the installation in $0"
    DetailPrint "Удаление прежней версии из $0"
    ; _?= runs it in place and waits for it.
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
    ${Log} "upgrade: its uninstaller ended with $1"
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}
FunctionEnd

Section
  SetShellVarContext current
  Call WaitUntilWritable
  Call RemoveEarlierInstallation
  ${Log} "install: $INSTDIR"

  !include "${LISTS}/install.nsh"
  ; The built-in game copy becomes the player's game folder once the launcher deploys into it: an
  ; upgrade writes only what is missing there.
  SetOverwrite off
  !include "${LISTS}/install_game_copy.nsh"
  SetOverwrite on

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\valdoro.exe" "" "$INSTDIR\valdoro.exe" 0
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\valdoro.exe" "" "$INSTDIR\valdoro.exe" 0

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\valdoro.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

!ifdef BOOTSTRAPPER
  ${IfOldWindows}
    ${If} $RuntimeVersion == ""
      ; Microsoft's bootstrapper fails on these systems.
      ${Log} "webview2: no bootstrapper on Windows 7 or 8.1"
      MessageBox MB_OK|MB_ICONEXCLAMATION "${RUNTIME_MISSING}$\r$\n$\r$\n${RUNTIME_OLD_WINDOWS}" /SD IDOK
    ${EndIf}
  ${ElseIf} $RuntimeVersion == ""
    DetailPrint "Установка Microsoft Edge WebView2 Runtime…"
    InitPluginsDir
    File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER}"
    ; Microsoft's documented switches for an unattended installation.
    ClearErrors
    ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $0
    ${If} ${Errors}
      ${Log} "webview2: the bootstrapper did not start"
    ${Else}
      ${Log} "webview2: the bootstrapper ended with $0"
    ${EndIf}
    Delete "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
    ; Whatever it ended with, the runtime is there only when its key says so, as before the install.
    Call FindRuntime
    ${If} $RuntimeVersion == ""
      ${Log} "webview2: still missing after the bootstrapper"
      ; The launcher is installed all the same: the player can add the runtime later.
      MessageBox MB_OK|MB_ICONEXCLAMATION \
        "${RUNTIME_MISSING}$\r$\n$\r$\nУстановщик Microsoft не смог её поставить. ${RUNTIME_DOWNLOAD}$\r$\n${WEBVIEW2_PAGE}$\r$\n$\r$\n${NAME} установлен, а среду можно поставить потом." \
        /SD IDOK
    ${EndIf}
  ${EndIf}
!endif
  ${Log} "install: done"
SectionEnd

; Removes exactly what the setup put there; folders go only when they are empty. The player's game
; folder (the built-in game copy among them), what the launcher deployed and backed up there, and
; its settings file in %APPDATA%\Valdoro stay as they are.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$DESKTOP\${NAME}.lnk"
  !include "${LISTS}/uninstall.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; The entry belongs to the installation it names: another one, installed later elsewhere, keeps it.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  ; The window's storage and cache are the player's to keep or not; a silent uninstall (an
  ; upgrade's) keeps them.
  ${If} ${FileExists} "${WEB_DATA}\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION \
      "Удалить и данные окна ${NAME} (кэш и хранилище страницы) в ${WEB_DATA}? Папка игры и настройки останутся." \
      /SD IDNO IDNO keep
    RMDir /r "${WEB_DATA}"
    keep:
  ${EndIf}
SectionEnd
