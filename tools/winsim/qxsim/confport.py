"""Reads the port a server will listen on from its generated configuration."""


def _lines(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "\n").split("\n")


def apache_port(conf_path, default=80):
    """The first live "Listen [addr:]N" line of httpd.conf."""
    for line in _lines(conf_path):
        words = line.strip().split()
        if len(words) >= 2 and words[0].lower() == "listen":
            tail = words[1].rsplit(":", 1)[-1]
            if tail.isdigit():
                return int(tail)
    return default


def mysql_port(ini_path, default=3306):
    """port=N of the [mysqld] section (any section as a fallback)."""
    section = ""
    found = {}
    for line in _lines(ini_path):
        s = line.strip()
        if not s or s[0] in "#;":
            continue
        if s.startswith("[") and s.endswith("]"):
            section = s[1:-1].strip().lower()
            continue
        key, sep, value = s.partition("=")
        if sep and key.strip().lower() == "port":
            v = value.strip().strip("'\"")
            if v.isdigit():
                found.setdefault(section, int(v))
    for sec in ("mysqld", "server", "mariadb"):
        if sec in found:
            return found[sec]
    return next(iter(found.values()), default)


def mysql_value(ini_path, key, section="mysqld"):
    cur = ""
    for line in _lines(ini_path):
        s = line.strip()
        if not s or s[0] in "#;":
            continue
        if s.startswith("[") and s.endswith("]"):
            cur = s[1:-1].strip().lower()
            continue
        k, sep, v = s.partition("=")
        if sep and cur == section and k.strip().lower().replace("_", "-") == key:
            return v.strip().strip("'\"")
    return None
