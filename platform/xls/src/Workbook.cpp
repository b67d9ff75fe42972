/*
 * Keeps a workbook in memory as named sheets of rows and saves it as a BIFF8 stream named
 * "Workbook" inside a compound file. Each cell holds an index into one shared string table:
 * AppendRow converts every cell to UTF-16 and interns it, so equal texts share one entry. AddSheet
 * must come before any row is appended to that sheet. ToBytes and Save read the sheets, the table
 * and the running cell count all at once.
 */
#include "xls/Workbook.h"

#include <cerrno>
#include <cstring>

#include <win/files.h>

#include "xls/CompoundFile.h"
#include "xls/Utf16.h"

namespace xls {

int Workbook::AddSheet(std::string_view name)
{
    // Every limit and check below is on UTF-16 code units, not on the UTF-8 bytes the caller
    // passed.
    std::u16string n = Utf8ToUtf16(name);
    if (n.empty() || n.size() > kMaxSheetName) return -1;
    if (n.find_first_of(u"[]:*?/\\") != std::u16string::npos) return -1;
    // Names compare exactly as UTF-16, so two names differing only in letter case are both
    // accepted.
    for (const auto& s : m_sheets) {
        if (s.name == n) return -1;
    }
    m_sheets.push_back(SheetCells{std::move(n), {}});
    return static_cast<int>(m_sheets.size() - 1);
}

uint32_t Workbook::RowCount(int sheet) const
{
    // A negative or unknown index counts as an empty sheet rather than being an error.
    if (sheet < 0 || static_cast<size_t>(sheet) >= m_sheets.size()) return 0;
    return static_cast<uint32_t>(m_sheets[static_cast<size_t>(sheet)].rows.size());
}

uint32_t Workbook::Intern(std::u16string text)
{
    // Ids are positions in m_strings, so the first distinct text gets 0 and a repeated text
    // returns its earlier id.
    auto it = m_index.find(text);
    if (it != m_index.end()) return it->second;
    const auto id = static_cast<uint32_t>(m_strings.size());
    m_strings.push_back(text);
    m_index.emplace(std::move(text), id);
    return id;
}

bool Workbook::AppendRow(int sheet, const std::vector<std::string>& cells)
{
    if (sheet < 0 || static_cast<size_t>(sheet) >= m_sheets.size()) return false;
    auto& rows = m_sheets[static_cast<size_t>(sheet)].rows;
    if (rows.size() >= kMaxRows || cells.size() > kMaxColumns) return false;
    std::vector<uint32_t> row;
    row.reserve(cells.size());
    for (const auto& c : cells) {
        std::u16string u = Utf8ToUtf16(c);
        if (u.size() > kMaxCellChars) {
            // When the last kept unit is a high surrogate, it is dropped too, so the cell keeps
            // kMaxCellChars - 1 units.
            size_t cut = kMaxCellChars;
            // Never split a surrogate pair.
            if (u[cut - 1] >= 0xD800 && u[cut - 1] <= 0xDBFF) --cut;
            u.resize(cut);
        }
        row.push_back(Intern(std::move(u)));
    }
    // Counts every cell, repeats included, unlike m_strings, which holds each distinct text once.
    m_cellCount += static_cast<uint32_t>(row.size());
    rows.push_back(std::move(row));
    return true;
}

std::vector<uint8_t> Workbook::ToBytes() const
{
    return BuildCompoundFile(u"Workbook", BuildBiff8Stream(m_sheets, m_strings, m_cellCount));
}

bool Workbook::Save(const std::string& path, std::string* error) const
{
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + ": " + std::strerror(err);
        return false;
    };
    if (m_sheets.empty()) {
        if (error) *error = "a workbook needs at least one sheet";
        return false;
    }
    const std::vector<uint8_t> bytes = ToBytes();
    // Save treats an empty result as a workbook too large to write.
    if (bytes.empty()) {
        if (error) *error = "the workbook is too large";
        return false;
    }
    // With the usual document permissions: the umask applies.
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The error text is chosen from errno as WriteFileAtomic leaves it. Missing, forbidden or
    // non-folder path parts give "cannot create"; any other failure gives "cannot write".
    if (!winbase::WriteFileAtomic(path, data, winbase::ModeUnderUmask(0666)))
        return fail((errno == ENOENT || errno == EACCES || errno == ENOTDIR ? "cannot create " : "cannot write ") +
                        path,
                    errno);
    return true;
}

}  // namespace xls
