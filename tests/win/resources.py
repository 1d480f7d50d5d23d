#!/usr/bin/python3
"""Reads the resources and headers of a built valdoro.exe back and checks them: GUI subsystem,
icon group 32512 (six PNG images, 32, 16, 24, 48, 64, 256, in that order), the version block, the
manifest, and imports that leave WebView2Loader.dll and the compiler's DLLs out.

    resources.py valdoro.exe
Debian's python3-pefile lives in the system's Python, hence /usr/bin/python3.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP = 32512
ICON_SIZES = [32, 16, 24, 48, 64, 256]
VERSION_STRINGS = {"CompanyName": "valdoro", "FileDescription": "Valdoro", "FileVersion": "0.1.0",
                   "ProductName": "Valdoro", "ProductVersion": "0.1.0"}
MANIFEST_NS = "urn:schemas-microsoft-com:asm.v1"
COMMON_CONTROLS = {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                   "version": "6.0.0.0", "processorArchitecture": "*",
                   "publicKeyToken": "6595b64144ccf1df", "language": "*"}

faults = []


def check(condition, fault):
    if not condition:
        faults.append(fault)


def resources(pe, kind):
    """{id: bytes} of one resource type (first language of each)."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for named in entry.directory.entries:
            data = named.directory.entries[0].data.struct
            found[named.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


def check_icons(pe):
    groups, icons = resources(pe, RT_GROUP_ICON), resources(pe, RT_ICON)
    check(list(groups) == [ICON_GROUP], f"icon groups {list(groups)}, wanted [{ICON_GROUP}]")
    if ICON_GROUP not in groups:
        return
    group = groups[ICON_GROUP]
    _, _, count = struct.unpack_from("<HHH", group, 0)
    sizes = []
    for i in range(count):
        width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        size = width or 256
        sizes.append(size)
        check(width == height, f"icon {i}: {width}x{height} is not square")
        check(bits == 32, f"icon {i}: {bits} bits per pixel")
        image = icons.get(icon_id, b"")
        check(image[:8] == b"\x89PNG\r\n\x1a\n", f"icon {i} ({size}px) is not a PNG")
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            png_width, png_height, depth, colour = struct.unpack_from(">IIBB", image, 16)
            check((png_width, png_height) == (size, size),
                  f"icon {i}: PNG of {png_width}x{png_height} in a {size}px entry")
            check((depth, colour) == (8, 6), f"icon {i}: PNG is not 8-bit RGBA")
    check(sizes == ICON_SIZES, f"icon sizes {sizes}, wanted {ICON_SIZES}")


def check_version(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]
    for name in ("FileVersion", "ProductVersion"):
        numbers = (getattr(fixed, name + "MS") >> 16, getattr(fixed, name + "MS") & 0xFFFF,
                   getattr(fixed, name + "LS") >> 16, getattr(fixed, name + "LS") & 0xFFFF)
        check(numbers == (0, 1, 0, 0), f"fixed {name} {numbers}")
    check(fixed.FileType == 1, f"file type {fixed.FileType}, not an application")
    check(fixed.FileOS == 0x40004, f"file OS {fixed.FileOS:#x}, not 32-bit Windows on NT")
    tables = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
    check(list(tables) == ["000004b0"], f"string tables {list(tables)}, wanted ['000004b0']")
    check(tables.get("000004b0") == VERSION_STRINGS, f"version strings {tables.get('000004b0')}")


def check_manifest(pe):
    manifests = resources(pe, RT_MANIFEST)
    check(list(manifests) == [1], f"manifests {list(manifests)}, wanted [1]")
    if 1 not in manifests:
        return
    root = ElementTree.fromstring(manifests[1])
    children = [child.tag for child in root]
    check(children == [f"{{{MANIFEST_NS}}}dependency"],
          f"manifest holds {children}, wanted one dependency and nothing else")
    identities = root.findall(f".//{{{MANIFEST_NS}}}assemblyIdentity")
    check([identity.attrib for identity in identities] == [COMMON_CONTROLS],
          f"manifest dependency {[identity.attrib for identity in identities]}")


def check_image(pe):
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not Windows GUI")
    imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    check("webview2loader.dll" not in imports, "WebView2Loader.dll is imported at load time")
    foreign = {dll for dll in imports if dll.startswith(("libstdc++", "libgcc", "libwinpthread"))}
    check(not foreign, f"needs the compiler's DLLs {sorted(foreign)}")


pe = pefile.PE(sys.argv[1])
for step in (check_image, check_icons, check_version, check_manifest):
    step(pe)
for fault in faults:
    print(f"{sys.argv[1]}: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
