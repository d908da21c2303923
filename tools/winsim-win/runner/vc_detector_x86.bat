@echo off
rem Prints INSTALLED when the x86 VC runtime is registered.
reg query "HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x86" /v Installed >nul 2>&1
if errorlevel 1 (echo VC runtime x86: NOT FOUND) else (echo VC runtime x86: INSTALLED)
