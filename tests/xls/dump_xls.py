#!/usr/bin/python3
"""Prints every cell of an .xls file as read by xlrd, one line per cell (with "summary" as second argument only the
first two and the last row of each sheet):
sheet-name-hex TAB row TAB column TAB cell-type TAB value-hex (UTF-8 bytes in hex),
so the calling test can compare exact text without any quoting rules."""
import sys

import xlrd


def hexed(text):
    return text.encode("utf-8", "surrogatepass").hex()


def main():
    book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
    # "summary": only the first two and the last row of each sheet, for very long sheets.
    summary = len(sys.argv) > 2 and sys.argv[2] == "summary"
    for sheet in book.sheets():
        print("SHEET\t%s\t%d\t%d" % (hexed(sheet.name), sheet.nrows, sheet.ncols))
        rows = range(sheet.nrows)
        if summary:
            rows = sorted(set(r for r in (0, 1, sheet.nrows - 1) if 0 <= r < sheet.nrows))
        for r in rows:
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                value = cell.value if isinstance(cell.value, str) else repr(cell.value)
                print("CELL\t%d\t%d\t%d\t%s" % (r, c, cell.ctype, hexed(value)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
