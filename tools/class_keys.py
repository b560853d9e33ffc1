#!/usr/bin/env python3
"""Our keys under HKEY_CLASSES_ROOT in a Wine prefix's machine registry (system.reg): the
class, the type library, the interfaces and the program identifiers, as the machine's
Software\\Classes holds them. Prints a line per key, "VIEW KEY" (VIEW 64, or 32 for the keys
under Wow6432Node), then a line per value, "VIEW KEY  NAME=DATA" (NAME @ for the default),
keys and names in lower case, in the file's order.

  class_keys.py SYSTEM.REG CLSID LIBID "IID..." PROGID...
"""
import re
import sys

CLASSES = "software\\classes\\"
WOW64 = "wow6432node\\"


def unescape(text):
    # Wine writes \\, \" and \xHHHH for what is not plain ASCII.
    return re.sub(r"\\(x[0-9a-fA-F]{1,4}|.)", lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x"
                  and len(m.group(1)) > 1 else m.group(1), text)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    path, clsid, libid, iids, *progids = sys.argv[1:]
    roots = ["clsid\\" + clsid, "typelib\\" + libid] + ["interface\\" + i for i in iids.split()] + progids
    roots = [r.lower() for r in roots]
    key = None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^\[(.*)\] \d+$", line)
        if m:
            name = unescape(m.group(1))
            key = None
            if not name.lower().startswith(CLASSES):
                continue
            rest, view = name[len(CLASSES):], "64"
            if rest.lower().startswith(WOW64):
                rest, view = rest[len(WOW64):], "32"
            if any(rest.lower() == r or rest.lower().startswith(r + "\\") for r in roots):
                key = "%s %s" % (view, rest.lower())
                print(key)
            continue
        if key and line and not line.startswith("#"):
            m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
            if m:
                value_name = "@" if m.group(1) == "@" else unescape(m.group(1)[1:-1]).lower()
                print("%s  %s=%s" % (key, value_name, unescape(m.group(2))))


if __name__ == "__main__":
    main()
