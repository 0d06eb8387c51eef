"""Writes the benchmark's 1,000,000-cell .xls: a BIFF8 workbook of two sheets of 50,000 rows x 10
columns (a legacy sheet stops at 65,536 rows), the same mix of cells as bench/xlsx's workbook:
shared strings, dates, per-cell texts and numbers, stored the way Excel stores them (LABELSST, RK,
MULRK, NUMBER) inside an OLE2 compound file.

Usage: python3 bench/xls_generate.py OUT.xls
"""
import struct
import sys

SHEETS, ROWS, COLUMNS = 2, 50_000, 10
WORDS = ["alpha", "beta", "gamma", "delta, with comma", 'say "hi"']
MAX_BODY = 8224


def record(kind, body=b""):
    return struct.pack("<HH", kind, len(body)) + body


def biff8_string(text, count_size=2):
    data = text.encode("latin-1")
    count = struct.pack("<H", len(text)) if count_size == 2 else struct.pack("<B", len(text))
    return count + b"\x00" + data


def rk_of(value):
    """The RK form of a value with at most two decimals, or None."""
    cents = round(value * 100)
    if abs(cents - value * 100) < 1e-9 and -(1 << 29) <= cents < (1 << 29):
        if cents % 100 == 0:
            return ((cents // 100) << 2 | 0x02) & 0xFFFFFFFF
        return (cents << 2 | 0x03) & 0xFFFFFFFF
    return None


def shared_string_records(strings):
    """SST, then CONTINUE records; a string never straddles two records here."""
    records, body = [], bytearray(struct.pack("<II", len(strings), len(strings)))
    for text in strings:
        piece = biff8_string(text)
        if len(body) + len(piece) > MAX_BODY:
            records.append(bytes(body))
            body = bytearray()
        body += piece
    records.append(bytes(body))
    return b"".join(record(0x00FC if i == 0 else 0x003C, part) for i, part in enumerate(records))


def sheet_cells(sheet, strings, index_of):
    out = bytearray()
    for r in range(ROWS):
        row_number = sheet * ROWS + r + 1
        column = 0
        while column < COLUMNS:
            kind = (row_number + column) % 5
            if kind in (0, 2):
                text = WORDS[(row_number * 7 + column) % len(WORDS)] if kind == 0 else f"row {row_number} col {column}"
                if text not in index_of:
                    index_of[text] = len(strings)
                    strings.append(text)
                out += record(0x00FD, struct.pack("<HHHI", r, column, 0, index_of[text]))
                column += 1
                continue
            # A run of RK values (dates and small decimals) becomes one MULRK record.
            run = []
            while column + len(run) < COLUMNS and (row_number + column + len(run)) % 5 in (1, 3, 4):
                c = column + len(run)
                kind_here = (row_number + c) % 5
                if kind_here == 1:
                    run.append((1, rk_of(40000 + row_number % 10000)))
                else:
                    run.append((0, rk_of(row_number * 1.25 + c)))
            if len(run) == 1:
                out += record(0x027E, struct.pack("<HHHI", r, column, run[0][0], run[0][1]))
            else:
                body = struct.pack("<HH", r, column) + b"".join(struct.pack("<HI", xf, rk) for xf, rk in run)
                out += record(0x00BD, body + struct.pack("<H", column + len(run) - 1))
            column += len(run)
    return bytes(out)


def workbook_stream():
    strings, index_of = [], {}
    sheets = [sheet_cells(s, strings, index_of) for s in range(SHEETS)]
    bof = lambda kind: record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 6))
    globals_ = bof(0x0005) + record(0x0042, struct.pack("<H", 1200))
    globals_ += record(0x00E0, struct.pack("<HH", 0, 0) + bytes(16))   # XF 0: General
    globals_ += record(0x00E0, struct.pack("<HH", 0, 14) + bytes(16))  # XF 1: a date
    names = [f"Data{s + 1}" for s in range(SHEETS)]
    sheet_list_size = sum(4 + 6 + len(biff8_string(n, 1)) for n in names)
    tail = shared_string_records(strings) + record(0x000A)
    position = len(globals_) + sheet_list_size + len(tail)
    sheet_list, substreams = b"", b""
    for name, cells in zip(names, sheets):
        sheet_list += record(0x0085, struct.pack("<IBB", position, 0, 0) + biff8_string(name, 1))
        substream = bof(0x0010) + cells + record(0x000A)
        substreams += substream
        position += len(substream)
    return globals_ + sheet_list + tail + substreams


def compound_file(stream, name="Workbook"):
    sector, end, free, fat_mark, difat_mark = 512, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFC
    data = stream + bytes(-len(stream) % sector)
    data_sectors = len(data) // sector
    directory = bytearray()
    for entry_name, kind, child, start, size in (("Root Entry", 5, 1, end, 0), (name, 2, free, 0, len(stream))):
        encoded = entry_name.encode("utf-16-le") + b"\0\0"
        directory += encoded.ljust(64, b"\0") + struct.pack("<HBBIII", len(encoded), kind, 1, free, free, child)
        directory += bytes(16 + 4 + 16) + struct.pack("<III", start, size, 0)
    directory += bytes(-len(directory) % sector)
    directory_sectors = len(directory) // sector
    # The sector table and the DIFAT sectors that list it cover themselves too.
    fat_sectors = difat_sectors = 0
    while True:
        total = data_sectors + directory_sectors + fat_sectors + difat_sectors
        need_fat = -(-total // (sector // 4))
        need_difat = max(0, -(-(need_fat - 109) // 127))
        if (need_fat, need_difat) == (fat_sectors, difat_sectors):
            break
        fat_sectors, difat_sectors = need_fat, need_difat
    fat = [i + 1 for i in range(data_sectors)]
    fat[-1] = end
    directory_first = len(fat)
    fat += [directory_first + i + 1 for i in range(directory_sectors)]
    fat[-1] = end
    fat_first = len(fat)
    fat += [fat_mark] * fat_sectors
    difat_first = len(fat)
    fat += [difat_mark] * difat_sectors
    fat += [free] * (fat_sectors * (sector // 4) - len(fat))
    fat_ids = list(range(fat_first, fat_first + fat_sectors))
    difat = bytearray()
    rest = fat_ids[109:]
    for d in range(difat_sectors):
        chunk = rest[d * 127:(d + 1) * 127]
        chunk += [free] * (127 - len(chunk))
        following = difat_first + d + 1 if d + 1 < difat_sectors else end
        difat += struct.pack("<128I", *chunk, following)
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16)
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + bytes(6)
    header += struct.pack("<IIIII", 0, fat_sectors, directory_first, 0, 4096)
    header += struct.pack("<IIII", end, 0, difat_first if difat_sectors else end, difat_sectors)
    head_ids = fat_ids[:109] + [free] * (109 - min(109, len(fat_ids)))
    header += struct.pack("<109I", *head_ids)
    return header + data + bytes(directory) + struct.pack(f"<{len(fat)}I", *fat) + bytes(difat)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(compound_file(workbook_stream()))
