#!/usr/bin/env python3
"""Puts together the Windows program folder and packs it as a zip.

    deploy.py --exe bin/CorvaneApp.exe --app-library bin/data/corvane_app.dll
              --qt-prefix QT --qml-modules qml-modules.json --search DIR [--search DIR ...]
              --compiler x86_64-w64-mingw32-g++-posix --objdump x86_64-w64-mingw32-objdump
              --out STAGE [--zip FILE --zip-root NAME] [--uninstall-list FILE]

The folder holds what a Windows user needs and nothing else:

    CorvaneApp.exe, data/corvane_app.dll      the program and its library
    qt.conf                                   Qt's plug-ins and QML modules are beside it
    plugins/<kind>/*.dll                      the Qt plug-ins of the Qt libraries in use
    qml/<module>/                             the QML modules the screens load (qml-modules.json)
    *.dll                                     every library these import, found in the --search
                                              folders (Qt's, the dependencies', mingw's runtime)
    libmpv-2.dll and its FFmpeg libraries     when built: the player opens it at run time

Libraries are found by reading each file's import table (objdump -p), the way Windows' loader
follows them; what is in none of the search folders is part of Windows. --uninstall-list writes
the NSIS commands that remove exactly these files, so the uninstaller deletes nothing else.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

# The Qt plug-ins each Qt library needs at run time.
PLUGINS = {
    "qt6gui.dll": ["platforms/qwindows.dll", "imageformats/qjpeg.dll", "imageformats/qgif.dll",
                   "imageformats/qico.dll", "imageformats/qsvg.dll", "iconengines/qsvgicon.dll"],
    "qt6network.dll": ["tls/qschannelbackend.dll", "tls/qcertonlybackend.dll",
                       "networkinformation/qnetworklistmanager.dll"],
    "qt6sql.dll": ["sqldrivers/qsqlite.dll"],
}
QML_FILE = re.compile(r"(^qmldir$|\.(qml|js|mjs|qmltypes|dll)$)")
# Loaded by the program with LoadLibrary, not imported.
RUNTIME_LOADED = ["libmpv-2.dll"]


def imports(objdump, pe):
    out = subprocess.run([objdump, "-p", str(pe)], check=True, capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"DLL Name:\s*(\S+)", out)]


class Finder:
    def __init__(self, dirs, compiler):
        self.index = {}
        for d in dirs:
            if Path(d).is_dir():
                for f in Path(d).iterdir():
                    self.index.setdefault(f.name.lower(), f)
        self.compiler = compiler

    def find(self, name):
        key = name.lower()
        if key in self.index:
            return self.index[key]
        if self.compiler:  # mingw's own runtime (libstdc++, libgcc, winpthread)
            out = subprocess.run([self.compiler, f"-print-file-name={name}"], capture_output=True,
                                 text=True).stdout.strip()
            if out != name and Path(out).is_file():
                self.index[key] = Path(out).resolve()
                return self.index[key]
        return None


def copy(src, dst):
    dst.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy2(src, dst)


def deploy(args):
    out = Path(args.out)
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    qt = Path(args.qt_prefix)
    finder = Finder([qt / "bin"] + args.search, args.compiler)

    pending = []  # files whose imports are still to follow
    copy(args.exe, out / Path(args.exe).name)
    pending.append(out / Path(args.exe).name)
    copy(args.app_library, out / "data" / Path(args.app_library).name)
    pending.append(out / "data" / Path(args.app_library).name)

    # The QML modules; their paths are in the Qt prefix the scan was run against.
    modules = json.loads(Path(args.qml_modules).read_text(encoding="utf-8"))
    qml_root = qt / "qml"
    for m in modules:
        folder = Path(m["path"])
        rel = folder.relative_to(qml_root)
        for f in sorted(folder.iterdir()):
            if f.is_file() and QML_FILE.search(f.name):
                copy(f, out / "qml" / rel / f.name)
                if f.suffix == ".dll":
                    pending.append(out / "qml" / rel / f.name)

    for name in RUNTIME_LOADED:
        found = finder.find(name)
        if found:
            copy(found, out / name)
            pending.append(out / name)
        else:
            print(f"deploy: {name} is not built: the package goes without it, and the player "
                  f"says so when it starts", file=sys.stderr)

    placed = {p.name.lower() for p in out.iterdir()}
    plugins_done = set()
    while pending:
        pe = pending.pop()
        for dll in imports(args.objdump, pe):
            key = dll.lower()
            if key in placed:
                continue
            found = finder.find(dll)
            if not found:
                continue  # a library of Windows itself
            copy(found, out / found.name)
            placed.add(key)
            pending.append(out / found.name)
            for plugin in PLUGINS.get(key, []):
                if plugin in plugins_done:
                    continue
                plugins_done.add(plugin)
                src = qt / "plugins" / plugin
                if src.is_file():
                    copy(src, out / "plugins" / plugin)
                    pending.append(out / "plugins" / plugin)

    (out / "qt.conf").write_text("[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n",
                                 encoding="utf-8")
    if args.strip:
        for f in out.rglob("*"):
            if f.suffix.lower() in (".dll", ".exe"):
                subprocess.run([args.strip, "--strip-unneeded", str(f)], check=True)


def files_of(folder):
    return sorted(p for p in Path(folder).rglob("*") if p.is_file())


def write_zip(folder, zip_path, root):
    zip_path = Path(zip_path)
    zip_path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for f in files_of(folder):
            info = zipfile.ZipInfo(f"{root}/{f.relative_to(folder).as_posix()}", (2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, f.read_bytes())


def write_uninstall_list(folder, nsh):
    """Delete lines for every file, then RMDir for every folder, deepest first."""
    folder = Path(folder)
    lines = []
    dirs = set()
    for f in files_of(folder):
        rel = f.relative_to(folder)
        lines.append(f'  Delete "$INSTDIR\\{str(rel).replace("/", chr(92))}"')
        for parent in rel.parents:
            if str(parent) != ".":
                dirs.add(parent)
    for d in sorted(dirs, key=lambda p: (-len(p.parts), str(p))):
        lines.append(f'  RMDir "$INSTDIR\\{str(d).replace("/", chr(92))}"')
    Path(nsh).write_text("\n".join(lines) + "\n", encoding="utf-8")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--app-library", required=True)
    ap.add_argument("--qt-prefix", required=True)
    ap.add_argument("--qml-modules", required=True)
    ap.add_argument("--search", action="append", default=[])
    ap.add_argument("--compiler")
    ap.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    ap.add_argument("--strip")
    ap.add_argument("--out", required=True)
    ap.add_argument("--zip")
    ap.add_argument("--zip-root")
    ap.add_argument("--uninstall-list")
    args = ap.parse_args()

    deploy(args)
    size = sum(f.stat().st_size for f in files_of(args.out))
    print(f"deploy: {len(files_of(args.out))} files, {size / 1e6:.1f} MB in {args.out}")
    if args.uninstall_list:
        write_uninstall_list(args.out, args.uninstall_list)
    if args.zip:
        write_zip(args.out, args.zip, args.zip_root or Path(args.out).name)
        print(f"deploy: {args.zip} ({os.path.getsize(args.zip) / 1e6:.1f} MB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
