; The Windows installer, vantrel-VERSION-setup-x64.exe, built by makensis from
; the cross build (cmake/windows-installer.cmake gives the defines):
;   VERSION      the project's version
;   PUBLISHER    the vendor named in the Debian packages
;   HOMEPAGE     the project's homepage
;   COPYRIGHT    the licence's copyright line
;   WINDOW CLI   the stripped vantrel.exe and vantrel-cli.exe
;   LICENSE      the licence file
;   PAGE         the offline page, when the web preset has built it
;   ICON         the program's icon
;   OUTFILE      where the installer goes
;
; For the current user by default, without administrator rights; /ALLUSERS
; installs for everyone, into Program Files, and needs an elevated process.
; Opening thunder://, flashget:// and qqdl:// links with the window is an
; option, off by default when another program already opens thunder:// links;
; turning it off again or uninstalling puts back the handler it replaced.
; Silent: /S, with /LINKS=1 or /LINKS=0 to choose that option, /D=DIR last.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include nsDialogs.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel"
; The uninstall key's value that lists the schemes this installer registered.
!define LINKS_VALUE "Links"
!define SCHEMES "thunder flashget qqdl"

Name "Vantrel"
OutFile "${OUTFILE}"
BrandingText "Vantrel ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 ProductName "Vantrel"
VIAddVersionKey /LANG=0 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 FileVersion "${VERSION}"
VIAddVersionKey /LANG=0 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=0 FileDescription "Vantrel ${VERSION} setup"
VIAddVersionKey /LANG=0 LegalCopyright "${COPYRIGHT}"

Var AllUsers  ; 1 when installing or uninstalling for every user
Var Elevated  ; 1 when this process runs elevated while its user has an unelevated token too

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The finish page's "run" option starts the program as this process's child,
; with its token. Started elevated, it would be the user's running window, and
; the unelevated starts that clicked links make could neither open its mutex
; nor send it their links (Windows keeps lower integrity levels from both):
; each link would open another window. An elevated installer has no
; unelevated process of the user's to start it from (the documented way is the
; shell's desktop window through COM, which Explorer need not be running), so
; an installation for all users, or any elevated one, offers no start; the
; Start menu's shortcut starts the program as the user.
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantrel.exe"
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram

; The link option on a page of its own rather than in the components' list,
; whose narrow tree would cut its caption.
!insertmacro MUI_PAGE_DIRECTORY
Page custom LinksPage LinksPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; Chinese first: most who use these links read it. The installer shows the
; language of the user's Windows, Chinese when it is neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString LinksTitle ${LANG_SIMPCHINESE} "下载链接"
LangString LinksTitle ${LANG_ENGLISH} "Download links"
LangString LinksSubtitle ${LANG_SIMPCHINESE} "选择点击迅雷、快车和 QQ旋风链接时是否由 Vantrel 打开。"
LangString LinksSubtitle ${LANG_ENGLISH} "Choose whether Vantrel opens Thunder, FlashGet and QQ Xuanfeng links when they are clicked."
LangString LinksSection ${LANG_SIMPCHINESE} "用 Vantrel 打开 thunder://、flashget:// 和 qqdl:// 链接"
LangString LinksSection ${LANG_ENGLISH} "open thunder://, flashget:// and qqdl:// links with Vantrel"
LangString LinksDescription ${LANG_SIMPCHINESE} "点击这些链接时由 Vantrel 显示其中的下载地址。已有其他程序（如迅雷）打开这些链接时默认不选；不选则不改动它们。卸载 Vantrel 时会撤销这一设置。"
LangString LinksDescription ${LANG_ENGLISH} "Clicking such a link then shows its download address in Vantrel. Off by default when another program (such as Thunder) already opens them; left off, nothing about them changes. Uninstalling Vantrel takes this back."
LangString NeedsAdmin ${LANG_SIMPCHINESE} "为所有用户安装或卸载 Vantrel 需要管理员权限：请右键选择“以管理员身份运行”。"
LangString NeedsAdmin ${LANG_ENGLISH} "Installing or uninstalling Vantrel for all users needs administrator rights: run it as administrator."
LangString BadLinks ${LANG_SIMPCHINESE} "/LINKS= 只接受 1（打开链接）或 0（不打开）。"
LangString BadLinks ${LANG_ENGLISH} "/LINKS= takes 1 (open the links) or 0 (leave them)."
LangString ProgramRunning ${LANG_SIMPCHINESE} "Vantrel 正在运行。请关闭 Vantrel 的窗口（以及正在运行的 vantrel-cli），然后重试。"
LangString ProgramRunning ${LANG_ENGLISH} "Vantrel is running. Close its window (and any vantrel-cli that runs), then retry."
LangString FilesLeft ${LANG_SIMPCHINESE} "有些文件无法删除，Vantrel 未被卸载：$INSTDIR"
LangString FilesLeft ${LANG_ENGLISH} "Some files could not be deleted, and Vantrel is still installed: $INSTDIR"

; ERROR_ELEVATION_REQUIRED and ERROR_INVALID_PARAMETER, as the exit status of a
; silent run that cannot go on.
!define EXIT_NEEDS_ADMIN 740
!define EXIT_BAD_SWITCH 87
; ERROR_SHARING_VIOLATION: the uninstaller cannot delete a program that runs.
!define EXIT_PROGRAM_RUNNING 32

; The command that opens a link: `--` ends the options, so that no link can
; become one; the quotes keep a link with blanks or quotes one argument.
!define OPEN_COMMAND '"$INSTDIR\vantrel.exe" -- "%1"'
!define OPEN_COMMAND_END '\vantrel.exe" -- "%1"'

; ${AllUsersMode} sets where the shell folders and SHCTX point.
!macro AllUsersMode
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend
!define AllUsersMode "!insertmacro AllUsersMode"

; Leaves on the stack 1 when the process may write for all users, 0 otherwise.
!macro IsAdmin
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        Push 1
    ${Else}
        Push 0
    ${EndIf}
!macroend

; Where the handler a scheme had before this installer took it is kept: its
; key whole, every value with its type (an expandable command, EditFlags) and
; every subkey (its other verbs), under the uninstall key with the rest of
; what to take back, so that taking the scheme back gives that program its
; links again exactly as it had them.
!define PREVIOUS_KEY "${UNINSTALL_KEY}\Previous handlers"

; SHCTX's root as the System plugin passes a key: HKEY_CURRENT_USER or
; HKEY_LOCAL_MACHINE, sign-extended as Windows defines them.
!define HKCU_HANDLE -2147483647
!define HKLM_HANDLE -2147483646
!define KEY_ALL_ACCESS 0xF003F

; Copies SHCTX's key FROM, whole, to TO, which it replaces. NSIS copies no
; key; RegCopyTreeW does, with the values' types. Leaves in $R2 0 when
; copied, 2 (ERROR_FILE_NOT_FOUND) when there is no FROM and so no TO,
; another error otherwise.
!macro CopyKey FROM TO
    DeleteRegKey SHCTX "${TO}"
    ${If} $AllUsers == 1
        StrCpy $R0 ${HKLM_HANDLE}
    ${Else}
        StrCpy $R0 ${HKCU_HANDLE}
    ${EndIf}
    System::Call 'advapi32::RegCreateKeyExW(p R0, w "${TO}", i 0, p 0, i 0, i ${KEY_ALL_ACCESS}, p 0, *p .R1, p 0) i .R2'
    ${If} $R2 = 0
        System::Call 'advapi32::RegCopyTreeW(p R0, w "${FROM}", p R1) i .R2'
        System::Call 'advapi32::RegCloseKey(p R1)'
        ${If} $R2 <> 0
            DeleteRegKey SHCTX "${TO}"
        ${EndIf}
    ${EndIf}
!macroend

; Removes a scheme's key when its command is still this installation's, and
; puts back the handler it replaced. Another program's registration since
; then stays, without the title and icon this installation wrote beside the
; command it replaced. Needs SHCTX and $INSTDIR.
!macro UnregisterScheme SCHEME TITLE
    ClearErrors
    ReadRegStr $1 SHCTX "Software\Classes\${SCHEME}\shell\open\command" ""
    ${IfNot} ${Errors}
    ${AndIf} $1 == '${OPEN_COMMAND}'
        DeleteRegKey SHCTX "Software\Classes\${SCHEME}"
        !insertmacro CopyKey "${PREVIOUS_KEY}\${SCHEME}" "Software\Classes\${SCHEME}"
    ${Else}
        ReadRegStr $1 SHCTX "Software\Classes\${SCHEME}" ""
        ${If} $1 == "URL:${TITLE} Protocol"
            DeleteRegValue SHCTX "Software\Classes\${SCHEME}" ""
        ${EndIf}
        ReadRegStr $1 SHCTX "Software\Classes\${SCHEME}\DefaultIcon" ""
        ${If} $1 == "$INSTDIR\vantrel.exe,0"
            DeleteRegValue SHCTX "Software\Classes\${SCHEME}\DefaultIcon" ""
            DeleteRegKey /ifempty SHCTX "Software\Classes\${SCHEME}\DefaultIcon"
        ${EndIf}
    ${EndIf}
    DeleteRegKey SHCTX "${PREVIOUS_KEY}\${SCHEME}"
!macroend

!macro UnregisterSchemes
    ReadRegStr $2 SHCTX "${UNINSTALL_KEY}" "${LINKS_VALUE}"
    ${If} $2 != ""
        !insertmacro UnregisterScheme thunder "Thunder"
        !insertmacro UnregisterScheme flashget "FlashGet"
        !insertmacro UnregisterScheme qqdl "QQDL"
        DeleteRegValue SHCTX "${UNINSTALL_KEY}" "${LINKS_VALUE}"
    ${EndIf}
!macroend

; Keeps the scheme's key unless its command is a Vantrel's, whose backup, if
; any, stays: installing again never loses the first one. Leaves in $R2 0
; when the key is kept or there is none, another error when it could not be.
!macro KeepPreviousHandler SCHEME
    StrCpy $R2 0
    StrLen $0 '${OPEN_COMMAND_END}'
    IntOp $0 0 - $0
    ClearErrors
    ReadRegStr $1 SHCTX "Software\Classes\${SCHEME}\shell\open\command" ""
    StrCpy $2 $1 "" $0
    ${If} ${Errors}
    ${OrIf} $2 != '${OPEN_COMMAND_END}'
        !insertmacro CopyKey "Software\Classes\${SCHEME}" "${PREVIOUS_KEY}\${SCHEME}"
        ${If} $R2 = 2
            StrCpy $R2 0
        ${EndIf}
    ${EndIf}
!macroend

; A handler that could not be kept is left as it is: this scheme stays its.
!macro RegisterScheme SCHEME TITLE
    !insertmacro KeepPreviousHandler ${SCHEME}
    ${If} $R2 = 0
        DeleteRegKey SHCTX "Software\Classes\${SCHEME}"
        WriteRegStr SHCTX "Software\Classes\${SCHEME}" "" "URL:${TITLE} Protocol"
        WriteRegStr SHCTX "Software\Classes\${SCHEME}" "URL Protocol" ""
        WriteRegStr SHCTX "Software\Classes\${SCHEME}\DefaultIcon" "" "$INSTDIR\vantrel.exe,0"
        WriteRegStr SHCTX "Software\Classes\${SCHEME}\shell\open\command" "" '${OPEN_COMMAND}'
    ${Else}
        DetailPrint "${SCHEME}: the handler in place could not be kept ($R2), and stays"
    ${EndIf}
!macroend

Section "-Program"
    SetOutPath "$INSTDIR"
    File "/oname=vantrel.exe" "${WINDOW}"
    File "/oname=vantrel-cli.exe" "${CLI}"
    File "/oname=LICENSE" "${LICENSE}"
!ifdef PAGE
    File "/oname=vantrel.html" "${PAGE}"
!endif
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\Vantrel.lnk" "$INSTDIR\vantrel.exe" "" "$INSTDIR\vantrel.exe" 0

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Vantrel"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrel.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "$(LinksSection)" SecLinks
    !insertmacro RegisterScheme thunder "Thunder"
    !insertmacro RegisterScheme flashget "FlashGet"
    !insertmacro RegisterScheme qqdl "QQDL"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "${LINKS_VALUE}" "${SCHEMES}"
SectionEnd

; Installing again with the option off takes back what an earlier
; installation registered.
Section "-LinksOff"
    ${IfNot} ${SectionIsSelected} ${SecLinks}
        !insertmacro UnregisterSchemes
    ${EndIf}
SectionEnd

Var LinksCheckbox

Function LinksPage
    !insertmacro MUI_HEADER_TEXT "$(LinksTitle)" "$(LinksSubtitle)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateCheckbox} 0 0 100% 12u "$(LinksSection)"
    Pop $LinksCheckbox
    ${If} ${SectionIsSelected} ${SecLinks}
        ${NSD_Check} $LinksCheckbox
    ${EndIf}
    ${NSD_CreateLabel} 12u 18u -12u 48u "$(LinksDescription)"
    Pop $0
    nsDialogs::Show
FunctionEnd

Function LinksPageLeave
    ${NSD_GetState} $LinksCheckbox $0
    ${If} $0 == ${BST_CHECKED}
        !insertmacro SelectSection ${SecLinks}
    ${Else}
        !insertmacro UnselectSection ${SecLinks}
    ${EndIf}
FunctionEnd

; Whether another program opens thunder:// links: a command in any of the
; places Windows looks that is not one of Vantrel's. Leaves 1 or 0.
Function OtherThunderHandler
    StrLen $3 '${OPEN_COMMAND_END}'
    IntOp $3 0 - $3
    StrCpy $0 0
    ${Do}
        ClearErrors
        ${If} $0 == 0
            ReadRegStr $1 HKCR "thunder\shell\open\command" ""
        ${ElseIf} $0 == 1
            ReadRegStr $1 HKCU "Software\Classes\thunder\shell\open\command" ""
        ${Else}
            ReadRegStr $1 HKLM "Software\Classes\thunder\shell\open\command" ""
        ${EndIf}
        ${IfNot} ${Errors}
            StrCpy $2 $1 "" $3
            ${If} $2 != '${OPEN_COMMAND_END}'
                Push 1
                Return
            ${EndIf}
        ${EndIf}
        IntOp $0 $0 + 1
    ${LoopUntil} $0 > 2
    Push 0
FunctionEnd

; Sets $Elevated: the token's elevation type is TokenElevationTypeFull, that
; is elevated by UAC. Without UAC (TokenElevationTypeDefault) the user's
; every program runs with the same token, and so would a later start.
!define TOKEN_QUERY 0x0008
!define TokenElevationType 18
!define TokenElevationTypeFull 2
Function FindElevation
    StrCpy $Elevated 0
    System::Call 'advapi32::OpenProcessToken(p -1, i ${TOKEN_QUERY}, *p .r1) i .r0'
    ${If} $0 <> 0
        System::Call 'advapi32::GetTokenInformation(p r1, i ${TokenElevationType}, *i .r2, i 4, *i .r3) i .r0'
        ${If} $0 <> 0
        ${AndIf} $2 = ${TokenElevationTypeFull}
            StrCpy $Elevated 1
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
FunctionEnd

; Whether the finish page may start the program (see MUI_FINISHPAGE_RUN): 1 or 0.
!macro MayStartProgram
    ${If} $AllUsers == 1
    ${OrIf} $Elevated == 1
        Push 0
    ${Else}
        Push 1
    ${EndIf}
!macroend

Function FinishPageShow
    !insertmacro MayStartProgram
    Pop $0
    ${If} $0 == 0
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
        EnableWindow $mui.FinishPage.Run 0
        ShowWindow $mui.FinishPage.Run ${SW_HIDE}
        ${NSD_SetFocus} $mui.Button.Next
    ${EndIf}
FunctionEnd

Function RunProgram
    !insertmacro MayStartProgram
    Pop $0
    ${If} $0 == 1
        Exec '"$INSTDIR\vantrel.exe"'
    ${EndIf}
FunctionEnd

Function .onInit
    ${GetParameters} $R0
    Call FindElevation

    StrCpy $AllUsers 0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        !insertmacro IsAdmin
        Pop $R1
        ${If} $R1 != 1
            MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
            SetErrorLevel ${EXIT_NEEDS_ADMIN}
            Quit
        ${EndIf}
    ${EndIf}
    ${AllUsersMode}

    ; /D= sets $INSTDIR before this; otherwise the last installation's folder,
    ; or the usual one for the mode.
    ${If} $INSTDIR == ""
        ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
        ${If} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\Vantrel"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Vantrel"
        ${EndIf}
    ${EndIf}

    Call OtherThunderHandler
    Pop $R2
    ClearErrors
    ${GetOptions} $R0 "/LINKS=" $R1
    ${IfNot} ${Errors}
        ${If} $R1 == "1"
            StrCpy $R2 0
        ${ElseIf} $R1 == "0"
            StrCpy $R2 1
        ${Else}
            MessageBox MB_OK|MB_ICONSTOP "$(BadLinks)" /SD IDOK
            SetErrorLevel ${EXIT_BAD_SWITCH}
            Quit
        ${EndIf}
    ${EndIf}
    ${If} $R2 == 1
        !insertmacro UnselectSection ${SecLinks}
    ${Else}
        !insertmacro SelectSection ${SecLinks}
    ${EndIf}
FunctionEnd

; Leaves 1 on the stack while one of the installed programs runs, else 0.
; Windows lets no one open a running program's file for writing, whoever
; started it, with or without a window; a copy of Vantrel elsewhere is not in
; the way.
Function un.ProgramRuns
    Push 0
    ${ForEach} $R9 0 1 + 1
        ${If} $R9 == 0
            StrCpy $R8 "$INSTDIR\vantrel.exe"
        ${Else}
            StrCpy $R8 "$INSTDIR\vantrel-cli.exe"
        ${EndIf}
        ${If} ${FileExists} $R8
            ClearErrors
            FileOpen $R7 $R8 a
            ${If} ${Errors}
                Pop $R7
                Push 1
            ${Else}
                FileClose $R7
            ${EndIf}
        ${EndIf}
    ${Next}
FunctionEnd

; Asks to close the program while it runs: retry or cancel. Cancelled, or
; silent, the uninstaller ends with EXIT_PROGRAM_RUNNING and has changed
; nothing.
Function un.WaitForProgram
    ${Do}
        Call un.ProgramRuns
        Pop $0
        ${If} $0 == 0
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel ${EXIT_PROGRAM_RUNNING}
        Quit
        retry:
    ${Loop}
FunctionEnd

; For all users when that is the installation this uninstaller belongs to.
Function un.onInit
    StrCpy $AllUsers 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        StrCpy $AllUsers 1
        !insertmacro IsAdmin
        Pop $0
        ${If} $0 != 1
            MessageBox MB_OK|MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
            SetErrorLevel ${EXIT_NEEDS_ADMIN}
            Quit
        ${EndIf}
    ${EndIf}
    ${AllUsersMode}
    Call un.WaitForProgram
FunctionEnd

; The programs go first: one started since the check above keeps its file, and
; then nothing else is taken away, the uninstall entry stays for another try,
; and the exit status says so.
Section "Uninstall"
    Call un.WaitForProgram
    Delete "$INSTDIR\vantrel.exe"
    Delete "$INSTDIR\vantrel-cli.exe"
    ${If} ${FileExists} "$INSTDIR\vantrel.exe"
    ${OrIf} ${FileExists} "$INSTDIR\vantrel-cli.exe"
        MessageBox MB_OK|MB_ICONSTOP "$(FilesLeft)" /SD IDOK
        SetErrorLevel ${EXIT_PROGRAM_RUNNING}
        Abort
    ${EndIf}
    !insertmacro UnregisterSchemes
    Delete "$SMPROGRAMS\Vantrel.lnk"
    Delete "$INSTDIR\vantrel.html"
    Delete "$INSTDIR\LICENSE"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: the folder may hold what the user put there.
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
