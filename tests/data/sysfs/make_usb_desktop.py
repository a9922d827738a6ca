#!/usr/bin/env python3
"""Writes the hand-made sysfs tree usb_desktop/ (this machine has no USB or MMC bus to record).

The layout follows what the kernel shows on a desktop with a USB stick, a USB disk, a card
reader, an SD slot, eMMC, a SATA disk, an NVMe disk, a DVD drive, device-mapper, zram and a
loop device, plus entries that are broken the ways a live tree can be (a disk that vanished
between listing and reading, unreadable or malformed attributes). Run it from this folder;
usb_desktop.mountinfo goes with it.
"""
import os
import shutil

ROOT = "usb_desktop"


def write(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def symlink(path, target):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    os.symlink(os.path.relpath(os.path.join(ROOT, target), os.path.dirname(full)), full)


def disk(devpath, name, major, minor, size, removable=0, seq=None, parts=(), device=None):
    """A whole disk at devices/<devpath>/block/<name> with its partitions."""
    folder = os.path.join("devices", devpath, "block", name)
    write(os.path.join(folder, "dev"), f"{major}:{minor}\n")
    write(os.path.join(folder, "size"), f"{size}\n")
    write(os.path.join(folder, "removable"), f"{removable}\n")
    write(os.path.join(folder, "ro"), "0\n")
    if seq is not None:
        write(os.path.join(folder, "diskseq"), f"{seq}\n")
    uevent = f"MAJOR={major}\nMINOR={minor}\nDEVNAME={name}\nDEVTYPE=disk\n"
    if seq is not None:
        uevent += f"DISKSEQ={seq}\n"
    write(os.path.join(folder, "uevent"), uevent)
    symlink(os.path.join("block", name), folder)
    symlink(os.path.join("dev", "block", f"{major}:{minor}"), folder)
    for number, (pname, pminor, psize) in enumerate(parts, start=1):
        pfolder = os.path.join(folder, pname)
        write(os.path.join(pfolder, "dev"), f"{major}:{pminor}\n")
        write(os.path.join(pfolder, "partition"), f"{number}\n")
        write(os.path.join(pfolder, "size"), f"{psize}\n")
        write(os.path.join(pfolder, "start"), "2048\n")
        write(os.path.join(pfolder, "uevent"),
              f"MAJOR={major}\nMINOR={pminor}\nDEVNAME={pname}\nDEVTYPE=partition\nPARTN={number}\n")
        symlink(os.path.join("dev", "block", f"{major}:{pminor}"), pfolder)
    if device is not None:
        symlink(os.path.join(folder, "device"), os.path.join("devices", device))
    return folder


def scsi_device(path, vendor, model, rev):
    """The SCSI device that owns a disk: fixed-width, space-padded strings as sysfs gives them."""
    write(os.path.join("devices", path, "vendor"), f"{vendor:<8}\n")
    write(os.path.join("devices", path, "model"), f"{model:<16}\n")
    write(os.path.join("devices", path, "rev"), f"{rev:<4}\n")
    write(os.path.join("devices", path, "type"), "0\n")


def usb_chain(port, interface):
    """The USB device and interface folders above a USB storage disk."""
    write(f"devices/pci0000:00/0000:00:14.0/uevent", "DRIVER=xhci_hcd\nPCI_CLASS=C0330\n")
    write(f"devices/pci0000:00/0000:00:14.0/usb2/uevent",
          "MAJOR=189\nMINOR=128\nDEVNAME=bus/usb/002/001\nDEVTYPE=usb_device\nDRIVER=usb\n")
    write(f"devices/pci0000:00/0000:00:14.0/usb2/{port}/uevent",
          "DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=781/5567/100\nTYPE=0/0/0\n")
    write(f"devices/pci0000:00/0000:00:14.0/usb2/{port}/{interface}/uevent",
          "DEVTYPE=usb_interface\nDRIVER=usb-storage\nPRODUCT=781/5567/100\n"
          "INTERFACE=8/6/80\nMODALIAS=usb:v0781p5567d0100dc00dsc00dp00ic08isc06ip50in00\n")
    return f"pci0000:00/0000:00:14.0/usb2/{port}/{interface}"


def main():
    shutil.rmtree(ROOT, ignore_errors=True)

    # SATA SSD, partitions mounted as / and /home: fixed.
    sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"
    write("devices/pci0000:00/0000:00:17.0/uevent", "DRIVER=ahci\nPCI_CLASS=10601\n")
    scsi_device(sata, "ATA", "Samsung SSD 860", "4B6Q")
    disk(sata, "sda", 8, 0, 500118192, seq=1,
         parts=[("sda1", 1, 1048576), ("sda2", 2, 499067904)], device=sata)

    # NVMe disk: fixed.
    nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0"
    write("devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/uevent", "DRIVER=nvme\n")
    disk(nvme + "/nvme0n1", "nvme0n1", 259, 0, 1000215216, seq=2,
         parts=[("nvme0n1p1", 1, 1048576), ("nvme0n1p2", 2, 999165952)])

    # USB stick with one FAT partition, mounted under a name with a space.
    stick = usb_chain("2-1", "2-1:1.0") + "/host6/target6:0:0/6:0:0:0"
    scsi_device(stick, "SanDisk", "Cruzer Blade", "1.00")
    disk(stick, "sdb", 8, 16, 30031872, removable=1, seq=21,
         parts=[("sdb1", 17, 30029824)], device=stick)

    # USB hard disk (removable = 0) carrying exFAT on the whole disk, no partition table.
    hdd = usb_chain("2-2", "2-2:1.0") + "/host7/target7:0:0/7:0:0:0"
    scsi_device(hdd, "WD", "Elements 25A2", "1021")
    disk(hdd, "sdc", 8, 32, 1953458176, removable=0, seq=22, device=hdd)

    # Card reader slot without a card: size 0.
    reader = usb_chain("2-3", "2-3:1.0") + "/host8/target8:0:0/8:0:0:0"
    scsi_device(reader, "Generic-", "SD/MMC", "1.00")
    disk(reader, "sdd", 8, 48, 0, removable=1, seq=23, device=reader)

    # A USB stick that vanished while the tree was read: its link leads nowhere.
    symlink("block/sde", "devices/" + usb_chain("2-4", "2-4:1.0") + "/host9/target9:0:0/9:0:0:0/block/sde")

    # A USB stick whose removable attribute cannot be read (a folder where a file should be):
    # the USB interface decides.
    odd = usb_chain("2-5", "2-5:1.0") + "/host10/target10:0:0/10:0:0:0"
    folder = disk(odd, "sdf", 8, 80, 15633408, removable=1, seq=25,
                  parts=[("sdf1", 81, 15631360)], device=odd)
    os.remove(os.path.join(ROOT, folder, "removable"))
    write(os.path.join(folder, "removable", ".keep"), "")

    # A USB stick whose partition has a malformed dev attribute: that partition is skipped.
    bad = usb_chain("2-6", "2-6:1.0") + "/host11/target11:0:0/11:0:0:0"
    folder = disk(bad, "sdg", 8, 96, 7831552, removable=1, seq=26,
                  parts=[("sdg1", 97, 7829504)], device=bad)
    write(os.path.join(folder, "sdg1", "dev"), "not-a-device\n")

    # A USB stick mounted, then covered by another mount at the same place.
    covered = usb_chain("2-7", "2-7:1.0") + "/host12/target12:0:0/12:0:0:0"
    disk(covered, "sdh", 8, 112, 7831552, removable=1, seq=27,
         parts=[("sdh1", 113, 7829504)], device=covered)

    # SD card in the laptop's own slot.
    sd = "winapi/soc/fe340000.mmc/mmc_host/mmc0/mmc0:aaaa"
    write(f"devices/{sd}/type", "SD\n")
    write(f"devices/{sd}/name", "SC32G\n")
    write(f"devices/{sd}/uevent", "DRIVER=mmcblk\nMMC_TYPE=SD\nMMC_NAME=SC32G\n")
    disk(sd, "mmcblk0", 179, 0, 62333952, seq=30, parts=[("mmcblk0p1", 1, 62325760)], device=sd)

    # eMMC soldered on the board, with its boot area: fixed.
    emmc = "winapi/soc/fe330000.mmc/mmc_host/mmc1/mmc1:0001"
    write(f"devices/{emmc}/type", "MMC\n")
    write(f"devices/{emmc}/uevent", "DRIVER=mmcblk\nMMC_TYPE=MMC\nMMC_NAME=DG4016\n")
    disk(emmc, "mmcblk1", 179, 32, 30535680, seq=31, parts=[("mmcblk1p1", 33, 30533632)],
         device=emmc)
    disk(emmc, "mmcblk1boot0", 179, 64, 8192, seq=32, device=emmc)

    # DVD drive with a disc mounted: removable, but not a drive to check.
    dvd = "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0"
    write(f"devices/{dvd}/type", "5\n")
    disk(dvd, "sr0", 11, 0, 1433600, removable=1, seq=3, device=dvd)

    # device-mapper volume (an unlocked encrypted stick would look like this), zram swap,
    # and a loop device carrying a mounted file system.
    folder = disk("virtual", "dm-0", 254, 0, 30027776, seq=40)
    write(os.path.join(folder, "dm", "name"), "luks-stick\n")
    disk("virtual", "zram0", 252, 0, 16777216, seq=41)
    folder = disk("virtual", "loop0", 7, 0, 131072, seq=42)
    write(os.path.join(folder, "loop", "backing_file"), "/home/user/disk images/stick.img\n")
    disk("virtual", "loop1", 7, 1, 0, seq=43)


if __name__ == "__main__":
    main()
