"""ipconfig: this machine's IPv4 adapters in the layout of Windows' ipconfig.

Adapters come from "ip -o -4 addr show" (else the address a UDP socket would
use), loopback left out; link-local IPv6 addresses from /proc/net/if_inet6
and the default gateway from /proc/net/route. <state>/ipconfig.txt, when
present, is printed instead (for tests).
"""
import os
import shutil
import socket
import struct
import subprocess
import sys

from qxsim import state


def _adapters():
    out = []
    ip = shutil.which("ip")
    if ip:
        try:
            text = subprocess.run([ip, "-o", "-4", "addr", "show"], capture_output=True,
                                  text=True, timeout=5).stdout
        except (OSError, subprocess.SubprocessError):
            text = ""
        for line in text.splitlines():
            parts = line.split()
            if len(parts) < 4 or parts[2] != "inet":
                continue
            name, cidr = parts[1], parts[3]
            addr, _, bits = cidr.partition("/")
            if addr.startswith("127."):
                continue
            out.append((name, addr, int(bits or 32)))
    if not out:
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.connect(("192.0.2.1", 9))  # no packet is sent
            addr = s.getsockname()[0]
            s.close()
            if not addr.startswith("127."):
                out.append(("eth0", addr, 24))
        except OSError:
            pass
    return out


def _mask(bits):
    return socket.inet_ntoa(struct.pack("!I", (0xFFFFFFFF << (32 - bits)) & 0xFFFFFFFF))


def _gateways():
    gw = {}
    try:
        with open("/proc/net/route") as f:
            for line in f.readlines()[1:]:
                p = line.split()
                if len(p) > 2 and p[1] == "00000000":
                    gw[p[0]] = socket.inet_ntoa(struct.pack("<I", int(p[2], 16)))
    except OSError:
        pass
    return gw


def _link_local():
    ll = {}
    try:
        with open("/proc/net/if_inet6") as f:
            for line in f:
                p = line.split()
                if len(p) >= 6 and p[0].startswith("fe80"):
                    h = p[0]
                    groups = [h[i:i + 4].lstrip("0") or "0" for i in range(0, 32, 4)]
                    ll[p[5]] = "fe80::" + ":".join(groups[4:]) + "%" + str(int(p[1], 16))
    except OSError:
        pass
    return ll


def render():
    lines = ["", "Windows IP Configuration", "", ""]
    gws, lls = _gateways(), _link_local()
    for name, addr, bits in _adapters():
        lines += ["Ethernet adapter %s:" % name, "",
                  "   Connection-specific DNS Suffix  . : "]
        if name in lls:
            lines.append("   Link-local IPv6 Address . . . . . : %s" % lls[name])
        lines += ["   IPv4 Address. . . . . . . . . . . : %s" % addr,
                  "   Subnet Mask . . . . . . . . . . . : %s" % _mask(bits),
                  "   Default Gateway . . . . . . . . . : %s" % gws.get(name, ""), ""]
    return "\r\n".join(lines) + "\r\n"


def main(argv):
    state.log_invocation(argv)
    staged = os.path.join(state.state_dir(), "ipconfig.txt")
    if os.path.isfile(staged):
        with open(staged, "rb") as f:
            sys.stdout.buffer.write(f.read())
    else:
        sys.stdout.write(render())
    sys.stdout.flush()
    return 0
