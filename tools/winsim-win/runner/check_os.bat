@echo off
rem Prints the processor architecture; a line with "64" means a 64-bit Windows.
echo PROCESSOR_ARCHITECTURE=%PROCESSOR_ARCHITECTURE%
if /i "%PROCESSOR_ARCHITECTURE%"=="AMD64" echo This is a 64-bit Windows.
if defined PROCESSOR_ARCHITEW6432 echo This is a 64-bit Windows.
