#pragma once
// The Excel table of the GPS data export: a workbook with one sheet "GPS" of eleven
// text columns, one row per information frame. There is no Excel database driver on
// this platform, so the program writes the .xls file with its own workbook writer.
#include <cstdint>

#include <RecRecords.h>
#include <win/windows.h>

// An open workbook of the export; stands where the database connection would be.
class CExcelDatabase;

// Name of the Excel writer, never empty here: the program always has its own.
CString GetExcelDriverName();
// TRUE: the Excel format can be offered.
BOOL HasExcelDriver();

// Creates the workbook at pszPath (taken as a file name only, never parsed) with the
// header row and writes it at once, so that a path that cannot be written fails here
// and not at the end of the export. Returns null on an empty path or any failure.
CExcelDatabase* CreateExcelDatabase(LPCTSTR pszPath);

// Appends one row for the frame (see ExcelRow.h); a null database or a frame too short
// for its announced blocks does nothing. Safe to call from the export library's thread.
// A sheet that reaches the format's row limit continues on a sheet "GPS_2", "GPS_3"...
void WriteExcelRow(CExcelDatabase* pDatabase, const _tagBFrame* pFrame, uint64_t llTime);

// Writes the workbook with every row, closes and deletes the object. TRUE when the file
// was written; null is ignored (FALSE).
BOOL CloseExcelDatabase(CExcelDatabase* pDatabase);
