#!/usr/bin/env python3
"""Checks one document of `substitutions --json` against what a stage expects of it.

    check_host_json.py REPORT [--locale-id N] [--number TEXT] [--origin ORIGIN] [--module PATH]
                              [--summary]

Every list must hold pictures with samples and the default calendar must have a name; each option
given adds its check (--module: the module named is that file). --summary prints one line on the
report. Exits non-zero, naming each problem, when a check fails.
"""
import argparse
import json
import os
import sys


def problems_of(report, args):
    problems = []
    if args.locale_id is not None and report["locale"]["id"] != args.locale_id:
        problems.append("locale %r" % report["locale"])
    if args.number is not None and report["number"]["sample"] != args.number:
        problems.append("number sample %r" % report["number"]["sample"])
    module = report["module"]
    if args.origin is not None and module["origin"] != args.origin:
        problems.append("origin %r, not %s" % (module["origin"], args.origin))
    if args.module is not None and not os.path.samefile(module["path"], args.module):
        problems.append("module %r, not %s" % (module["path"], args.module))
    for kind in ("shortDate", "longDate", "time"):
        if not report[kind] or not all(entry["picture"] and entry["sample"] for entry in report[kind]):
            problems.append("%s list %r" % (kind, report[kind]))
    if not report["calendarNames"]["default"]:
        problems.append("no default calendar name")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("report")
    parser.add_argument("--locale-id", type=lambda text: int(text, 0))
    parser.add_argument("--number")
    parser.add_argument("--origin")
    parser.add_argument("--module")
    parser.add_argument("--summary", action="store_true")
    args = parser.parse_args()
    try:
        with open(args.report, encoding="utf-8") as f:
            report = json.load(f)
        problems = problems_of(report, args)
    except (OSError, ValueError, KeyError, TypeError) as error:
        sys.exit("%s: not a report of the host: %s" % (args.report, error))
    if problems:
        sys.exit("%s: %s" % (args.report, "; ".join(problems)))
    if args.summary:
        print("  %s: %d + %d + %d pictures, %s, %s" % (
            report["locale"]["name"], len(report["shortDate"]), len(report["longDate"]), len(report["time"]),
            report["number"]["sample"], report["module"]["origin"]))


if __name__ == "__main__":
    main()
