#!/usr/bin/python3
"""Reads the resources of the Windows setup and its uninstaller back: each carries the version
block of VERSION (fixed numbers and strings, the server team's NAME and PUBLISHER among them) and
one icon group whose images are exactly the launcher's icon, ICON_FILE.

    setup_resources.py VERSION NAME PUBLISHER ICON_FILE SETUP_EXE UNINSTALL_EXE
Debian's python3-pefile lives in the system's Python, hence /usr/bin/python3.
"""
import os
import struct
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win"))
from pe_resources import fixed_version, resources, string_tables  # noqa: E402

RT_ICON, RT_GROUP_ICON = 3, 14


def icon_file_images(path):
    """The images of an .ico file, as bytes."""
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def faults_of(path, version, names, launcher_icon):
    faults = []
    pe = pefile.PE(path)
    wanted = tuple(int(n) for n in version.split(".")) + (0,)
    for name in ("FileVersion", "ProductVersion"):
        numbers = fixed_version(pe, name)
        if numbers != wanted:
            faults.append(f"fixed {name} {numbers}, wanted {wanted}")
    strings = {name: value for table in string_tables(pe).values() for name, value in table.items()}
    wanted_strings = names | {"FileVersion": version, "ProductVersion": version}
    for key, value in wanted_strings.items():
        if strings.get(key) != value:
            faults.append(f"version string {key} is {strings.get(key)!r}, wanted {value!r}")
    groups, icons = resources(pe, RT_GROUP_ICON), resources(pe, RT_ICON)
    if len(groups) != 1:
        faults.append(f"{len(groups)} icon groups, wanted one")
    else:
        group = next(iter(groups.values()))
        _, _, count = struct.unpack_from("<HHH", group, 0)
        ids = [struct.unpack_from("<H", group, 6 + 14 * i + 12)[0] for i in range(count)]
        images = sorted(icons.get(i, b"") for i in ids)
        if images != sorted(launcher_icon):
            faults.append(f"the icon's {count} images are not the launcher's {len(launcher_icon)}")
    return [f"{path}: {fault}" for fault in faults]


version, name, publisher, icon_path, *programs = sys.argv[1:]
names = {"ProductName": name, "CompanyName": publisher}
launcher_icon = icon_file_images(icon_path)
faults = [fault for program in programs for fault in faults_of(program, version, names, launcher_icon)]
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
