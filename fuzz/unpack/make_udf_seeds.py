#!/usr/bin/env python3
"""Writes each image given into fuzz_udf's input form: its sectors that are not all zeros,
each after its 2-byte sector number, then the sector count."""
import struct
import sys

SECTOR = 2048

for image in sys.argv[1:]:
    data = open(image, "rb").read()
    sectors = (len(data) + SECTOR - 1) // SECTOR
    if sectors > 0xFFFF:
        sys.exit(f"{image}: too large for the fuzz input form")
    out = bytearray()
    for number in range(sectors):
        chunk = data[number * SECTOR:(number + 1) * SECTOR].ljust(SECTOR, b"\0")
        if any(chunk):
            out += struct.pack("<H", number) + chunk
    out += struct.pack("<H", sectors)
    open(image + ".seed", "wb").write(out)
