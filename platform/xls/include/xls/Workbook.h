#pragma once
// An Excel 97-2003 workbook of text cells, kept in memory and written as a whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xls/Biff8Stream.h"

namespace xls {

class Workbook {
public:
    static constexpr uint32_t kMaxRows = 65536;  // rows per sheet in BIFF8
    static constexpr uint32_t kMaxColumns = 256;
    static constexpr size_t kMaxSheetName = 31;
    static constexpr size_t kMaxCellChars = 32767;  // UTF-16 units per cell

    // Adds a sheet named `name` (UTF-8). Returns its index, or -1 when the name is
    // empty, too long, uses a character Excel forbids ([]:*?/\) or is already taken.
    int AddSheet(std::string_view name);
    size_t SheetCount() const { return m_sheets.size(); }
    // Rows written so far on `sheet` (0 for an unknown sheet).
    uint32_t RowCount(int sheet) const;

    // Appends a row of text cells (UTF-8). False, and nothing added, when the sheet
    // is unknown or full, or the row has more than kMaxColumns cells. Longer texts
    // are cut to kMaxCellChars.
    bool AppendRow(int sheet, const std::vector<std::string>& cells);

    // The complete .xls file.
    std::vector<uint8_t> ToBytes() const;

    // Writes the file through a temporary file in the same folder and renames it over
    // `path`, so a reader never sees half a workbook. On failure returns false and,
    // when `error` is given, a description.
    bool Save(const std::string& path, std::string* error = nullptr) const;

private:
    uint32_t Intern(std::u16string text);

    std::vector<SheetCells> m_sheets;
    std::vector<std::u16string> m_strings;
    std::unordered_map<std::u16string, uint32_t> m_index;
    uint32_t m_cellCount = 0;
};

}  // namespace xls
