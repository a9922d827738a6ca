#!/usr/bin/env python3
"""Records the block-device part of a live sysfs into a small tree that the discovery tests read.

    record.py DEST DISK...       e.g. record.py this_machine loop0 loop1 vda zram0

For every named whole disk it copies the attributes discovery reads (of the disk, of its
partitions and of every ancestor device up to /sys/devices), and recreates the /sys/block and
/sys/dev/block links as relative symlinks, so that the tree resolves like the real one.
"""
import os
import sys

SYS = "/sys"
DISK_ATTRS = ["dev", "size", "removable", "ro", "diskseq", "hidden", "range", "ext_range",
              "capability", "uevent", "partscan"]
PART_ATTRS = ["dev", "size", "start", "partition", "ro", "uevent"]
LOOP_ATTRS = ["backing_file", "offset", "sizelimit", "autoclear", "partscan", "dio"]
ANCESTOR_ATTRS = ["uevent", "vendor", "model", "rev", "type", "removable", "name"]


def copy(src_dir, dest_dir, names):
    os.makedirs(dest_dir, exist_ok=True)
    for name in names:
        src = os.path.join(src_dir, name)
        if not os.path.isfile(src):
            continue
        try:
            with open(src, "rb") as f:
                data = f.read()
        except OSError:
            continue
        with open(os.path.join(dest_dir, name), "wb") as f:
            f.write(data)


def link(dest_root, link_path, target_abs):
    link_full = os.path.join(dest_root, link_path)
    os.makedirs(os.path.dirname(link_full), exist_ok=True)
    rel = os.path.relpath(os.path.join(dest_root, target_abs), os.path.dirname(link_full))
    if os.path.lexists(link_full):
        os.remove(link_full)
    os.symlink(rel, link_full)


def record(dest, disk):
    real = os.path.realpath(os.path.join(SYS, "block", disk))
    inside = os.path.relpath(real, SYS)  # devices/...
    copy(real, os.path.join(dest, inside), DISK_ATTRS)
    if os.path.isdir(os.path.join(real, "loop")):
        copy(os.path.join(real, "loop"), os.path.join(dest, inside, "loop"), LOOP_ATTRS)
    link(dest, os.path.join("block", disk), inside)
    link(dest, os.path.join("dev", "block", open(os.path.join(real, "dev")).read().strip()),
         inside)
    for entry in sorted(os.listdir(real)):
        part = os.path.join(real, entry)
        if os.path.isfile(os.path.join(part, "partition")):
            copy(part, os.path.join(dest, inside, entry), PART_ATTRS)
            link(dest, os.path.join("dev", "block", open(os.path.join(part, "dev")).read().strip()),
                 os.path.join(inside, entry))
    if os.path.islink(os.path.join(real, "device")):
        device = os.path.relpath(os.path.realpath(os.path.join(real, "device")), SYS)
        link(dest, os.path.join(inside, "device"), device)
    # Ancestors: block/<disk> sits in the folder of the device that owns it.
    ancestor = os.path.dirname(os.path.dirname(real))
    while ancestor.startswith(os.path.join(SYS, "devices") + "/"):
        copy(ancestor, os.path.join(dest, os.path.relpath(ancestor, SYS)), ANCESTOR_ATTRS)
        ancestor = os.path.dirname(ancestor)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for disk in sys.argv[2:]:
        record(sys.argv[1], disk)


if __name__ == "__main__":
    main()
