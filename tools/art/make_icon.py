#!/usr/bin/env python3
"""Packs the drawings of the program icon (src/resources/images/icon128-<size>.png) into
the Windows icon file icon128.ico beside them, each drawing stored as PNG, as the icon
resource 128 of the Windows program takes it. Run after rendering the icon's drawings and
commit the result with them."""
import pathlib
import struct

images = pathlib.Path(__file__).resolve().parents[2] / "src" / "resources" / "images"
sizes = [16, 32, 48, 64, 128, 256]
drawings = [(s, (images / f"icon128-{s}.png").read_bytes()) for s in sizes]
header = struct.pack("<HHH", 0, 1, len(drawings))
offset = 6 + 16 * len(drawings)
entries = b""
data = b""
for size, png in drawings:
    side = 0 if size >= 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
    data += png
(images / "icon128.ico").write_bytes(header + entries + data)
