#!/usr/bin/python3
"""Prints every cell of an .xls file as read by xlrd, one line per cell:
sheet-name-hex TAB row TAB column TAB cell-type TAB value-hex (UTF-8 bytes in hex),
so the calling test can compare exact text without any quoting rules."""
import sys

import xlrd


def hexed(text):
    return text.encode("utf-8", "surrogatepass").hex()


def main():
    book = xlrd.open_workbook(sys.argv[1], ragged_rows=True)
    for sheet in book.sheets():
        print("SHEET\t%s\t%d\t%d" % (hexed(sheet.name), sheet.nrows, sheet.ncols))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                value = cell.value if isinstance(cell.value, str) else repr(cell.value)
                print("CELL\t%d\t%d\t%d\t%s" % (r, c, cell.ctype, hexed(value)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
