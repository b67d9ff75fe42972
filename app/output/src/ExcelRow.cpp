#include "ExcelRow.h"

#include <charconv>

std::string FormatFixed6(double value)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

bool GetExcelRowValues(const _tagBFrame* pFrame, uint64_t llTime, ExcelRowValues& out)
{
    // The caller hands a whole record; wLength alone says how much of it is the frame. A row
    // needs every block the flags announce.
    BFrameData frame;
    ParseBFrame(pFrame, sizeof(_tagBFrame), frame);
    if (frame.wLength < 4 || !frame.HasAllBlocks()) return false;

    ExcelRowValues v;
    if (frame.bGps) {
        const _tagGpsInfo& gps = frame.gps;
        v[0] = std::to_string(llTime / 100000u);
        v[1] = std::to_string(gps.bValid);
        v[2] = FormatFixed6(gps.dLongitude);
        v[3] = FormatFixed6(gps.dLatitude);
        v[4] = std::to_string(gps.wDirection);
        v[5] = std::to_string(gps.wSpeed);
        v[6] = std::to_string(gps.nSpeedUnit);
    }
    if (frame.bSensor) {
        const _tagSensorInfo& s = frame.sensor;
        v[7] = std::to_string(s.nX);
        v[8] = std::to_string(s.nY);
        v[9] = std::to_string(s.nZ);
        // The raw scale, 0 included: the table keeps what the recording holds.
        v[10] = std::to_string(s.nScale);
    }
    out = std::move(v);
    return true;
}

std::string BuildExcelInsertSql(const ExcelRowValues& values)
{
    std::string sql = "INSERT INTO GPS ( ";
    for (size_t i = 0; i < kExcelColumns.size(); ++i) {
        if (i) sql += ", ";
        sql += '[';
        sql += kExcelColumns[i];
        sql += ']';
    }
    sql += " ) VALUES(";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) sql += ',';
        sql += '\'';
        sql += values[i];
        sql += '\'';
    }
    sql += ')';
    return sql;
}
