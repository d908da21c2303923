"""htpasswd.exe: the options of Apache 2.4's htpasswd that the control panel
uses, with its messages and exit codes.

  htpasswd [-cimBdpsDv] [-C cost] passwordfile username
  htpasswd -b[cmBdpsDv] [-C cost] passwordfile username password
  htpasswd -n[imBdps] [-C cost] username

MD5 (the default, "$apr1$"), SHA ("{SHA}") and plain text are real; bcrypt
(-B) and crypt (-d) write a recognisable fake ("$2y$05$QXSIM..." /
"QXSIMCRYPT...") that this stand-in can still verify. With the mode "real"
and Debian's htpasswd installed, everything goes to the real one.
"""
import base64
import hashlib
import os
import secrets
import shutil
import subprocess
import sys

from qxsim import state

ERR_FILEPERM, ERR_SYNTAX, ERR_PWMISMATCH, ERR_OVERFLOW, ERR_BADUSER = 1, 2, 3, 5, 6
MAX_STRING_LEN = 256
ITOA64 = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def _to64(value, n):
    out = ""
    while n > 0:
        out += ITOA64[value & 0x3F]
        value >>= 6
        n -= 1
    return out


def apr1(password, salt):
    """Apache's MD5 crypt, as apr_md5_encode computes it."""
    pw, salt = password, salt[:8]
    ctx = hashlib.md5(pw + b"$apr1$" + salt)
    final = hashlib.md5(pw + salt + pw).digest()
    left = len(pw)
    while left > 0:
        ctx.update(final[:min(16, left)])
        left -= 16
    i = len(pw)
    while i:
        ctx.update(b"\0" if i & 1 else pw[:1])
        i >>= 1
    final = ctx.digest()
    for i in range(1000):
        c = hashlib.md5()
        c.update(pw if i & 1 else final)
        if i % 3:
            c.update(salt)
        if i % 7:
            c.update(pw)
        c.update(final if i & 1 else pw)
        final = c.digest()
    f = final
    out = (_to64((f[0] << 16) | (f[6] << 8) | f[12], 4) +
           _to64((f[1] << 16) | (f[7] << 8) | f[13], 4) +
           _to64((f[2] << 16) | (f[8] << 8) | f[14], 4) +
           _to64((f[3] << 16) | (f[9] << 8) | f[15], 4) +
           _to64((f[4] << 16) | (f[10] << 8) | f[5], 4) +
           _to64(f[11], 2))
    return "$apr1$" + salt.decode("ascii") + "$" + out


def _fake(tag, password):
    return tag + hashlib.sha256(password).hexdigest()[:40]


def make_hash(alg, password):
    if alg == "md5":
        salt = "".join(secrets.choice(ITOA64) for _ in range(8)).encode("ascii")
        return apr1(password, salt)
    if alg == "sha":
        return "{SHA}" + base64.b64encode(hashlib.sha1(password).digest()).decode("ascii")
    if alg == "plain":
        return password.decode("utf-8", "surrogateescape")
    if alg == "bcrypt":
        return _fake("$2y$05$QXSIM", password)
    return _fake("QXSIMCRYPT", password)


def verify(entry_hash, password):
    if entry_hash.startswith("$apr1$"):
        salt = entry_hash[6:].split("$", 1)[0].encode("ascii")
        return apr1(password, salt) == entry_hash
    if entry_hash.startswith("{SHA}"):
        return make_hash("sha", password) == entry_hash
    if entry_hash.startswith("$2y$05$QXSIM"):
        return _fake("$2y$05$QXSIM", password) == entry_hash
    if entry_hash.startswith("QXSIMCRYPT"):
        return _fake("QXSIMCRYPT", password) == entry_hash
    return entry_hash.encode("utf-8", "surrogateescape") == password


def _err(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def _usage():
    _err("Usage:\n\thtpasswd [-cimB25dpsDv] [-C cost] [-r rounds] passwordfile username\n"
         "\thtpasswd -b[cmB25dpsDv] [-C cost] [-r rounds] passwordfile username password\n\n"
         "\thtpasswd -n[imB25dps] [-C cost] [-r rounds] username\n"
         "\thtpasswd -nb[mB25dps] [-C cost] [-r rounds] username password")
    return ERR_SYNTAX


def _real(argv):
    prog = shutil.which("htpasswd")
    if state.mode() != "real" or not prog:
        return None
    return subprocess.call([prog] + list(argv[1:]))


def _read_stdin_password():
    data = sys.stdin.buffer.read(MAX_STRING_LEN)
    if len(data) >= MAX_STRING_LEN:
        return None
    if data.endswith(b"\n"):
        data = data[:-1]
        if data.endswith(b"\r"):
            data = data[:-1]
    return data


def main(argv):
    state.log_invocation(argv)
    real = _real(argv)
    if real is not None:
        return real
    flags, rest, cost = set(), [], None
    args = argv[1:]
    i = 0
    while i < len(args):
        a = args[i]
        if a.startswith("-") and len(a) > 1 and not rest:
            for ch in a[1:]:
                if ch == "C":
                    i += 1
                    cost = args[i] if i < len(args) else None
                elif ch in "cimBdpsDvnb25r":
                    flags.add(ch)
                else:
                    return _usage()
        else:
            rest.append(a)
        i += 1
    del cost
    if "i" in flags and "b" in flags:
        return _usage()
    nofile = "n" in flags
    want = (1 if nofile else 2) + (1 if "b" in flags else 0)
    if len(rest) != want:
        return _usage()
    path = None if nofile else rest[0]
    user = rest[0] if nofile else rest[1]
    if len(user.encode("utf-8", "surrogateescape")) > 255:
        _err("htpasswd: username too long (> 255)")
        return ERR_OVERFLOW
    if ":" in user:
        _err("htpasswd: username contains illegal character ':'")
        return ERR_BADUSER
    alg = ("bcrypt" if "B" in flags else "sha" if "s" in flags else "plain" if "p" in flags
           else "crypt" if "d" in flags else "md5")

    lines = []
    if path is not None:
        if "c" not in flags and not os.path.exists(path):
            _err("htpasswd: cannot modify file %s; use '-c' to create it" % path)
            return ERR_FILEPERM
        if "c" not in flags:
            try:
                with open(path, "rb") as f:
                    lines = f.read().decode("utf-8", "surrogateescape").splitlines()
            except OSError:
                _err("htpasswd: cannot open file %s for read access" % path)
                return ERR_FILEPERM

    if "D" in flags:
        kept = [l for l in lines if l.split(":", 1)[0] != user]
        if len(kept) == len(lines):
            _err("User %s not found" % user)
            return 0
        _err("Deleting password for user %s" % user)
        return _write(path, kept)

    if "b" in flags:
        password = rest[-1].encode("utf-8", "surrogateescape")
    elif "i" in flags:
        password = _read_stdin_password()
        if password is None:
            _err("htpasswd: password too long (>%d)" % MAX_STRING_LEN)
            return ERR_OVERFLOW
    else:
        _err("htpasswd: the stand-in reads passwords with -i or -b only")
        return ERR_SYNTAX

    if "v" in flags:
        for l in lines:
            name, _, h = l.partition(":")
            if name == user:
                if verify(h, password):
                    _err("Password for user %s correct." % user)
                    return 0
                _err("password verification failed")
                return ERR_PWMISMATCH
        _err("User %s not found" % user)
        return ERR_BADUSER

    entry = user + ":" + make_hash(alg, password)
    if nofile:
        sys.stdout.write(entry + "\n\n")
        return 0
    found = False
    for n, l in enumerate(lines):
        if l.split(":", 1)[0] == user:
            lines[n] = entry
            found = True
            break
    if not found:
        lines.append(entry)
    _err("%s password for user %s" % ("Updating" if found else "Adding", user))
    return _write(path, lines)


def _write(path, lines):
    tmp = path + ".tmp%d" % os.getpid()
    try:
        with open(tmp, "wb") as f:
            f.write("".join(l + "\n" for l in lines).encode("utf-8", "surrogateescape"))
        os.replace(tmp, path)
    except OSError:
        _err("htpasswd: unable to update file %s" % path)
        return ERR_FILEPERM
    return 0
