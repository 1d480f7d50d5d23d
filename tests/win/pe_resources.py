"""Reading a Windows program's resources back with pefile: shared by the launcher's resource check
(tests/win/resources.py) and the setup's (tests/package/setup_resources.py)."""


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


def fixed_version(pe, name):
    """The four numbers of the fixed version block's FileVersion or ProductVersion."""
    fixed = pe.VS_FIXEDFILEINFO[0]
    high, low = getattr(fixed, name + "MS"), getattr(fixed, name + "LS")
    return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)


def string_tables(pe):
    """{language and code page: {name: value}} of the version block's strings."""
    tables = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
    return tables
