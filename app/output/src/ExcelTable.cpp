#include "ExcelTable.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <xls/Workbook.h>

#include "ExcelRow.h"

class CExcelDatabase {
public:
    explicit CExcelDatabase(std::string path) : m_path(std::move(path)) {}

    bool Create() { return NewSheet() && m_workbook.Save(m_path); }

    void Append(const ExcelRowValues& values)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::vector<std::string> row(values.begin(), values.end());
        if (!m_workbook.AppendRow(m_sheet, row)) {
            if (NewSheet()) m_workbook.AppendRow(m_sheet, row);
        }
    }

    bool Close()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_workbook.Save(m_path);
    }

private:
    bool NewSheet()
    {
        const size_t n = m_workbook.SheetCount();
        const int sheet = m_workbook.AddSheet(n == 0 ? std::string("GPS") : "GPS_" + std::to_string(n + 1));
        if (sheet < 0) return false;
        m_sheet = sheet;
        return m_workbook.AppendRow(m_sheet, std::vector<std::string>(kExcelColumns.begin(), kExcelColumns.end()));
    }

    std::mutex m_lock;
    std::string m_path;
    xls::Workbook m_workbook;
    int m_sheet = -1;
};

CString GetExcelDriverName()
{
    // The name the program has always shown for the format; the writer behind it is our own.
    return CString(L"Microsoft Excel Driver (*.xls)");
}

BOOL HasExcelDriver() { return GetExcelDriverName().IsEmpty() ? FALSE : TRUE; }

// No failure of the writer (not even out of memory) may escape to the export library's
// thread or end the program: each entry point turns it into its plain result.
CExcelDatabase* CreateExcelDatabase(LPCTSTR pszPath)
{
    if (!pszPath || !*pszPath || GetExcelDriverName().IsEmpty()) return nullptr;
    try {
        auto db = std::make_unique<CExcelDatabase>(winbase::WideToUtf8(pszPath));
        if (!db->Create()) return nullptr;
        return db.release();
    } catch (...) {
        return nullptr;
    }
}

void WriteExcelRow(CExcelDatabase* pDatabase, const _tagBFrame* pFrame, uint64_t llTime)
{
    if (!pDatabase) return;
    try {
        ExcelRowValues values;
        if (!GetExcelRowValues(pFrame, llTime, values)) return;
        pDatabase->Append(values);
    } catch (...) {
        // The row is lost; the rows before it are kept.
    }
}

BOOL CloseExcelDatabase(CExcelDatabase* pDatabase)
{
    if (!pDatabase) return FALSE;
    bool ok = false;
    try {
        ok = pDatabase->Close();
    } catch (...) {
        ok = false;
    }
    delete pDatabase;
    return ok ? TRUE : FALSE;
}
