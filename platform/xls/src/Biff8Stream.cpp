#include "xls/Biff8Stream.h"

#include <algorithm>

namespace xls {
namespace {

enum : uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kWindow2 = 0x023E,
};

// Cells use the one cell format after the fifteen style formats Excel expects.
constexpr uint16_t kCellXf = 15;

class Out {
public:
    std::vector<uint8_t> bytes;

    size_t Pos() const { return bytes.size(); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void Patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }

    void Record(uint16_t type, const std::vector<uint8_t>& body)
    {
        U16(type);
        U16(static_cast<uint16_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
};

struct Body {
    std::vector<uint8_t> b;
    Body& U8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Body& U16(uint16_t v)
    {
        U8(uint8_t(v));
        return U8(uint8_t(v >> 8));
    }
    Body& U32(uint32_t v)
    {
        U16(uint16_t(v));
        return U16(uint16_t(v >> 16));
    }
};

void WriteBof(Out& o, uint16_t kind)
{
    // BIFF8, build and year of the format, file history flags and lowest version.
    o.Record(kBof, Body{}.U16(0x0600).U16(kind).U16(0x0DBB).U16(0x07CC).U32(0x00000041).U32(0x00000006).b);
}

void WriteFont(Out& o, uint16_t weight)
{
    Body f;
    f.U16(200).U16(0).U16(0x7FFF).U16(weight).U16(0).U8(0).U8(0).U8(0).U8(0);
    static constexpr char kName[] = "Arial";
    f.U8(sizeof(kName) - 1).U8(0);  // compressed 8-bit characters
    for (const char* p = kName; *p; ++p)
        f.U8(static_cast<uint8_t>(*p));
    o.Record(kFont, f.b);
}

void WriteXf(Out& o, bool style, uint16_t font)
{
    Body x;
    x.U16(font).U16(0);              // font, number format "General"
    x.U16(style ? 0xFFF5 : 0x0001);  // locked; style XFs have no parent
    x.U8(0x20).U8(0).U8(0);          // bottom-aligned, no rotation or indent
    x.U8(style ? 0xF4 : 0x00);       // which attributes the record defines
    x.U32(0).U32(0).U16(0x20C0);     // no borders, automatic pattern colours
    o.Record(kXf, x.b);
}

void WriteGlobals(Out& o, const std::vector<SheetCells>& sheets, std::vector<size_t>& sheetOffsetAt)
{
    WriteBof(o, 0x0005);
    o.Record(kCodePage, Body{}.U16(1200).b);  // strings are UTF-16
    o.Record(kWindow1, Body{}.U16(0).U16(0).U16(0x3000).U16(0x1E00).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258).b);
    // Font index 4 does not exist in BIFF; five records give indexes 0-3 and 5.
    for (int i = 0; i < 5; ++i)
        WriteFont(o, 400);
    for (int i = 0; i < 15; ++i)
        WriteXf(o, true, (i >= 1 && i <= 4) ? 1 : 0);
    WriteXf(o, false, 0);
    o.Record(kStyle, Body{}.U16(0x8000).U8(0).U8(0xFF).b);  // built-in "Normal" on XF 0
    for (const auto& s : sheets) {
        Body b;
        b.U32(0).U8(0).U8(0);  // stream offset patched later; visible worksheet
        b.U8(static_cast<uint8_t>(s.name.size())).U8(1);
        for (char16_t c : s.name)
            b.U16(static_cast<uint16_t>(c));
        sheetOffsetAt.push_back(o.Pos() + 4);
        o.Record(kBoundSheet, b.b);
    }
}

// The shared string table, split into CONTINUE records at the BIFF8 limit. A string
// that does not fit is continued in the next record behind a repeated flags byte.
void WriteSst(Out& o, const std::vector<std::u16string>& strings, uint32_t cellCount)
{
    const uint32_t perBucket = std::max<uint32_t>(8, static_cast<uint32_t>((strings.size() + 127) / 128));
    std::vector<std::pair<uint32_t, uint16_t>> buckets;

    std::vector<uint8_t> rec;
    uint16_t recType = kSst;
    size_t recStart = o.Pos();
    auto flush = [&] {
        o.Record(recType, rec);
        rec.clear();
        recType = kContinue;
        recStart = o.Pos();
    };
    auto put16 = [&](uint16_t v) {
        rec.push_back(uint8_t(v));
        rec.push_back(uint8_t(v >> 8));
    };
    put16(uint16_t(cellCount));
    put16(uint16_t(cellCount >> 16));
    const auto n = static_cast<uint32_t>(strings.size());
    put16(uint16_t(n));
    put16(uint16_t(n >> 16));

    for (uint32_t i = 0; i < n; ++i) {
        const std::u16string& s = strings[i];
        // Header plus at least one character must fit, or the string starts a new record.
        if (rec.size() + 3 + (s.empty() ? 0 : 2) > kMaxRecordData) flush();
        if (i % perBucket == 0) {
            const size_t at = recStart + 4 + rec.size();
            buckets.emplace_back(static_cast<uint32_t>(at), static_cast<uint16_t>(4 + rec.size()));
        }
        put16(static_cast<uint16_t>(s.size()));
        rec.push_back(0x01);  // uncompressed UTF-16
        size_t done = 0;
        while (done < s.size()) {
            size_t room = (kMaxRecordData - rec.size()) / 2;
            if (room == 0) {
                flush();
                rec.push_back(0x01);
                room = (kMaxRecordData - rec.size()) / 2;
            }
            const size_t take = std::min(room, s.size() - done);
            for (size_t k = 0; k < take; ++k)
                put16(static_cast<uint16_t>(s[done + k]));
            done += take;
        }
    }
    flush();

    Body ext;
    ext.U16(static_cast<uint16_t>(perBucket));
    for (const auto& [pos, off] : buckets)
        ext.U32(pos).U16(off).U16(0);
    o.Record(kExtSst, ext.b);
}

void WriteSheet(Out& o, const SheetCells& sheet, bool first)
{
    WriteBof(o, 0x0010);
    uint16_t cols = 0;
    for (const auto& r : sheet.rows)
        cols = std::max<uint16_t>(cols, static_cast<uint16_t>(r.size()));
    const auto rows = static_cast<uint32_t>(sheet.rows.size());
    o.Record(kDimensions, Body{}.U32(0).U32(rows).U16(0).U16(cols).U16(0).b);
    for (uint32_t r = 0; r < rows; ++r) {
        const auto& row = sheet.rows[r];
        for (size_t c = 0; c < row.size(); ++c)
            o.Record(kLabelSst,
                     Body{}.U16(static_cast<uint16_t>(r)).U16(static_cast<uint16_t>(c)).U16(kCellXf).U32(row[c]).b);
    }
    // Grid lines, headers, zeros, outline symbols; the first sheet is the selected one.
    const uint16_t flags = first ? 0x06B6 : 0x00B6;
    o.Record(kWindow2, Body{}.U16(flags).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U16(0).U16(0).b);
    o.Record(kEof, {});
}

}  // namespace

std::vector<uint8_t> BuildBiff8Stream(const std::vector<SheetCells>& sheets, const std::vector<std::u16string>& strings,
                                      uint32_t cellCount)
{
    Out o;
    std::vector<size_t> sheetOffsetAt;
    WriteGlobals(o, sheets, sheetOffsetAt);
    WriteSst(o, strings, cellCount);
    o.Record(kEof, {});
    for (size_t i = 0; i < sheets.size(); ++i) {
        o.Patch32(sheetOffsetAt[i], static_cast<uint32_t>(o.Pos()));
        WriteSheet(o, sheets[i], i == 0);
    }
    return std::move(o.bytes);
}

}  // namespace xls
