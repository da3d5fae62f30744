#!/bin/sh
# Runs a Windows program under wine: the cross build's emulator, for its tests
# and their discovery. WINEPREFIX and the rest come from the toolchain file.
#
# wine keeps a server per prefix, started by the first program and stopped a
# few seconds after the last, with wine's own services (started with it). Many
# short test programs in a row would start and stop it over and over: a
# program that connects just as it stops fails ("recvmsg: Connection reset by
# peer"), and the services hold on to the output of the program that started
# them, which ctest waits for. So the first run starts a server that stays for
# a minute after the last program, and starts the services away from anyone's
# output; the others wait for that, then share it.
set -e
(
    flock 9
    # Neither may inherit the lock or anyone's output.
    if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX/.vantrel-wine-run.lock"
exec wine "$@"
