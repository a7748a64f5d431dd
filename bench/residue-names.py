#!/usr/bin/env python3
"""Counts the copies of names left in a raw image, for bench/residue.sh.

    residue-names.py IMAGE [--entries] NAME...

Prints the total on stdout, and each name's count on stderr.

Without --entries a name counts where its bytes stand whole: as UTF-8 (ext4,
xfs, btrfs, f2fs) or as UTF-16LE (NTFS). With --entries (exFAT and FAT) names
are also rebuilt from directory entries, in use or deleted, wherever they lie
in the image (directory clusters start on sector bounds, so every entry is
32-byte aligned in the image):

  exFAT  a name is kept in File Name entries (type 0xC1, 0x41 once deleted),
         15 UTF-16 units each, one after another after the File (0x85/0x05)
         and Stream Extension (0xC0/0x40) entries; the stream gives its length.
         A run of name entries is joined as it stands, so a name whose File
         entry was reused by another set still counts.
  FAT    a long name is kept in LFN entries (attribute 0x0F), 13 UTF-16 units
         each (5 + 6 + 2), the last part first; a deleted one has 0xE5 in its
         first byte, the rest of it stays.

A name longer than one entry is never contiguous on such a disk, which is why
searching whole names alone misses them.
"""

import sys

EXFAT_NAME_IN_USE = 0xC1
EXFAT_NAME_DELETED = 0x41
EXFAT_STREAM = (0xC0, 0x40)
FAT_LFN_ATTRIBUTE = 0x0F


def units(data, ranges):
    return b"".join(data[a:b] for a, b in ranges)


def decode(raw):
    """UTF-16LE units up to the first zero unit (FAT pads with 0x0000 then 0xFFFF)."""
    text = raw.decode("utf-16-le", errors="replace")
    return text.split("\0", 1)[0]


def exfat_names(image):
    """Names rebuilt from runs of consecutive exFAT File Name entries."""
    names = []
    i, end = 0, len(image) - 32
    while i <= end:
        if image[i] in (EXFAT_NAME_IN_USE, EXFAT_NAME_DELETED) and image[i + 1] == 0:
            start = i
            raw = b""
            while i <= end and image[i] in (EXFAT_NAME_IN_USE, EXFAT_NAME_DELETED) and image[i + 1] == 0:
                raw += image[i + 2:i + 32]
                i += 32
            # The stream entry before the run, where it still stands, gives
            # the name's length; else the run is read to its first zero unit.
            length = None
            if start >= 32 and image[start - 32] in EXFAT_STREAM:
                length = image[start - 32 + 3]
            text = raw.decode("utf-16-le", errors="replace")
            names.append(text[:length] if length else text.split("\0", 1)[0])
        else:
            i += 32
    return names


def fat_names(image):
    """Long names rebuilt from runs of consecutive FAT LFN entries."""
    names = []
    i, end = 0, len(image) - 32
    parts = []

    def is_lfn(at):
        return image[at + 11] == FAT_LFN_ATTRIBUTE and image[at + 12] == 0 and image[at + 26:at + 28] == b"\0\0"

    while i <= end:
        if is_lfn(i):
            parts.append(units(image[i:i + 32], ((1, 11), (14, 26), (28, 32))))
        elif parts:
            # Stored last part first: read backwards.
            names.append(decode(b"".join(reversed(parts))))
            parts = []
        i += 32
    if parts:
        names.append(decode(b"".join(reversed(parts))))
    return names


def main():
    args = sys.argv[1:]
    entries = "--entries" in args
    args = [a for a in args if a != "--entries"]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        image = f.read()
    rebuilt = exfat_names(image) + fat_names(image) if entries else []
    total = 0
    for name in args[1:]:
        count = image.count(name.encode("utf-8"))
        if entries:
            count += sum(text.count(name) for text in rebuilt)
        else:
            count += image.count(name.encode("utf-16-le"))
        print(f"{name}: {count}", file=sys.stderr)
        total += count
    print(total)
    return 0


if __name__ == "__main__":
    sys.exit(main())
