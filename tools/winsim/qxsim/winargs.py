"""Windows command-line rules (as CommandLineToArgvW applies them)."""


def split(cmdline):
    """Splits a command line into arguments the way CommandLineToArgvW does.

    The first argument (the program) ends at the first blank outside quotes and
    takes quotes literally apart from toggling; the rest follow the backslash
    rules: 2n backslashes before a quote give n backslashes and a quote toggle,
    2n+1 give n backslashes and a literal quote; "" inside quotes is a quote.
    """
    args = []
    i, n = 0, len(cmdline)
    # Program name.
    while i < n and cmdline[i] in " \t":
        i += 1
    if i >= n:
        return args
    prog = []
    quoted = False
    while i < n:
        c = cmdline[i]
        if c == '"':
            quoted = not quoted
        elif c in " \t" and not quoted:
            break
        else:
            prog.append(c)
        i += 1
    args.append("".join(prog))
    while True:
        while i < n and cmdline[i] in " \t":
            i += 1
        if i >= n:
            return args
        cur = []
        quoted = False
        while i < n:
            c = cmdline[i]
            if c == "\\":
                j = i
                while j < n and cmdline[j] == "\\":
                    j += 1
                count = j - i
                if j < n and cmdline[j] == '"':
                    cur.append("\\" * (count // 2))
                    if count % 2:
                        cur.append('"')
                        i = j + 1
                    else:
                        i = j
                    continue
                cur.append("\\" * count)
                i = j
                continue
            if c == '"':
                if quoted and i + 1 < n and cmdline[i + 1] == '"':
                    cur.append('"')
                    i += 2
                    continue
                quoted = not quoted
                i += 1
                continue
            if c in " \t" and not quoted:
                break
            cur.append(c)
            i += 1
        args.append("".join(cur))


def quote(arg):
    """One argument quoted so that split() gives it back unchanged."""
    if arg and not any(c in arg for c in ' \t\n\v"'):
        return arg
    out = ['"']
    backslashes = 0
    for c in arg:
        if c == "\\":
            backslashes += 1
            continue
        if c == '"':
            out.append("\\" * (backslashes * 2 + 1))
            out.append('"')
        else:
            out.append("\\" * backslashes)
            out.append(c)
        backslashes = 0
    out.append("\\" * (backslashes * 2))
    out.append('"')
    return "".join(out)


def join(args):
    return " ".join(quote(a) for a in args)
