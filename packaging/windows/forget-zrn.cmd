@echo off
rem Undoes associate-zrn.cmd: .zrn movies no longer open in ZarnPlay.
for %%R in ("HKCU\Software\Classes" "HKCR") do (
  reg delete "%%~R\Zarn.Movie" /f >nul 2>nul
  reg delete "%%~R\.zrn" /f >nul 2>nul
)
echo .zrn movies no longer open in ZarnPlay.
