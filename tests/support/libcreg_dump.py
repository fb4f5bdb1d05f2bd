#!/usr/bin/python3
"""Prints the tree of a Windows 9x/Me registry file as Debian's libcreg
(pycreg) reads it, in the form of CregTestFiles' Dump: one line per key,
"[path]", then one per value, "  name = type:hex data", in enumeration order.
Exits with 1 when libcreg refuses the file or calls a key corrupted."""
import sys

import pycreg


def dump(key, path, out):
    if path and key.is_corrupted():
        sys.exit(f"{path}: libcreg calls the key corrupted")
    out.append(f"[{path}]")
    for index in range(key.get_number_of_values()):
        value = key.get_value(index)
        data = value.get_data() or b""
        out.append(f"  {value.get_name() or ''} = {value.get_type()}:{data.hex()}")
    for index in range(key.get_number_of_sub_keys()):
        sub = key.get_sub_key(index)
        dump(sub, f"{path}\\{sub.get_name()}" if path else sub.get_name(), out)


def main():
    registry = pycreg.file()
    registry.open(sys.argv[1])
    lines = []
    dump(registry.get_root_key(), "", lines)
    # Names back to the file's bytes (libcreg decodes them as code page 1252).
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("cp1252"))


if __name__ == "__main__":
    main()
