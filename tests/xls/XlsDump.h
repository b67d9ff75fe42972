#pragma once
// Reads a workbook back through Debian's python3-xlrd, an independent reader, so the
// tests check what a spreadsheet program sees rather than what the writer meant.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlstest {

struct Sheet {
    std::string name;
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<std::string>> cells;  // [row][col], UTF-8
    std::vector<std::vector<int>> types;          // xlrd cell types (1 = text)
};

inline std::string FromHex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        const size_t t = line.find('\t', start);
        f.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos) break;
        start = t + 1;
    }
    return f;
}

// Throws std::runtime_error with xlrd's message when it cannot read the file. With
// `summary` only the first two and the last row of each sheet are filled in.
inline std::vector<Sheet> ReadWithXlrd(const std::string& path, bool summary = false)
{
    std::string quoted = "'";
    for (char ch : path)
        quoted += (ch == '\'' ? std::string("'\\''") : std::string(1, ch));
    quoted += "'";
    const std::string cmd = std::string(KORVANE_SYSTEM_PYTHON) + " " + XLS_DUMP_SCRIPT + " " + quoted +
                            (summary ? " summary" : "") + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string all;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        all.append(buf, n);
    const int rc = ::pclose(p);
    if (rc != 0) throw std::runtime_error("xlrd failed: " + all.substr(0, 2000));

    std::vector<Sheet> sheets;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) nl = all.size();
        const auto f = SplitTabs(all.substr(pos, nl - pos));
        pos = nl + 1;
        if (f[0] == "SHEET" && f.size() == 4) {
            Sheet s;
            s.name = FromHex(f[1]);
            s.rows = std::stoi(f[2]);
            s.cols = std::stoi(f[3]);
            s.cells.resize(static_cast<size_t>(s.rows));
            s.types.resize(static_cast<size_t>(s.rows));
            sheets.push_back(std::move(s));
        } else if (f[0] == "CELL" && f.size() == 5 && !sheets.empty()) {
            const auto r = static_cast<size_t>(std::stoi(f[1]));
            const auto c = static_cast<size_t>(std::stoi(f[2]));
            auto& s = sheets.back();
            if (s.cells[r].size() <= c) {
                s.cells[r].resize(c + 1);
                s.types[r].resize(c + 1);
            }
            s.cells[r][c] = FromHex(f[4]);
            s.types[r][c] = std::stoi(f[3]);
        } else {
            throw std::runtime_error("unexpected reader output: " + all.substr(0, 2000));
        }
    }
    return sheets;
}

}  // namespace xlstest
