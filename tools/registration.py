#!/usr/bin/env python3
"""What the module registers, read from its registry script and its interface description,
written out in the forms that register it without running it:

  --assembly FILE       the assembly manifest the module embeds (RT_MANIFEST 1), for
                        activation without registration
  --application NAME=FILE
                        an application manifest that depends on that assembly
  --wix FILE            the installer package's Registry rows for this architecture's module
                        (a WiX include: RegistryValue elements of the module's component)
  --shell FILE          the class's identifiers and names, as shell assignments for the
                        scripts (ids.sh)

The rows are what the module's DllRegisterServer writes: the registry script with %MODULE%
as the installed file, then the type library's registration (its version key, the path for
this architecture, and an Interface key per automation interface, marshalled by the
automation marshaller). The type library's version key, FLAGS and HELPDIR are shared by the
two architectures; only the module with --shared writes them, as the first regsvr32 does.
"""
import argparse
import re
import shlex
import sys
import uuid
from xml.sax.saxutils import escape, quoteattr

AUTOMATION_MARSHALLER = "{00020424-0000-0000-C000-000000000046}"
IDISPATCH = "{00020400-0000-0000-C000-000000000046}"
LIBFLAG_FHASDISKIMAGE = 8
LIBRARY_FLAGS = {"restricted": 1, "control": 2, "hidden": 4}
ARCHITECTURES = {"x86_64": ("amd64", "win64", "yes", "64"), "i686": ("x86", "win32", "no", "32")}


class Failure(Exception):
    pass


# -- The registry script ---------------------------------------------------------------

def rgs_tokens(text):
    # A name in braces ({clsid}) is one word; a brace on its own opens or closes a block.
    pattern = re.compile(r"\s+|(?P<quoted>'(?:[^']|'')*')|(?P<word>\{[^\s{}]+\}|[^\s{}=']+)|(?P<brace>[{}=])")
    position = 0
    while position < len(text):
        match = pattern.match(text, position)
        if not match:
            raise Failure("registry script: cannot read %r" % text[position:position + 20])
        position = match.end()
        if match.group("quoted"):
            yield ("text", match.group("quoted")[1:-1].replace("''", "'"))
        elif match.group("brace"):
            yield (match.group("brace"), None)
        elif match.group("word"):
            yield ("word", match.group("word"))


class Script:
    """The keys of a registry script: (path, values) in order, values {name or '': (type, data)}."""

    def __init__(self, text):
        self.tokens = list(rgs_tokens(text))
        self.at = 0
        self.keys = []
        root = self.word()
        if root.upper() not in ("HKCR", "HKEY_CLASSES_ROOT"):
            raise Failure("registry script: only HKCR is supported, not %s" % root)
        self.block([])
        if self.at != len(self.tokens):
            raise Failure("registry script: text after the root key's block")

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else (None, None)

    def take(self, kind):
        token = self.peek()
        if token[0] != kind:
            raise Failure("registry script: expected %s, found %r" % (kind, token[1] or token[0]))
        self.at += 1
        return token[1]

    def word(self):
        token = self.peek()
        if token[0] not in ("word", "text"):
            raise Failure("registry script: expected a name, found %r" % (token[1] or token[0]))
        self.at += 1
        return token[1]

    def value(self):
        kind = self.take("word").lower()
        data = self.word()
        if kind == "s":
            return ("string", data)
        if kind == "d":
            return ("integer", str(int(data, 0)))
        raise Failure("registry script: value type %r is not supported" % kind)

    def key_entry(self, path):
        for index, (existing, values) in enumerate(self.keys):
            if existing == path:
                return values
        self.keys.append((path, {}))
        return self.keys[-1][1]

    def block(self, path):
        self.take("{")
        while self.peek()[0] != "}":
            name = self.word()
            if name.lower() == "val":
                value_name = self.word()
                self.take("=")
                self.key_entry(path)[value_name] = self.value()
                continue
            if name.lower() in ("noremove", "forceremove"):
                name = self.word()
            elif name.lower() == "delete":
                raise Failure("registry script: Delete keys have no installer form")
            child = path + [name]
            values = self.key_entry(child)
            if self.peek()[0] == "=":
                self.take("=")
                values[""] = self.value()
            if self.peek()[0] == "{":
                self.block(child)
        self.take("}")


# -- The interface description ---------------------------------------------------------

def attributes(text):
    found = {}
    for item in re.split(r",\s*(?![^()]*\))", text.strip()):
        match = re.match(r"\s*(\w+)\s*(?:\((.*)\))?\s*$", item, re.S)
        if match:
            found[match.group(1)] = (match.group(2) or "").strip()
    return found


def braced(identifier):
    return "{%s}" % str(uuid.UUID(identifier)).upper()


class Description:
    def __init__(self, text):
        text = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
        library = re.search(r"\[([^\]]*)\]\s*library\s+(\w+)", text)
        if not library:
            raise Failure("interface description: no library")
        attrs = attributes(library.group(1))
        if "uuid" not in attrs:
            raise Failure("interface description: the library has no uuid")
        self.libid = braced(attrs["uuid"])
        self.version = attrs.get("version", "0.0")
        if not re.fullmatch(r"\d+\.\d+", self.version):
            raise Failure("interface description: library version %r" % self.version)
        self.library_text = attrs.get("helpstring", '"%s"' % library.group(2)).strip('"')
        self.lcid = int(attrs.get("lcid", "0"), 0)
        self.flags = LIBFLAG_FHASDISKIMAGE
        for name, bit in LIBRARY_FLAGS.items():
            if name in attrs:
                self.flags |= bit
        self.interfaces = []
        for match in re.finditer(r"\[([^\]]*)\]\s*(?:interface|dispinterface)\s+(\w+)\s*:\s*(\w+)", text):
            attrs = attributes(match.group(1))
            if "uuid" in attrs and ("dual" in attrs or "oleautomation" in attrs):
                self.interfaces.append((match.group(2), braced(attrs["uuid"]), match.group(3)))
        self.classes = []
        for match in re.finditer(r"\[([^\]]*)\]\s*coclass\s+(\w+)", text):
            attrs = attributes(match.group(1))
            if "uuid" in attrs:
                self.classes.append((match.group(2), braced(attrs["uuid"])))


# -- What the module registers ---------------------------------------------------------

class Registration:
    def __init__(self, script, description, module, version, architecture):
        if architecture not in ARCHITECTURES:
            raise Failure("architecture %r (x86_64 or i686)" % architecture)
        if not re.fullmatch(r"\d+\.\d+\.\d+", version):
            raise Failure("version %r is not major.minor.patch" % version)
        self.script, self.description, self.module = script, description, module
        self.version = version
        self.architecture = architecture
        self.processor, self.platform_key, self.win64, self.bits = ARCHITECTURES[architecture]
        keys = dict((tuple(k), v) for k, v in script.keys)
        self.classes = []
        for path, values in script.keys:
            if len(path) == 2 and path[0].upper() == "CLSID":
                clsid = braced(path[1])
                server = keys.get(("CLSID", path[1], "InprocServer32"), {})
                progid = keys.get(("CLSID", path[1], "ProgID"), {}).get("", (None, None))[1]
                independent = keys.get(("CLSID", path[1], "VersionIndependentProgID"), {}).get("", (None, None))[1]
                model = server.get("ThreadingModel", ("string", "Apartment"))[1]
                self.classes.append({"clsid": clsid, "progid": progid, "independent": independent,
                                     "model": model, "description": values.get("", (None, ""))[1]})
        described = set(clsid for _, clsid in description.classes)
        for entry in self.classes:
            if entry["clsid"] not in described:
                raise Failure("the registry script registers %s, which the description does not declare"
                              % entry["clsid"])
        if not self.classes:
            raise Failure("the registry script registers no class")

    def rows(self, shared, module_value, directory_value):
        """(view-neutral key, value name, type, data) in the order regsvr32 writes them."""
        rows = []
        for path, values in self.script.keys:
            # The two views share the ProgID keys; only the class keys are each view's own.
            if path[0].upper() != "CLSID" and not shared:
                continue
            for name, (kind, data) in values.items():
                rows.append(("\\".join(path), name, kind, data.replace("%MODULE%", module_value)))
        d = self.description
        version_key = "TypeLib\\%s\\%s" % (d.libid, d.version)
        if shared:
            rows.append((version_key, "", "string", d.library_text))
            rows.append((version_key + "\\FLAGS", "", "string", str(d.flags)))
            rows.append((version_key + "\\HELPDIR", "", "string", directory_value))
        rows.append(("%s\\%x\\%s" % (version_key, d.lcid, self.platform_key), "", "string", module_value))
        for name, iid, _ in d.interfaces:
            key = "Interface\\" + iid
            rows.append((key, "", "string", name))
            rows.append((key + "\\ProxyStubClsid", "", "string", AUTOMATION_MARSHALLER))
            rows.append((key + "\\ProxyStubClsid32", "", "string", AUTOMATION_MARSHALLER))
            rows.append((key + "\\TypeLib", "", "string", d.libid))
            rows.append((key + "\\TypeLib", "Version", "string", d.version))
        return rows

    def identity(self):
        return ('<assemblyIdentity type="win32" name="Substitutions" version="%s.0" processorArchitecture="%s"/>'
                % (self.version, self.processor))

    def assembly(self):
        d = self.description
        out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
               '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">',
               "  " + self.identity(),
               "  <file name=%s>" % quoteattr(self.module)]
        for entry in self.classes:
            model = entry["model"][:1].upper() + entry["model"][1:].lower()
            attributes = ' clsid="%s" threadingModel=%s tlbid="%s"' % (entry["clsid"], quoteattr(model), d.libid)
            if entry["progid"]:
                attributes += " progid=%s" % quoteattr(entry["progid"])
            if entry["description"]:
                attributes += " description=%s" % quoteattr(entry["description"])
            out.append("    <comClass%s>" % attributes)
            if entry["independent"]:
                out.append("      <progid>%s</progid>" % escape(entry["independent"]))
            out.append("    </comClass>")
        out.append('    <typelib tlbid="%s" version="%s" helpdir=""/>' % (d.libid, d.version))
        out.append("  </file>")
        for name, iid, base in d.interfaces:
            out.append('  <comInterfaceExternalProxyStub name=%s iid="%s" proxyStubClsid32="%s" baseInterface="%s"'
                       ' tlbid="%s"/>' % (quoteattr(name), iid, AUTOMATION_MARSHALLER, IDISPATCH, d.libid))
        out.append("</assembly>")
        return "\n".join(out) + "\n"

    def application(self, name):
        return "\n".join([
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
            '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">',
            '  <assemblyIdentity type="win32" name=%s version="%s.0" processorArchitecture="%s"/>'
            % (quoteattr(name), self.version, self.processor),
            "  <dependency>",
            "    <dependentAssembly>",
            "      " + self.identity(),
            "    </dependentAssembly>",
            "  </dependency>",
            "</assembly>"]) + "\n"

    def wix(self, shared):
        # The module's File Id and its folder's Directory Id in the package are Module64 and
        # Bin64 (Module32, Bin32); a component that says Win64="yes" writes the 64-bit view.
        module = "[#Module%s]" % self.bits
        out = ['<?xml version="1.0" encoding="utf-8"?>',
               "<!-- Generated from the registry script and the interface description; do not edit. -->",
               "<Include>"]
        # The module's registration names the docs folder beside it as the help folder.
        for key, name, kind, data in self.rows(shared, module, "[Bin%s]docs\\" % self.bits):
            attributes = "Root=\"HKCR\" Key=%s Type=\"%s\" Value=%s" % (quoteattr(key), kind, quoteattr(data))
            if name:
                attributes += " Name=%s" % quoteattr(name)
            out.append("  <RegistryValue %s/>" % attributes)
        out.append("</Include>")
        return "\n".join(out) + "\n"

    def shell(self):
        # PROGID is the name scripts create the class by, the version-independent one.
        d = self.description
        entry = self.classes[0]
        for name, key in (("progid", "ProgID"), ("independent", "VersionIndependentProgID")):
            if not entry[name]:
                raise Failure("the registry script gives %s no %s" % (entry["clsid"], key))
        values = [("CLSID", entry["clsid"]), ("LIBID", d.libid), ("LIBRARY_VERSION", d.version),
                  ("IIDS", " ".join(iid for _, iid, _ in d.interfaces)), ("PROGID", entry["independent"]),
                  ("VERSIONED_PROGID", entry["progid"]), ("THREADING_MODEL", entry["model"]),
                  ("VERSION", self.version)]
        return ("# The class's identifiers, from the registry script and the interface description.\n"
                + "".join("%s=%s\n" % (name, shlex.quote(value)) for name, value in values))


def write(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--script", required=True, help="the registry script (.rgs)")
    parser.add_argument("--description", required=True, help="the interface description (.idl)")
    parser.add_argument("--module", required=True, help="the module's file name")
    parser.add_argument("--version", required=True, help="major.minor.patch")
    parser.add_argument("--architecture", required=True, choices=sorted(ARCHITECTURES))
    parser.add_argument("--shared", action="store_true", help="this module's rows carry the shared values")
    parser.add_argument("--assembly")
    parser.add_argument("--application", action="append", default=[], metavar="NAME=FILE")
    parser.add_argument("--wix")
    parser.add_argument("--shell")
    args = parser.parse_args()
    try:
        with open(args.script, encoding="utf-8") as f:
            script = Script(f.read())
        with open(args.description, encoding="utf-8") as f:
            description = Description(f.read())
        registration = Registration(script, description, args.module, args.version, args.architecture)
        if args.assembly:
            write(args.assembly, registration.assembly())
        for item in args.application:
            name, _, path = item.partition("=")
            if not name or not path:
                raise Failure("--application takes NAME=FILE, not %r" % item)
            write(path, registration.application(name))
        if args.wix:
            write(args.wix, registration.wix(args.shared))
        if args.shell:
            write(args.shell, registration.shell())
    except (Failure, OSError, ValueError) as failure:
        sys.exit("registration.py: %s" % failure)


if __name__ == "__main__":
    main()
