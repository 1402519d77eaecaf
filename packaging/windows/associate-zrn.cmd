@echo off
rem Makes .zrn movies open in ZarnPlay (beside this script) for the current user.
rem The per-user classes are written first; the same values written through the merged
rem view of classes then land in them too on Windows, and serve systems that do not
rem merge per-user classes into that view.
setlocal
set "PLAYER=%~dp0ZarnPlay.exe"
if not exist "%PLAYER%" goto missing
call :register "HKCU\Software\Classes"
if errorlevel 1 goto failed
call :register "HKCR"
echo .zrn movies now open in ZarnPlay.
exit /b 0
:register
set "ROOT=%~1"
reg add "%ROOT%\.zrn" /ve /d "Zarn.Movie" /f >nul
if errorlevel 1 exit /b 1
reg add "%ROOT%\.zrn" /v "Content Type" /d "video/x-zrn" /f >nul
reg add "%ROOT%\Zarn.Movie" /ve /d "ZRN movie" /f >nul
reg add "%ROOT%\Zarn.Movie\DefaultIcon" /ve /d "\"%PLAYER%\",0" /f >nul
reg add "%ROOT%\Zarn.Movie\shell\open\command" /ve /d "\"%PLAYER%\" \"%%1\"" /f >nul
if errorlevel 1 exit /b 1
exit /b 0
:missing
echo ZarnPlay.exe is not beside this script.
exit /b 1
:failed
echo The registry could not be changed.
exit /b 1
