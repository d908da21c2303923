"""The simulated database server's accounts and the statements it answers.

State: <state>/mysql_server.json
  {"users": {"root@localhost": "<live password>", ...},
   "table": {...}}   the mysql.user table, which FLUSH PRIVILEGES makes live
The first use seeds root and quorix on localhost, 127.0.0.1, ::1 / % with the
text of <state>/mysql_initial_password (empty when missing).

Databases: "databases" in the same state, {name: {table: {"engine": E,
"rows": [...]}}}; the first use takes them from <state>/mysql_databases.json
when a test staged one, else there are none. The dump tool stand-in writes
them out, and the client stand-in reads its dumps back (import_dump).

The dialect follows the server's version text (<state>/mysqld_version, else
the simulated default of mysqld.exe --version):
  old    MySQL before 5.7.6, MariaDB before 10.2: UPDATE mysql.user SET
         password=PASSWORD(...) and SET PASSWORD ... = PASSWORD(...); no ALTER USER
  maria  MariaDB 10.2 and 10.3: both
  mysql57  MySQL 5.7.6 and later 5.7: the password column is gone (1054)
  mysql8   MySQL 8: PASSWORD() is gone (1064)
  maria104 MariaDB 10.4 and later: mysql.user is a view (1348)
"""
import json
import os
import re

from qxsim import state

SIM_VERSION = "mysqld.exe  Ver 5.7.44 for Win64 on x86_64 (MySQL Community Server (GPL))"


def version_text():
    return state.read_text("mysqld_version") or SIM_VERSION


def flavour(text=None):
    text = version_text() if text is None else text
    m = re.search(r"Ver\s+(\d+)\.(\d+)\.(\d+)", text) or re.search(r"(\d+)\.(\d+)\.(\d+)", text)
    if not m:
        return "old"
    v = tuple(int(x) for x in m.groups())
    if "mariadb" in text.lower():
        if v[:3] == (5, 5, 5):
            m2 = re.search(r"5\.5\.5-(\d+)\.(\d+)\.(\d+)", text)
            if m2:
                v = tuple(int(x) for x in m2.groups())
        if v < (10, 2, 0):
            return "old"
        return "maria" if v < (10, 4, 0) else "maria104"
    if v < (5, 7, 6):
        return "old"
    return "mysql57" if v < (8, 0, 0) else "mysql8"


# ---- state -----------------------------------------------------------------


def _path():
    return state.path("mysql_server.json")


def load():
    try:
        with open(_path(), encoding="utf-8", errors="surrogateescape") as f:
            return json.load(f)
    except (OSError, ValueError):
        pw = ""
        try:
            with open(os.path.join(state.state_dir(), "mysql_initial_password"),
                      encoding="utf-8", errors="surrogateescape") as f:
                pw = f.read().rstrip("\r\n")
        except OSError:
            pass
        users = {a: pw for a in ("root@localhost", "root@127.0.0.1", "root@::1",
                                 "quorix@localhost", "quorix@%")}
        return {"users": dict(users), "table": dict(users)}


def save(db):
    tmp = _path() + ".tmp%d" % os.getpid()
    with open(tmp, "w", encoding="utf-8", errors="surrogateescape") as f:
        json.dump(db, f, indent=1, sort_keys=True, ensure_ascii=False)
    os.replace(tmp, _path())


def databases(db):
    """The user databases of the simulated server (staged on first use)."""
    if "databases" not in db:
        try:
            with open(state.path("mysql_databases.json"), encoding="utf-8") as f:
                db["databases"] = json.load(f)
        except (OSError, ValueError):
            db["databases"] = {}
    return db["databases"]


SYSTEM_SCHEMAS = ("information_schema", "mysql", "performance_schema", "sys")


def import_dump(db, text):
    """Reads back what the dump tool stand-in wrote; True when it was one."""
    head = text.lstrip()[:40]
    if not (head.startswith("-- MariaDB dump") or head.startswith("-- MySQL dump")):
        return False
    for line in text.splitlines():
        if line.startswith("-- qxsim-database "):
            rest = line[len("-- qxsim-database "):]
            name, end = json.JSONDecoder().raw_decode(rest)
            databases(db)[name] = json.loads(rest[end:])
        elif line.startswith("-- qxsim-users "):
            for account, pw in json.loads(line[len("-- qxsim-users "):]).items():
                if account not in db["table"]:
                    db["table"][account] = db["users"][account] = pw
    return True


def answer_tagged(db, stmt, session):
    """The panel's own questions about databases and tables; None for others."""
    flat = " ".join(stmt.split())
    dbs = databases(db)
    if flat == "SELECT 'v', VERSION()":
        return [("v", version_text().split("Ver", 1)[-1].split()[0])]
    if flat == "SELECT 'd', SCHEMA_NAME FROM information_schema.SCHEMATA":
        return [("d", n) for n in list(SYSTEM_SCHEMAS) + sorted(dbs)]
    if flat.startswith("SELECT 't', TABLE_SCHEMA, ENGINE, COUNT(*) FROM information_schema.TABLES"):
        rows = []
        for name in sorted(dbs):
            engines = {}
            for table in dbs[name].values():
                engines[table.get("engine", "InnoDB")] = engines.get(table.get("engine", "InnoDB"), 0) + 1
            rows += [("t", name, e, str(c)) for e, c in sorted(engines.items())]
        return rows
    if flat.startswith("USE `") and flat.endswith("`"):
        name = flat[5:-1].replace("``", "`")
        if name not in dbs and name not in SYSTEM_SCHEMAS:
            raise SqlError(1049, "42000", "Unknown database '%s'" % name)
        session["database"] = name
        return []
    if flat.startswith("SELECT 'n', COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"):
        return [("n", str(len(dbs.get(session.get("database"), {}))))]
    return None


# ---- statements ----------------------------------------------------------------


class SqlError(Exception):
    def __init__(self, code, sqlstate, message):
        Exception.__init__(self, message)
        self.code, self.sqlstate, self.message = code, sqlstate, message


def _syntax(text):
    return SqlError(1064, "42000",
                    "You have an error in your SQL syntax; check the manual that corresponds "
                    "to your MySQL server version for the right syntax to use near '%s' at "
                    "line 1" % text[:80])


def split_statements(text):
    """(line number, statement) pairs, split at ";" outside quotes, as the client does."""
    out, cur, quote, line, start_line = [], [], None, 1, None
    i = 0
    while i < len(text):
        c = text[i]
        if start_line is None and not c.isspace():
            start_line = line
        if quote:
            cur.append(c)
            if c == "\\" and i + 1 < len(text):
                cur.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in "'\"`":
            quote = c
            cur.append(c)
        elif c == ";":
            out.append((start_line or line, "".join(cur).strip()))
            cur, start_line = [], None
        else:
            cur.append(c)
        if c == "\n":
            line += 1
        i += 1
    if "".join(cur).strip():
        out.append((start_line or line, "".join(cur).strip()))
    return out


_TOKEN = re.compile(r"\s*(?:(?P<str>'(?:[^'\\]|\\.|'')*'|\"(?:[^\"\\]|\\.|\"\")*\")|"
                    r"(?P<word>[A-Za-z0-9_$.]+)|(?P<sym>[(),=@*]))", re.S)


def _unquote(tok):
    q, body, out, i = tok[0], tok[1:-1], [], 0
    esc = {"0": "\0", "n": "\n", "r": "\r", "t": "\t", "b": "\b", "Z": "\x1a"}
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            out.append("\\" + n if n in "%_" else esc.get(n, n))
            i += 2
        elif c == q and i + 1 < len(body) and body[i + 1] == q:
            out.append(q)
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokenize(stmt):
    toks, pos = [], 0
    while pos < len(stmt):
        if stmt[pos:].strip() == "":
            break
        m = _TOKEN.match(stmt, pos)
        if not m or m.end() == pos:
            raise _syntax(stmt[pos:])
        if m.group("str") is not None:
            toks.append(("str", _unquote(m.group("str"))))
        elif m.group("word") is not None:
            toks.append(("word", m.group("word").upper()))
        else:
            toks.append(("sym", m.group("sym")))
        pos = m.end()
    return toks


class _Parser:
    def __init__(self, stmt):
        self.stmt, self.toks, self.i = stmt, tokenize(stmt), 0

    def word(self, *words):
        for w in words:
            if self.i >= len(self.toks) or self.toks[self.i] != ("word", w):
                raise _syntax(self.rest())
            self.i += 1

    def sym(self, s):
        if self.i >= len(self.toks) or self.toks[self.i] != ("sym", s):
            raise _syntax(self.rest())
        self.i += 1

    def string(self):
        if self.i >= len(self.toks) or self.toks[self.i][0] != "str":
            raise _syntax(self.rest())
        self.i += 1
        return self.toks[self.i - 1][1]

    def peek(self, kind, value=None):
        if self.i >= len(self.toks):
            return False
        k, v = self.toks[self.i]
        return k == kind and (value is None or v == value)

    def end(self):
        if self.i != len(self.toks):
            raise _syntax(self.rest())

    def rest(self):
        return " ".join(v for _, v in self.toks[self.i:])

    def account(self):
        user = self.string()
        host = "%"
        if self.peek("sym", "@"):
            self.sym("@")
            host = self.string()
        return user + "@" + host


def _password_expr(p, fl):
    """PASSWORD('x') or 'x' after "=" in SET PASSWORD."""
    if p.peek("word", "PASSWORD"):
        if fl == "mysql8":
            raise _syntax(p.rest())
        p.word("PASSWORD")
        p.sym("(")
        pw = p.string()
        p.sym(")")
        return pw
    return p.string()


def execute(db, stmt, session_user):
    """Runs one statement; returns rows (list of tuples) or None. Raises SqlError."""
    fl = flavour()
    p = _Parser(stmt)
    if not p.toks:
        raise SqlError(1065, "42000", "Query was empty")
    first = p.toks[0]
    if first == ("word", "FLUSH"):
        p.word("FLUSH", "PRIVILEGES")
        p.end()
        db["users"] = dict(db["table"])
        return None
    if first == ("word", "SELECT"):
        p.word("SELECT")
        if p.peek("word", "1"):
            p.word("1")
            p.end()
            return [("1",)]
        if p.peek("word", "VERSION"):
            p.word("VERSION")
            p.sym("(")
            p.sym(")")
            p.end()
            return [(version_text().split("Ver", 1)[-1].split()[0],)]
        if p.peek("word", "DISTINCT"):
            # The accounts the server knows (not the table's rows).
            p.word("DISTINCT", "GRANTEE", "FROM", "INFORMATION_SCHEMA.USER_PRIVILEGES")
            p.end()
            return [("GRANTEE",)] + [("'%s'@'%s'" % tuple(a.split("@", 1)),)
                                     for a in sorted(db["users"])]
        p.word("USER")
        p.sym(",")
        p.word("HOST", "FROM", "MYSQL.USER")
        wanted = None
        if p.peek("word", "WHERE"):
            p.word("WHERE", "USER", "IN")
            p.sym("(")
            wanted = [p.string()]
            while p.peek("sym", ","):
                p.sym(",")
                wanted.append(p.string())
            p.sym(")")
        p.end()
        rows = []
        for account in sorted(db["table"]):
            user, host = account.split("@", 1)
            if wanted is None or user in wanted:
                rows.append((user, host))
        return [("user", "host")] + rows
    if first == ("word", "UPDATE"):
        p.word("UPDATE", "MYSQL.USER", "SET")
        column = p.toks[p.i][1] if p.i < len(p.toks) else ""
        if column != "PASSWORD" and column != "AUTHENTICATION_STRING":
            raise _syntax(p.rest())
        p.i += 1
        p.sym("=")
        if fl == "mysql57" and column == "PASSWORD":
            raise SqlError(1054, "42S22", "Unknown column 'password' in 'field list'")
        if fl == "maria104":
            raise SqlError(1348, "HY000", "Column 'Password' is not updatable")
        if fl == "mysql8":
            raise _syntax(p.rest())
        p.word("PASSWORD")
        p.sym("(")
        pw = p.string()
        p.sym(")")
        p.word("WHERE", "USER")
        p.sym("=")
        user = p.string()
        p.end()
        for account in db["table"]:
            if account.split("@", 1)[0] == user:
                db["table"][account] = pw
        return None
    if first == ("word", "ALTER"):
        if fl == "old":
            raise _syntax(stmt[6:])
        p.word("ALTER", "USER")
        changes = [p.account()]
        p.word("IDENTIFIED", "BY")
        pws = [p.string()]
        while p.peek("sym", ","):
            p.sym(",")
            changes.append(p.account())
            p.word("IDENTIFIED", "BY")
            pws.append(p.string())
        p.end()
        missing = [a for a in changes if a not in db["table"]]
        if missing:
            raise SqlError(1396, "HY000", "Operation ALTER USER failed for %s" % ",".join(
                "'%s'@'%s'" % tuple(a.split("@", 1)) for a in missing))
        for a, pw in zip(changes, pws):
            db["table"][a] = db["users"][a] = pw
        return None
    if first == ("word", "SET"):
        p.word("SET", "PASSWORD")
        account = session_user
        if p.peek("word", "FOR"):
            p.word("FOR")
            account = p.account()
        p.sym("=")
        pw = _password_expr(p, fl)
        p.end()
        if account not in db["table"]:
            raise SqlError(1133, "28000", "Can't find any matching row in the user table")
        db["table"][account] = db["users"][account] = pw
        return None
    raise _syntax(stmt)
