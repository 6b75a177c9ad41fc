"""Screen capture files (tools/script/capture_format.h) and their text form.

A capture is a 20-byte header and then columns x rows cells of a character
byte and an attribute byte. The text form shows the characters as UTF-8
(code page 437) and the attributes as two hex digits per cell; README.md
describes it.
"""
import struct
from dataclasses import dataclass

HEADER = struct.Struct("<4sBBBBBBHBBHHH")
KINDS = {ord("W"): "key wait", ord("S"): "stall", ord("E"): "end"}

# Code page 437 as Unicode: the control range shows its glyphs, as the screen does.
_LOW = ("\u00a0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
CP437 = [(_LOW[i] if i < 32 else (bytes([i]).decode("cp437") if i != 127 else "⌂")) for i in range(256)]
CP437[0] = " "


@dataclass
class Capture:
    kind: str
    columns: int
    rows: int
    cursor_column: int
    cursor_row: int
    cursor_shape: int
    video_mode: int
    page: int
    sequence: int
    keys_typed: int
    cells: bytes  # character, attribute, character, attribute ...

    def char(self, column, row):
        return self.cells[2 * (row * self.columns + column)]

    def attr(self, column, row):
        return self.cells[2 * (row * self.columns + column) + 1]

    def row_bytes(self, row):
        """The characters of one row as bytes."""
        start = 2 * row * self.columns
        return bytes(self.cells[start:start + 2 * self.columns:2])

    def row_text(self, row):
        return "".join(CP437[b] for b in self.row_bytes(row))

    def row_attrs(self, row):
        start = 2 * row * self.columns
        return bytes(self.cells[start + 1:start + 2 * self.columns:2])

    def to_text(self):
        lines = [
            f"screen {self.columns}x{self.rows} mode {self.video_mode:02X} page {self.page}",
            f"capture {self.sequence} {self.kind} after {self.keys_typed} keys",
            f"cursor {self.cursor_column},{self.cursor_row} shape {self.cursor_shape:04X}",
            "chars:",
        ]
        lines += ["|" + self.row_text(r) + "|" for r in range(self.rows)]
        lines.append("attrs:")
        lines += [self.row_attrs(r).hex().upper() for r in range(self.rows)]
        return "\n".join(lines) + "\n"


def parse(data):
    if len(data) < HEADER.size:
        raise ValueError("capture shorter than its header")
    (magic, kind, _r0, columns, rows, ccol, crow, shape, mode, page, seq, keys,
     _r1) = HEADER.unpack_from(data)
    if magic != b"SCRN":
        raise ValueError("not a screen capture")
    cells = data[HEADER.size:]
    need = columns * rows * 2
    cells = cells[:need] + bytes(need - len(cells[:need]))  # a cut capture reads as NULs
    return Capture(KINDS.get(kind, chr(kind)), columns, rows, ccol, crow, shape, mode, page, seq,
                   keys, bytes(cells))


def load(path):
    with open(path, "rb") as f:
        return parse(f.read())
