; This file's text is in code page 1257 (Latvian), byte for byte: makensis reads it with -INPUTCHARSET CP1257.
; An ANSI installer (no Unicode) that installs nothing, for installer_texts.py: its pages speak Latvian through
; NSIS's own Latvian texts, whose code page is 1257, and through the texts below, which the installer holds as
; the same code page 1257 bytes as this file and sets in its windows with the system's A functions. The test
; reads them back from the caption, the branding line and the directory page, which stand without any input.
; usage: makensis -WX -INPUTCHARSET CP1257 -DOUTFILE=FILE.exe latvian_installer.nsi
; Debian's makensis 3.08 makes a Unicode installer unless told otherwise.
Unicode false
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Latvian.nlf"
Name "mirelo"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall normal
InstallDir "$TEMP\latvian_installer"
Caption "Laipni lûdzam: ÂÈÇÌÎÍÏÒÐÛÞ"
BrandingText "Zaïâ jûra ðalc pie Íemeriem: âèçìîíïòðûþ"
DirText "Izvçlieties mapi, kurâ uzstâdît: Rçzekne, Jûrmala, Ogre." "Mçría mape: Ïaudona"
Page directory
Page instfiles
Section
SectionEnd
