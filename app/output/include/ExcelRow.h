#pragma once
// The values of one row of the GPS table, taken from an information frame, and the SQL
// text that inserts them. The workbook writer stores exactly these values.
#include <array>
#include <cstdint>
#include <string>

#include <RecRecords.h>

// Column names of the GPS table, in order.
inline constexpr std::array<const char*, 11> kExcelColumns = {"TIME",      "VALID", "LON", "LAT", "ANGLE", "SPEED",
                                                              "SPEEDUNIT", "X",     "Y",   "Z",   "UNIT"};

using ExcelRowValues = std::array<std::string, 11>;

// Fills `out` from the frame and the row callback's 64-bit time. The frame is read only
// as far as its wLength says: a frame shorter than its head, or too short for a block
// its flags announce, gives false and leaves `out` unchanged. Numbers are written with
// a decimal point whatever the locale.
bool GetExcelRowValues(const _tagBFrame* pFrame, uint64_t llTime, ExcelRowValues& out);

// The INSERT statement for one row, as the table's SQL interface would execute it.
std::string BuildExcelInsertSql(const ExcelRowValues& values);

// "%lf" without the locale: six decimals and a decimal point.
std::string FormatFixed6(double value);
