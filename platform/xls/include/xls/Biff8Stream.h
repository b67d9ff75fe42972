#pragma once
// The "Workbook" stream of an Excel 97-2003 file: BIFF8 records for the workbook
// globals (fonts, formats, the shared string table, the sheet list) and one
// substream per sheet holding text cells.
#include <cstdint>
#include <string>
#include <vector>

namespace xls {

inline constexpr uint32_t kMaxRecordData = 8224;  // longest record body BIFF8 allows

struct SheetCells {
    std::u16string name;
    // rows[r][c] is an index into the shared string table.
    std::vector<std::vector<uint32_t>> rows;
};

// Builds the stream. `strings` is the shared string table, `cellCount` the number
// of cells referring to it.
std::vector<uint8_t> BuildBiff8Stream(const std::vector<SheetCells>& sheets, const std::vector<std::u16string>& strings,
                                      uint32_t cellCount);

}  // namespace xls
