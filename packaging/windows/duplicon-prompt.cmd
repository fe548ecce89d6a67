@echo off
rem The Start menu's "Duplicon command prompt": a command prompt in which
rem duplicon-cli is found by its name, started in the user's own folder.
set "PATH=%~dp0;%PATH%"
title Duplicon command prompt
cd /d "%USERPROFILE%"
echo duplicon-cli runs Duplicon's copies from the command line.
echo "duplicon-cli --help" lists the commands, "duplicon-cli COMMAND --help" describes each.
