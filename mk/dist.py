#!/usr/bin/env python3
"""Build the players' package: a ZIP of DOS files, the same bytes every time.

    mk/dist.py [--version V] OUT.ZIP FILE...   check the files and write the archive
    mk/dist.py --check FILE...                 only check them

With --version (the launcher's, such as 1.05, from mk/version.sh) the
members' time of day is the version: 01:05; without it, midnight.

Every file goes into the archive under its own name, which must be a DOS 8.3
name in capitals, with no folder. The text files (.TXT, .DIZ, .CFG) are
checked as DOS reads them: code page 437 bytes with no control characters,
every line ended by CR LF, at most 79 characters a line (an 80th character
would make TYPE run on into the next row); FILE_ID.DIZ also holds at most 10
lines of at most 45 characters, as upload areas show it.

The archive is reproducible: members in the order given, one fixed date and
time for all of them, DOS as the system that made them, the archive bit as
their only attribute (the texts marked as text), and no extra fields; the bytes depend only on the
files' contents and the compressor.
"""
import os
import re
import sys
import tempfile
import zipfile

# 1 December 2026; the time of day is the version (stamp()).
STAMP_DATE = (2026, 12, 1)
VERSION = re.compile(r"([0-9]{1,2})\.([0-9]{2})")
DOS_ARCHIVE_BIT = 0x20
ZIP_TEXT_FILE = 0x01  # internal attribute: unzip programs may convert line ends
MADE_BY_DOS = 0
ZIP_VERSION = 20  # 2.0: deflate, no folders

TEXT_EXTENSIONS = (".TXT", ".DIZ", ".CFG")
LINE_LIMIT = 79
DIZ_LINES, DIZ_WIDTH = 10, 45
DOS_NAME = re.compile(r"[A-Z0-9_\-!#$%&'()@^`{}~]{1,8}(\.[A-Z0-9_\-!#$%&'()@^`{}~]{1,3})?")


def text_faults(name, data):
    """What keeps `data` from being a DOS text file as the package needs it."""
    faults = []
    if not data.endswith(b"\r\n"):
        faults.append("the last line has no CR LF")
    lines = data.split(b"\r\n")
    if lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        for byte in line:
            if byte < 0x20 or byte == 0x7F:
                what = {0x0D: "a CR without LF", 0x0A: "an LF without CR", 0x09: "a tab"}.get(
                    byte, f"control character {byte:02X}h")
                faults.append(f"line {number}: {what}")
                break
        if len(line) > LINE_LIMIT:
            faults.append(f"line {number}: {len(line)} characters, more than {LINE_LIMIT}")
    if name == "FILE_ID.DIZ":
        if len(lines) > DIZ_LINES:
            faults.append(f"{len(lines)} lines, more than {DIZ_LINES}")
        for number, line in enumerate(lines, 1):
            if len(line) > DIZ_WIDTH:
                faults.append(f"line {number}: {len(line)} characters, more than {DIZ_WIDTH}")
    return faults


def check(paths):
    """Faults of all files, as "file: fault" lines."""
    faults = []
    seen = set()
    for path in paths:
        name = os.path.basename(path)
        if not DOS_NAME.fullmatch(name):
            faults.append(f"{path}: {name} is not a DOS 8.3 name in capitals")
        if name in seen:
            faults.append(f"{path}: {name} is in the package twice")
        seen.add(name)
        if name.endswith(TEXT_EXTENSIONS):
            with open(path, "rb") as f:
                faults += [f"{path}: {fault}" for fault in text_faults(name, f.read())]
    return faults


def stamp(version):
    """The members' date and time: STAMP_DATE, at the version's hour and minute."""
    if version is None:
        return STAMP_DATE + (0, 0, 0)
    hour, minute = VERSION.fullmatch(version).groups()
    return STAMP_DATE + (int(hour), int(minute), 0)


def write_zip(out, paths, version=None):
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(out) or ".", suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as f, zipfile.ZipFile(f, "w") as archive:
            for path in paths:
                info = zipfile.ZipInfo(os.path.basename(path), date_time=stamp(version))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.create_system = MADE_BY_DOS
                info.create_version = ZIP_VERSION
                info.extract_version = ZIP_VERSION
                info.external_attr = DOS_ARCHIVE_BIT
                if info.filename.endswith(TEXT_EXTENSIONS):
                    info.internal_attr = ZIP_TEXT_FILE
                with open(path, "rb") as member:
                    archive.writestr(info, member.read(), compresslevel=9)
        os.chmod(temporary, 0o644)
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    version = None
    if argv[:1] == ["--version"] and len(argv) > 1:
        version, argv = argv[1], argv[2:]
        if not VERSION.fullmatch(version):
            print(f"{version} is not a version such as 1.05", file=sys.stderr)
            return 2
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    only_check = argv[0] == "--check"
    paths = argv[1:]
    faults = check(paths)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    if not only_check:
        write_zip(argv[0], paths, version)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
