; The Windows installer of TamoPresenter. Built by the "package" target of the
; x64 and x86 configurations (installer/CMakeLists.txt), which stages the
; stripped deliverables in STAGE and passes:
;   VERSION  the product version (the top CMakeLists.txt)
;   ARCH     x64 or x86: a 64-bit installer of 64-bit binaries, or a 32-bit one
;   STAGE    the folder of staged files; FILES.nsh in it lists them
;   OUTFILE  the installer to write
; Both the installer and the uninstaller run silently with /S.
Unicode true
!if "${ARCH}" == "x64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "TamoPresenter"
!define PROG_ID "TamoPresenter.Document"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define CLASSES "Software\Classes"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
!if "${ARCH}" == "x64"
  !define PROGRAM_FILES "$PROGRAMFILES64"
!else
  !define PROGRAM_FILES "$PROGRAMFILES"
!endif
InstallDir "${PROGRAM_FILES}\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} (${ARCH}) Setup"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The three DirectShow filters, each registered by its own entry points.
!macro FILTERS OP
  ${OP} "$INSTDIR\streamreader.ax"
  ${OP} "$INSTDIR\skyletfilter.ax"
  ${OP} "$INSTDIR\colorconvert.ax"
!macroend

!macro VIEWS
  SetShellVarContext all
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
!macroend

; The conversion server is run elevated from the install folder, at install
; and at uninstall: a user who could write to that folder, or to the folder
; above it, could replace the server first. Only administrators may change
; the program files folder, so the install folder must lie inside it.
; Sets $0 to "ok" or "refused".
!macro CHECK_INSTALL_FOLDER UN
Function ${UN}CheckInstallFolder
  StrCpy $0 "refused"
  StrCpy $2 "${PROGRAM_FILES}\"
  StrLen $3 $2
  StrCpy $4 $INSTDIR $3
  StrCmp $4 $2 0 done
  StrCpy $5 $INSTDIR "" $3
  StrCmp $5 "" done
  ; A ".." anywhere could lead back out of it.
  StrLen $6 $5
  StrCpy $7 0
  next:
    IntCmp $7 $6 inside
    StrCpy $8 $5 2 $7
    StrCmp $8 ".." done
    IntOp $7 $7 + 1
    Goto next
  inside:
  StrCpy $0 "ok"
  done:
FunctionEnd
!macroend
!insertmacro CHECK_INSTALL_FOLDER ""
!insertmacro CHECK_INSTALL_FOLDER "un."

Function .onInit
  !insertmacro VIEWS
  !if "${ARCH}" == "x64"
    ; The 64-bit program folder, also when the default was read before the view changed.
    StrCmp $INSTDIR "$PROGRAMFILES\${PRODUCT}" 0 +2
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
  !endif
  Call CheckInstallFolder
  StrCmp $0 "ok" +3
    MessageBox MB_ICONSTOP "${PRODUCT} can only be installed in a folder inside ${PROGRAM_FILES}, which only administrators may change: $INSTDIR is not one." /SD IDOK
    Abort
FunctionEnd

; The directory page goes on only with such a folder.
Function .onVerifyInstDir
  Call CheckInstallFolder
  StrCmp $0 "ok" +2
    Abort
FunctionEnd

Function un.onInit
  !insertmacro VIEWS
FunctionEnd

; One file type, opened by the program (the same keys the program writes).
!macro FILE_TYPE EXT
  WriteRegStr HKLM "${CLASSES}\.${EXT}" "" "${PROG_ID}"
  WriteRegStr HKLM "${CLASSES}\.${EXT}\shell\open\command" "" '"$INSTDIR\TamoPresenter.exe" "%1"'
!macroend

Section "TamoPresenter" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${STAGE}/FILES.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ClearErrors
  !insertmacro FILTERS RegDLL
  IfErrors 0 +2
    Abort "The replay filters could not be registered."

  ExecWait '"$INSTDIR\ZephConvServer.exe" /RegServer' $0
  StrCmp $0 "0" +2
    Abort "The conversion server could not be registered (exit code $0)."

  !insertmacro FILE_TYPE WBX
  !insertmacro FILE_TYPE RVZ
  WriteRegStr HKLM "${CLASSES}\${PROG_ID}" "" "${PRODUCT} Document"
  WriteRegStr HKLM "${CLASSES}\${PROG_ID}\DefaultIcon" "" '"$INSTDIR\TamoPresenter.exe",0'
  WriteRegStr HKLM "${CLASSES}\${PROG_ID}\shell\open\command" "" '"$INSTDIR\TamoPresenter.exe" "%1"'

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\TamoPresenter.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\TamoPresenter.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; The server removes its class registration and the virtual printer; it
  ; is run only from a folder no user can change.
  Call un.CheckInstallFolder
  StrCmp $0 "ok" 0 +3
  IfFileExists "$INSTDIR\ZephConvServer.exe" 0 +2
    ExecWait '"$INSTDIR\ZephConvServer.exe" /UnregServer'
  !insertmacro FILTERS UnRegDLL

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${CLASSES}\.WBX"
  DeleteRegKey HKLM "${CLASSES}\.RVZ"
  DeleteRegKey HKLM "${CLASSES}\${PROG_ID}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  !include "${STAGE}/UNFILES.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
