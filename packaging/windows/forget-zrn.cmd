@echo off
rem Undoes associate-zrn.cmd: .zrn movies no longer open in ZarnPlay.
reg delete "HKCU\Software\Classes\Zarn.Movie" /f >nul 2>nul
reg delete "HKCU\Software\Classes\.zrn" /f >nul 2>nul
echo .zrn movies no longer open in ZarnPlay.
