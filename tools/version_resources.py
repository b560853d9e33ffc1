#!/usr/bin/env python3
"""Checks the version resources of shipped files, as tests/windows/version_info.exe reports
them (a line per file, then a "  Name=Value" line per field): each names the company, the
copyright with the licence, a description, the release's version and its own file name.

  version_resources.py REPORT VERSION
"""
import re
import sys


def read(path):
    files, current = {}, None
    for line in open(path, encoding="utf-8").read().replace("\r", "").splitlines():
        if line.startswith("  ") and current is not None:
            name, _, value = line.strip().partition("=")
            files[current][name] = value
        elif line:
            current = line
            files[current] = {}
    return files


def problems(files, version):
    found = []
    for file, fields in files.items():
        want = {"CompanyName": "The Substitutions developers", "FileVersion": version, "ProductVersion": version,
                "ProductName": "Substitutions", "OriginalFilename": re.split(r"[\\/]", file)[-1]}
        found += ["%s: %s is %r" % (file, k, fields.get(k)) for k, v in want.items() if fields.get(k) != v]
        copyright = fields.get("LegalCopyright", "")
        if "The Substitutions developers" not in copyright or "Apache License 2.0" not in copyright:
            found.append("%s: LegalCopyright is %r" % (file, copyright))
        if len(fields.get("FileDescription", "")) < 15:
            found.append("%s: FileDescription is %r" % (file, fields.get("FileDescription")))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    files = read(sys.argv[1])
    found = problems(files, sys.argv[2])
    if len(files) < 2 or found:
        sys.exit("; ".join(found) or "no files")


if __name__ == "__main__":
    main()
