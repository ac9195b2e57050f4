#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under corpus/<target>/. The resource seeds are the programs'
own compiled resources, read from a build: ./make_corpus.py BUILD_DIR (default ../../build)."""
import re
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
BUILD = Path(sys.argv[1]) if len(sys.argv) > 1 else SOURCE / "build"


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def utf16(text, terminate=False):
    return (text + ("\0" if terminate else "")).encode("utf-16-le")


# ---- reg_import: regedit files in each encoding and every value form ----

REG5 = """Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\NRVUSB]
"Dll"="nrvusb.dll"
"Prefix"="NRV"
"Index"=dword:00000001
"Order"=dword:ffffffff

[-HKEY_CURRENT_USER\\Software\\Nrv]

[HKEY_CURRENT_USER\\Software\\Nrv]
@="触摸屏"
"Calib"="0x0100,0x0200,0x0f00,0x0e00,0x0000,0x0000,0x0000"
"Old"=-
"""

REG4_HEX = """REGEDIT4

; every hex form, and a list that goes on over lines
[HKLM\\Software\\Forms]
"Bin"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\
  19,1a,1b,1c,1d,1e,1f
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Raw"=hex(1):61,00,62,00
"Empty"=hex:
"Quoted \\"name\\" \\\\"="a \\\\ and \\" inside"
"""

write("reg_import", "default.reg", (SOURCE / "image" / "default.reg").read_bytes())
write("reg_import", "version5_utf8_bom.reg", b"\xef\xbb\xbf" + REG5.replace("\n", "\r\n").encode())
write("reg_import", "version5_utf16.reg", b"\xff\xfe" + utf16(REG5.replace("\n", "\r\n")))
write("reg_import", "regedit4_hex.reg", REG4_HEX.encode())
write("reg_import", "bad_line.reg", b"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:1\n\"y\"=wrong\n")

# ---- res_image: first byte 0 for a whole image, 1 for a dialog template on its own ----


def entries(image):
    at = 0
    while at + 8 <= len(image):
        data_size, header_size = struct.unpack_from("<II", image, at)
        header = image[at:at + header_size]
        data = image[at + header_size:at + header_size + data_size]
        kind = struct.unpack_from("<HH", header, 8)
        yield kind, data
        at = (at + header_size + data_size + 3) & ~3


RESOURCES = {
    "NrvusbCalib": BUILD / "calib" / "NrvusbCalib.resources" / "NrvusbCalib.res",
    "NrvusbLoader": BUILD / "loader" / "NrvusbLoader.resources" / "NrvusbLoader.res",
    "NrvusbCpl": BUILD / "cpl" / "NrvusbCpl.resources" / "NrvusbCpl.res",
    "test": BUILD / "tests" / "resource_tests.resources" / "test.res",
}
for name, path in RESOURCES.items():
    image = path.read_bytes()
    write("res_image", name + ".res", b"\0" + image)
    for number, (kind, data) in enumerate(entries(image)):
        if kind == (0xFFFF, 5):
            write("res_image", f"{name}_dialog{number}", b"\1" + data)

# ---- server_requests: frames of whole conversations ----


class Frames:
    # in the order ce/protocol/protocol.h declares them
    TYPES = re.findall(r"^\s+X\((\w+)\)", (SOURCE / "ce" / "protocol" / "protocol.h").read_text(), re.M)

    def __init__(self):
        self.out = b""

    def add(self, name, *fields):
        payload = b"".join(fields)
        self.out += struct.pack("<IHH", len(payload), self.TYPES.index(name), 0) + payload
        return self


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def u64(v):
    return struct.pack("<Q", v)


def text(s):
    units = s.encode("utf-16-le")
    return u32(len(units) // 2) + units


def data(b):
    return u32(len(b)) + b


HKLM = 0x80000002


def window_state(parent, class_name, title, style, rect):
    left, top, right, bottom = rect
    return (u32(parent) + u32(0) + u32(1) + text(class_name) + text(title) + u32(style) + u32(0) + u32(0) +
            u32(left) + u32(top) + u32(right) + u32(bottom) + u32(left) + u32(top) + u32(right) + u32(bottom) +
            u32(1) + u32(1))


def hello(tool=True, event_stream=False):
    return Frames().add("Hello", text("fuzz" if tool else "\\Windows\\fuzz.exe"), u32(1 if tool else 0),
                        u32(1 if event_stream else 0))


# a key named by its path (id 0), as cedev names it
write("server_requests", "registry", hello()
      .add("RegCreateKey", u32(HKLM), text("Software\\Nrv"), u64(0), text(""))
      .add("RegSetValue", u32(HKLM), text("Software\\Nrv"), text("Calib"), u32(1), data(utf16("0x0100,0x0200", True)),
           u64(0))
      .add("RegQueryValue", u32(HKLM), text("Software\\Nrv"), text("Calib"), u64(0))
      .add("RegListValues", u32(HKLM), text("Software\\Nrv"), u64(0))
      .add("RegDeleteValue", u32(HKLM), text("Software\\Nrv"), text("Calib"), u64(0))
      .add("RegExport", u32(0), text(""))
      .add("RegDeleteKey", u32(HKLM), text("Software\\Nrv"), u64(0), text("")).out)
# a program's open keys, named by the ids a fresh registry gives (the four roots first), one deleted
write("server_requests", "registry_handles", hello(tool=False)
      .add("RegCreateKey", u32(HKLM), text(""), u64(3), text("Software\\Nrv\\Sub"))
      .add("RegOpenKey", u32(HKLM), text("Software"), u64(0), text("Nrv"))
      .add("RegSetValue", u32(HKLM), text("Software\\Nrv"), text("V"), u32(4), data(b"\1\0\0\0"), u64(6))
      .add("RegEnumKey", u32(HKLM), text("Software\\Nrv"), u64(6), u32(0))
      .add("RegEnumValue", u32(HKLM), text("Software\\Nrv"), u64(6), u32(0))
      .add("RegQueryInfoKey", u32(HKLM), text("Software\\Nrv"), u64(6))
      .add("RegDeleteKey", u32(HKLM), text("Software"), u64(0), text("Nrv"))
      .add("RegQueryValue", u32(HKLM), text("Software\\Nrv"), text("V"), u64(6))
      .add("RegFlushKey", u32(HKLM), text("Software\\Nrv"), u64(6)).out)
write("server_requests", "import", hello()
      .add("RegImport", data(REG4_HEX.encode()))
      .add("RegExport", u32(HKLM), text("Software")).out)
write("server_requests", "windows", hello(tool=False, event_stream=True)
      .add("CreateWindow", window_state(0, "Dialog", "Fuzz", 0x10000000, (10, 10, 200, 120)))
      .add("CreateWindow", window_state(0x00010010, "BUTTON", "OK", 0x50000000, (20, 20, 80, 40)))
      .add("SetWindowState", u32(0x00010010), window_state(0, "Dialog", "Fuzz", 0x10000000, (0, 0, 300, 200)), u32(1))
      .add("SetForeground", u32(0x00010010))
      .add("ListWindows")
      .add("FindWindow", u32(0), text(""), u32(1), text("Fuzz"))
      .add("Click", u32(30), u32(30))
      .add("Key", u32(0x0D), u32(1), u32(1))
      .add("TypeText", text("12"))
      .add("PostToWindow", u32(0x00010010), u32(0x0111), u64(1), u64(0))
      .add("SetCapture", u32(0x00010014))
      .add("ShowCursor", u32(0))
      .add("DestroyWindow", u32(0x00010010))
      .add("ExitProcess", u32(3)).out)
write("server_requests", "devices_and_files", hello()
      .add("ActivateDevice", text("Drivers\\BuiltIn\\NRVUSB"))
      .add("ListDevices")
      .add("OpenDevice", text("NRV1:"), u32(0xC0000000), u32(3))
      .add("DeviceIoControl", u32(1), u32(0xF2850), data(b""), data(bytes(8)))
      .add("CloseDevice", u32(1))
      .add("DeactivateDevice", u32(0), text("NRV1:"))
      .add("OpenFile", text("\\Windows\\note.txt"), u32(0xC0000000), u32(0), u32(2))
      .add("CloseFile", u32(1))
      .add("CreateProcess", text("\\Windows\\none.exe"), text(""))
      .add("DriverLog", u32(1)).out)
write("server_requests", "input_and_faults", hello()
      .add("ScreenInfo")
      .add("Fault", u32(1), text("registry.set"))
      .add("Fault", u32(0), text(""))
      .add("PointerInput", u32(0x8003), u32(32768), u32(32768))
      .add("GetPointer")
      .add("Touch", u32(100), u32(100), u32(1))
      .add("ListProcesses")
      .add("WaitProcess", u32(1), u32(0))
      .add("SetClipboardText", text("剪贴板"))
      .add("GetClipboardText")
      .add("Fault", u32(3), text("")).out)
write("server_requests", "text", hello()
      .add("Glyphs", u32(16), u32(0), u32(0), u32(4), u32(ord("O")), u32(ord("请")), u32(0xE000), u32(0x1F600))
      .add("Glyphs", u32(13), u32(1), u32(1), u32(0))
      .add("Glyphs", u32(0), u32(0), u32(0), u32(1), u32(ord("a"))).out)

# ---- server_session: steps of a session; each is an operation and who makes it (0-2 a process,
# 3-4 a tool), then its fields. A handle is picked by a byte: 0 none, 1 the next window's, 2 the
# four bytes after it, 3 and on the windows made so far, in order. ----

CREATE, SET_STATE, FOREGROUND, CAPTURE, DESTROY, LIST, FIND, CLICK, KEY, POST, CHAIN, END, CURSOR = range(13)
TOOL = 3


def state(owner=0, flags=1, title=1, rect=(10, 10, 100, 100)):
    # owner pick, flags (1 shown, 2 disabled, 4 topmost, 8 long class), title length / 16, rectangle
    return bytes([owner, flags, title, *rect])


def create(who, parent=0, **fields):
    return bytes([CREATE, who, parent]) + state(**fields)


write("server_session", "self_owner", create(0) + create(0, owner=1) + bytes([FOREGROUND, 0, 4, LIST, 0]))
write("server_session", "owner_cycle", create(0) + create(0, flags=5) +
      bytes([SET_STATE, 0, 4]) + state(owner=3) + b"\1" +
      bytes([SET_STATE, 0, 3]) + state(owner=4) + b"\1" + bytes([FOREGROUND, 0, 3, LIST, 1]))
write("server_session", "deep_chain", create(1) + bytes([CHAIN, 1, 3, 60]) + state(flags=1, rect=(0, 0, 255, 255)) * 60 +
      bytes([LIST, 1, CLICK, 1, 40, 40, DESTROY, 1, 3, LIST, 1]))
write("server_session", "ends", create(TOOL, title=255) + create(TOOL, parent=3) + create(2, owner=3) +
      bytes([CAPTURE, TOOL, 4, END, TOOL, LIST, 2]) + create(2, owner=5) + bytes([END, 2, LIST, 0, CLICK, 0, 20, 20]))

# ---- wide_format: 0 swscanf text, 1 a program's format, 2 any format ----

write("wide_format", "scan_calib", b"\0" + utf16("0x0000,0x0000,0x0064,0x0064,0x0000,0x0000,0x0000 "))
write("wide_format", "scan_number", b"\0" + utf16("  -42abc"))
write("wide_format", "scan_bare_prefix", b"\0" + utf16("0x,1"))
for number in range(7):
    write("wide_format", f"program_format{number}",
          b"\1" + bytes([number]) + u32(-5) + u32(0x1234) + utf16("NRV"))
write("wide_format", "any_format", b"\2" + b"".join(u32(v) for v in [5, -3, 255, 7, 12, -1] + [0] * 10) +
      b"[%5d|%-04x|%+.3i|%#X|%*d|%%]")

# ---- calib_text: the stored value's bytes ----

write("calib_text", "stored", utf16("0x0100,0x0200,0x0f00,0x0e00,0x0000,0x0000,0x0000", True))
write("calib_text", "unterminated_full", utf16("0x0100,0x0200,0x0f00,0x0e00,0x0001,0x0002,0x0003,0xffff"[:52]))
write("calib_text", "short", utf16("0x10,0x20", True))
write("calib_text", "odd_length", utf16("0x10,0x20,0x30,0x40")[:-1])
