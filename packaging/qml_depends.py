#!/usr/bin/env python3
"""The QML modules the screens need at run time, and the Debian packages that ship them.

Qt's qmlimportscanner reads every .qml file under the given roots and follows each module it
finds through the modules that module imports in turn. Every module found on this machine is
mapped to the Debian package that owns its qmldir (dpkg -S). The program's own modules are
compiled into its library and need no package.

    qml_depends.py --scanner QMLIMPORTSCANNER --qml-dir QT_QML_DIR --own Corvane \
                   --root app [--root ...] [--packages-out FILE] [--modules-out FILE]

--packages-out writes the packages, one a line, sorted (what the Debian package depends on).
--modules-out writes a JSON list of {"name", "path", "plugin", "package"} for every module (what
a package for a system without Debian's modules has to carry).

--no-packages scans a Qt that is no Debian package (the Windows one): every module found counts,
with an empty "package".

It fails, naming the module, when a module that a screen imports itself cannot be found, or when
a module's files belong to no installed package. A module that only Qt's own modules import and
that this platform does not have (the native styles of other systems) is left out.
"""
import argparse
import json
import re
import subprocess
import sys
from pathlib import Path

IMPORT_LINE = re.compile(r"^\s*import\s+([A-Za-z_][\w.]*)", re.MULTILINE)


def scan(scanner, roots, qml_dir):
    cmd = [scanner]
    for root in roots:
        cmd += ["-rootPath", root]
    cmd += ["-importPath", qml_dir]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return [e for e in json.loads(out) if e.get("type") == "module"]


def direct_imports(roots):
    names = set()
    for root in roots:
        for f in Path(root).rglob("*.qml"):
            names.update(IMPORT_LINE.findall(f.read_text(encoding="utf-8")))
    return names


def owner_package(path):
    res = subprocess.run(["dpkg-query", "-S", str(Path(path) / "qmldir")],
                         capture_output=True, text=True)
    if res.returncode != 0:
        return None
    # "qml6-module-qtquick:amd64: /usr/lib/.../qmldir" (or without the architecture)
    return res.stdout.splitlines()[0].split(":")[0].strip()


def own_module(name, own):
    return any(name == o or name.startswith(o + ".") for o in own)


def modules(scanner, roots, qml_dir, own, packages=True):
    found, errors = [], []
    imported = direct_imports(roots)
    for entry in scan(scanner, roots, qml_dir):
        name = entry.get("name", "")
        if own_module(name, own):
            continue
        path = entry.get("path")
        if not path:
            if name in imported:
                errors.append(f"QML module {name} is imported by the screens but is not installed "
                              f"under {qml_dir}")
            continue
        package = owner_package(path) if packages else ""
        if packages and not package:
            errors.append(f"QML module {name} ({path}) belongs to no installed Debian package")
            continue
        found.append({"name": name, "path": path, "plugin": entry.get("plugin", ""),
                      "package": package})
    return sorted(found, key=lambda m: m["name"]), errors


def check_deb(deb, found):
    """Every module's package is among the .deb's Depends, and no QML module package is there
    that nothing imports."""
    field = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], check=True,
                           capture_output=True, text=True).stdout
    # "a (>= 1), b | c, d" -> every alternative counts as named
    named = {alt.strip().split(" ")[0] for dep in field.split(",") for alt in dep.split("|")
             if alt.strip()}
    failures = []
    for m in found:
        if m["package"] not in named:
            failures.append(f"QML module {m['name']} is loaded by the screens, but "
                            f"{m['package']} (which ships it) is not in the package's Depends")
    wanted = {m["package"] for m in found}
    for p in sorted(named):
        if p.startswith("qml6-module-") and p not in wanted:
            failures.append(f"the package's Depends names {p}, but no screen imports a module "
                            f"from it")
    for f in failures:
        print(f"check-depends: {f}", file=sys.stderr)
    if not failures:
        print(f"check-depends: {len(found)} QML modules, all from the {len(wanted)} packages "
              f"in {Path(deb).name}'s Depends")
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scanner", required=True)
    ap.add_argument("--qml-dir", required=True)
    ap.add_argument("--root", action="append", required=True)
    ap.add_argument("--own", action="append", default=[])
    ap.add_argument("--packages-out")
    ap.add_argument("--modules-out")
    ap.add_argument("--check-deb", help="fail unless this .deb depends on exactly these packages")
    ap.add_argument("--no-packages", action="store_true",
                    help="the Qt scanned is not Debian's: map no module to a package")
    args = ap.parse_args()

    found, errors = modules(args.scanner, args.root, args.qml_dir, args.own,
                            packages=not args.no_packages)
    for e in errors:
        print(f"qml_depends: {e}", file=sys.stderr)
    if errors:
        return 1
    packages = sorted({m["package"] for m in found})
    if args.packages_out:
        Path(args.packages_out).write_text("".join(p + "\n" for p in packages))
    if args.modules_out:
        Path(args.modules_out).write_text(json.dumps(found, indent=1) + "\n")
    if args.check_deb:
        return check_deb(args.check_deb, found)
    if not args.packages_out and not args.modules_out:
        for m in found:
            print(f"{m['name']}\t{m['package']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
