@echo off
rem Makes .zrn movies open in ZarnPlay (beside this script) for the current user.
setlocal
set "PLAYER=%~dp0ZarnPlay.exe"
if not exist "%PLAYER%" goto missing
reg add "HKCU\Software\Classes\.zrn" /ve /d "Zarn.Movie" /f >nul
if errorlevel 1 goto failed
reg add "HKCU\Software\Classes\.zrn" /v "Content Type" /d "video/x-zrn" /f >nul
reg add "HKCU\Software\Classes\Zarn.Movie" /ve /d "ZRN movie" /f >nul
if errorlevel 1 goto failed
reg add "HKCU\Software\Classes\Zarn.Movie\DefaultIcon" /ve /d "\"%PLAYER%\",0" /f >nul
reg add "HKCU\Software\Classes\Zarn.Movie\shell\open\command" /ve /d "\"%PLAYER%\" \"%%1\"" /f >nul
if errorlevel 1 goto failed
echo .zrn movies now open in ZarnPlay.
exit /b 0
:missing
echo ZarnPlay.exe is not beside this script.
exit /b 1
:failed
echo The registry could not be changed.
exit /b 1
