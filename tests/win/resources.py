#!/usr/bin/python3
"""Reads the resources and headers of a built valdoro.exe back and checks them: GUI subsystem,
icon group 32512 (six PNG images, 32, 16, 24, 48, 64, 256, in that order), the version block, the
manifest (the common controls and the supported systems from Windows 7 on), and imports that leave
WebView2Loader.dll, the compiler's DLLs and every function Windows 7 SP1 lacks out. The version
block must hold VERSION, the one project(VERSION) sets.

    resources.py valdoro.exe VERSION
Debian's python3-pefile lives in the system's Python, hence /usr/bin/python3.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

from pe_resources import fixed_version, resources, string_tables

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP = 32512
ICON_SIZES = [32, 16, 24, 48, 64, 256]
NAME_STRINGS = {"CompanyName": "valdoro", "FileDescription": "Valdoro", "ProductName": "Valdoro"}
MANIFEST_NS = "urn:schemas-microsoft-com:asm.v1"
COMMON_CONTROLS = {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                   "version": "6.0.0.0", "processorArchitecture": "*",
                   "publicKeyToken": "6595b64144ccf1df", "language": "*"}
COMPATIBILITY_NS = "urn:schemas-microsoft-com:compatibility.v1"
SUPPORTED_SYSTEMS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
                     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
                     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
                     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11"}
# DLLs that must be loaded at run time from the system's folder: not on every supported system,
# or not among the KnownDLLs, so that a copy planted beside the launcher would be loaded instead.
LOADED_AT_RUN_TIME = {"dwmapi.dll", "shcore.dll", "uxtheme.dll", "wtsapi32.dll"}
# Functions that Windows 7 SP1 lacks (as shipped, without optional updates) and that a Win32
# program, its C++ runtime or mingw-w64's startup code may import: imported at load time, any one
# of them keeps the launcher from starting there at all.
NEWER_THAN_WINDOWS_7 = {
    "user32.dll": {"SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
                   "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi", "SystemParametersInfoForDpi",
                   "EnableNonClientDpiScaling", "SetThreadDpiAwarenessContext",
                   "GetThreadDpiAwarenessContext", "GetWindowDpiAwarenessContext",
                   "GetAwarenessFromDpiAwarenessContext", "AreDpiAwarenessContextsEqual",
                   "IsValidDpiAwarenessContext", "LogicalToPhysicalPointForPerMonitorDPI",
                   "PhysicalToLogicalPointForPerMonitorDPI", "GetPointerType",
                   "EnableMouseInPointer", "GetDisplayAutoRotationPreferences"},
    "kernel32.dll": {"SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory",
                     "GetSystemTimePreciseAsFileTime", "CreateFile2", "CopyFile2",
                     "GetCurrentThreadStackLimits", "SetThreadDescription", "GetThreadDescription",
                     "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll",
                     "InitializeSynchronizationBarrier", "EnterSynchronizationBarrier",
                     "PrefetchVirtualMemory", "GetOverlappedResultEx", "SetProcessMitigationPolicy",
                     "GetProcessMitigationPolicy", "DiscardVirtualMemory", "OfferVirtualMemory",
                     "VirtualAlloc2", "MapViewOfFile3", "GetTempPath2W", "GetTempPath2A",
                     "CreateFileMappingFromApp", "QueryUnbiasedInterruptTimePrecise",
                     "GetPackageFamilyName", "GetCurrentPackageFullName", "GetCurrentPackageId"},
    "ole32.dll": {"CoIncrementMTAUsage", "CoDecrementMTAUsage"},
}

faults = []


def check(condition, fault):
    if not condition:
        faults.append(fault)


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
    version = sys.argv[2]
    fixed = pe.VS_FIXEDFILEINFO[0]
    wanted = tuple(int(n) for n in version.split(".")) + (0,)
    for name in ("FileVersion", "ProductVersion"):
        numbers = fixed_version(pe, name)
        check(numbers == wanted, f"fixed {name} {numbers}, wanted {wanted}")
    check(fixed.FileType == 1, f"file type {fixed.FileType}, not an application")
    check(fixed.FileOS == 0x40004, f"file OS {fixed.FileOS:#x}, not 32-bit Windows on NT")
    tables = string_tables(pe)
    check(list(tables) == ["000004b0"], f"string tables {list(tables)}, wanted ['000004b0']")
    wanted = NAME_STRINGS | {"FileVersion": version, "ProductVersion": version}
    check(tables.get("000004b0") == wanted, f"version strings {tables.get('000004b0')}, wanted {wanted}")


def check_manifest(pe):
    manifests = resources(pe, RT_MANIFEST)
    check(list(manifests) == [1], f"manifests {list(manifests)}, wanted [1]")
    if 1 not in manifests:
        return
    root = ElementTree.fromstring(manifests[1])
    children = [child.tag for child in root]
    check(children == [f"{{{MANIFEST_NS}}}dependency", f"{{{COMPATIBILITY_NS}}}compatibility"],
          f"manifest holds {children}, wanted one dependency and the compatibility section")
    identities = root.findall(f".//{{{MANIFEST_NS}}}assemblyIdentity")
    check([identity.attrib for identity in identities] == [COMMON_CONTROLS],
          f"manifest dependency {[identity.attrib for identity in identities]}")
    systems = [entry.get("Id") for entry in
               root.findall(f"{{{COMPATIBILITY_NS}}}compatibility/{{{COMPATIBILITY_NS}}}application/"
                            f"{{{COMPATIBILITY_NS}}}supportedOS")]
    check(sorted(systems) == sorted(SUPPORTED_SYSTEMS),
          f"supported systems {[SUPPORTED_SYSTEMS.get(s, s) for s in systems]}, "
          f"wanted {sorted(SUPPORTED_SYSTEMS.values())}")


def check_image(pe):
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not Windows GUI")
    imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    check("webview2loader.dll" not in imports, "WebView2Loader.dll is imported at load time")
    foreign = {dll for dll in imports if dll.startswith(("libstdc++", "libgcc", "libwinpthread"))}
    check(not foreign, f"needs the compiler's DLLs {sorted(foreign)}")
    planted = imports & LOADED_AT_RUN_TIME
    check(not planted, f"imports {sorted(planted)} at load time instead of from the system's folder")
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        dll = entry.dll.decode().lower()
        names = {symbol.name.decode() for symbol in entry.imports if symbol.name}
        newer = names & NEWER_THAN_WINDOWS_7.get(dll, set())
        check(not newer, f"imports {sorted(newer)} from {dll}, which Windows 7 lacks")


pe = pefile.PE(sys.argv[1])
for step in (check_image, check_icons, check_version, check_manifest):
    step(pe)
for fault in faults:
    print(f"{sys.argv[1]}: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
