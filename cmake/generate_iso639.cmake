# The ISO 639 language table, generated into the build tree from the iso-codes
# data (Debian package iso-codes), so the program needs no data files for it.
find_program(KORVANE_PYTHON3 python3 REQUIRED)
set(KORVANE_ISO_CODES_DIR "/usr/share/iso-codes/json" CACHE PATH "Folder of the iso-codes JSON files")
set(_iso639_inputs "${KORVANE_ISO_CODES_DIR}/iso_639-2.json" "${KORVANE_ISO_CODES_DIR}/iso_639-3.json")
foreach(_in IN LISTS _iso639_inputs)
  if(NOT EXISTS "${_in}")
    message(FATAL_ERROR "ISO 639 data not found: ${_in} (install the iso-codes package)")
  endif()
endforeach()

set(_iso639_script "${CMAKE_BINARY_DIR}/generated/generate_iso639.py")
set(_iso639_out "${CMAKE_BINARY_DIR}/generated/iso639_table.cpp")
# Written only when its text changes, so the table is rebuilt only when needed.
file(CONFIGURE OUTPUT "${_iso639_script}" @ONLY CONTENT [==[
import json, sys
p2 = json.load(open(sys.argv[1], encoding="utf-8"))["639-2"]
p3 = json.load(open(sys.argv[2], encoding="utf-8"))["639-3"]
out_path = sys.argv[3]

langs = {}   # part3-or-part2t code -> entry
order = []
by2 = {e["alpha_3"]: e for e in p2}
for e in p3:
    code = e["alpha_3"]
    two = by2.get(code)
    entry = {
        "name": e["name"],
        "part1": e.get("alpha_2", ""),
        "part2b": (two.get("bibliographic", code) if two else ""),
        "part2t": (code if two else ""),
        "part3": code,
        "alt": [],
    }
    if two:
        entry["alt"] += [n.strip() for n in two["name"].split(";")]
    for k in ("inverted_name", "common_name"):
        if k in e: entry["alt"].append(e[k])
    langs[code] = entry
for e in p2:
    code = e["alpha_3"]
    if code in langs or "-" in code:
        continue
    langs[code] = {
        "name": e["name"].split(";")[0].strip(),
        "part1": e.get("alpha_2", ""),
        "part2b": e.get("bibliographic", code),
        "part2t": code,
        "part3": "",
        "alt": [n.strip() for n in e["name"].split(";")],
    }
table = sorted(langs.values(), key=lambda x: x["part3"] or x["part2t"])
keys = {}
def add(key, idx, strict):
    k = "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in key)
    if not k: return
    if k in keys and keys[k] != idx:
        if strict:
            sys.exit("ISO 639 code %r names two languages" % key)
        return
    keys.setdefault(k, idx)
for i, e in enumerate(table):
    for c in (e["part1"], e["part2b"], e["part2t"], e["part3"]):
        add(c, i, True)
for i, e in enumerate(table):
    add(e["name"], i, False)
for i, e in enumerate(table):
    for n in e["alt"]:
        add(n, i, False)

# Every text in one block of bytes, each once; the tables hold offsets into it.
blob = bytearray()
offsets = {}
def place(s):
    if s not in offsets:
        offsets[s] = len(blob)
        blob.extend(s.encode("utf-8"))
    return offsets[s]

def code(s, n):
    if s and (len(s) != n or not (s.isascii() and s.isalpha())):
        sys.exit("ISO 639 code %r is not %d letters" % (s, n))
    return "{" + ", ".join("'%s'" % c for c in s) + "}" if s else "{}"

rows = []
for e in table:
    name = e["name"]
    if len(name.encode("utf-8")) > 0xFFFF:
        sys.exit("ISO 639 name too long: %r" % name)
    rows.append("    {%d, %d, %s, %s, %s, %s},\n" % (place(name), len(name.encode("utf-8")), code(e["part1"], 2),
                code(e["part2b"], 3), code(e["part2t"], 3), code(e["part3"], 3)))
key_rows = []
for k in sorted(keys, key=lambda s: s.encode("utf-8")):
    key_rows.append("    {%d, %d, %d},\n" % (place(k), len(k.encode("utf-8")), keys[k]))

with open(out_path, "w", encoding="ascii") as f:
    f.write("// Generated from the iso-codes data; do not edit.\n")
    f.write('#include "korvane/models/iso639.h"\n\nnamespace korvane::iso639::detail {\n\n')
    # Numbers rather than one string literal, which some compilers cap in length.
    f.write("extern constexpr char text[] = {\n")
    for i in range(0, len(blob), 24):
        f.write("    " + ",".join(str(b if b < 128 else b - 256) for b in blob[i:i + 24]) + ",\n")
    f.write("    0};\n\n")
    # constexpr: the tables are constant data, not code that builds them at start
    f.write("extern constexpr Language table[] = {\n")
    f.writelines(rows)
    f.write("};\nextern const unsigned table_size = %d;\n\n" % len(table))
    f.write("extern constexpr Key keys[] = {\n")
    f.writelines(key_rows)
    f.write("};\nextern const unsigned keys_size = %d;\n\n}  // namespace korvane::iso639::detail\n" % len(keys))
]==])

add_custom_command(
  OUTPUT "${_iso639_out}"
  COMMAND "${KORVANE_PYTHON3}" "${_iso639_script}" ${_iso639_inputs} "${_iso639_out}"
  DEPENDS "${_iso639_script}" ${_iso639_inputs}
  COMMENT "Generating the ISO 639 language table"
  VERBATIM)
list(APPEND KORVANE_GENERATED_SOURCES "${_iso639_out}")
