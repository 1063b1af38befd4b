"""The resources of a Windows program read back from its file, without Wine:
the version information (fixed part and strings) and the manifest."""

import struct


def _sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    sections = []
    table = optional + optional_size
    for i in range(count):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        sections.append((rva, max(size, raw_size), raw))
    return resource_rva, sections


def _offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("RVA %#x is in no section" % rva)


def resources(path):
    """{(type, id): bytes} of the first language of each resource (numeric ids)."""
    with open(path, "rb") as f:
        data = f.read()
    root_rva, sections = _sections(data)
    if not root_rva:
        return {}
    root = _offset(sections, root_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, root + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, root + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, to_names in entries(0):
        for ident, to_languages in entries(to_names & 0x7FFFFFFF):
            for _language, leaf in entries(to_languages & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, root + leaf)
                at = _offset(sections, rva)
                found.setdefault((kind, ident), data[at:at + size])
                break
    return found


def _align(at):
    return (at + 3) & ~3


def _block(data, at):
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    at = _align(key_end + 2)
    if text:
        value = data[at:at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        at += 2 * value_length
    else:
        value = data[at:at + value_length]
        at += value_length
    children = []
    at = _align(at)
    while at < end:
        child, child_end = _block(data, at)
        children.append(child)
        at = _align(child_end)
    return (key, value, children), end


def version_info(path):
    """(file version "a.b.c.d", product version, {string name: value}) of the
    program's version resource; None when it has none."""
    block = resources(path).get((16, 1))
    if block is None:
        return None
    (key, fixed, children), _ = _block(block, 0)
    assert key == "VS_VERSION_INFO", key
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    assert signature == 0xFEEF04BD, hex(signature)

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, values in tables:
                for value_name, value, _ in values:
                    strings[value_name] = value
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), strings


def manifest(path):
    """The program's manifest as text; None when it has none."""
    data = resources(path).get((24, 1))
    return None if data is None else data.decode("utf-8")
