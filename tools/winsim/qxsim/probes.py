"""The runner's probe scripts and VC runtime installers.

Staged faults: "arch_x86" (a 32-bit Windows), "vc_missing" (value: empty for
both architectures, or "x86" / "x64"), "vc_install_fails" (the installer runs
but the runtime stays missing).
"""
from . import state
from .tools import out


def check_os_main(argv):
    state.log_invocation(argv)
    if state.fault("arch_x86") is not None:
        out("PROCESSOR_ARCHITECTURE=x86\nThis is a 32-bit Windows.\n")
    else:
        out("PROCESSOR_ARCHITECTURE=AMD64\nThis is a 64-bit Windows.\n")
    return 0


def _missing(arch):
    value = state.fault("vc_missing")
    return value is not None and (value == "" or arch in value.split())


def vc_detector_main(argv, arch):
    state.log_invocation(argv)
    if _missing(arch):
        out("Checking Visual C++ runtime (%s)...\nVC runtime %s: NOT FOUND\n" % (arch, arch))
    else:
        out("Checking Visual C++ runtime (%s)...\nVC runtime %s: INSTALLED\n" % (arch, arch))
    return 0


def vc_redist_main(argv, arch):
    state.log_invocation(argv)
    state.append("vc_redist.log", arch)
    if state.fault("vc_install_fails") is not None:
        return 1603
    value = state.fault("vc_missing")
    if value is not None:
        rest = [a for a in (value.split() if value else ["x86", "x64"]) if a != arch]
        state.clear_fault("vc_missing")
        if rest:
            state.set_fault("vc_missing", " ".join(rest))
    return 0
