"""The ZIP archives the run benchmarks extract, written into a folder.

    python3 bench/common/zip_sets.py FOLDER NAME...

small.zip: 10,000 files of 4 KiB, half random and half repetitive, as real small files
compress; large.zip: two files of 100 MB and 9 MB; tiny1.zip, tiny10000.zip and
tiny100000.zip: files of 64 bytes, stored, so that the disk is not what a run's memory figures
measure; empty100000.zip and empty1000000.zip: empty files, which take no blocks on the disk.
"""
import random
import sys
import zipfile


def small(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(10000):
            z.writestr(f"d{i // 100}/f{i}.txt", random.randbytes(2048) + b"line of text\n" * 157)


def large(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, size in (("big.bin", 100 * 1024 * 1024), ("mid.bin", 9 * 1024 * 1024)):
            block = random.randbytes(1 << 20)
            z.writestr(name, b"".join(block[: 1 << 19] + bytes(1 << 19) for _ in range(size >> 20)))


def tiny(path, count):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(f"d{i // 100}/f{i}.txt", b"x" * 64)


def empty(path, count):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(f"d{i // 100}/f{i}.txt", b"")


WRITERS = {
    "small": small,
    "large": large,
    "tiny1": lambda path: tiny(path, 1),
    "tiny10000": lambda path: tiny(path, 10000),
    "tiny100000": lambda path: tiny(path, 100000),
    "empty100000": lambda path: empty(path, 100000),
    "empty1000000": lambda path: empty(path, 1000000),
}

if __name__ == "__main__":
    random.seed(1)
    folder = sys.argv[1]
    for name in sys.argv[2:]:
        WRITERS[name](f"{folder}/{name}.zip")
