"""The stand-in Windows world: small programs that answer, on Linux, the
command lines the control panel runs on Windows (sc, net, cmd.exe, explorer,
the stack's server programs and the runner's probe scripts).

Everything they remember lives in one state folder (QX_WINSIM_STATE), so each
test gets a world of its own and can stage faults by dropping files there.
"""
