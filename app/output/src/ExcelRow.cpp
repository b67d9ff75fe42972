#include "ExcelRow.h"

#include <charconv>
#include <cstring>

std::string FormatFixed6(double value)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

bool GetExcelRowValues(const _tagBFrame* pFrame, uint64_t llTime, ExcelRowValues& out)
{
    if (!pFrame) return false;
    // Copy the head byte-wise: the frame may sit at any address inside a reader's buffer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pFrame);
    uint16_t wFlags, wLength;
    std::memcpy(&wFlags, bytes, 2);
    std::memcpy(&wLength, bytes + 2, 2);
    if (wLength < 4) return false;

    const int gpsAt = BFrameBlockOffset(wFlags, BFRAME_GPS);
    const int sensorAt = BFrameBlockOffset(wFlags, BFRAME_SENSOR);
    const int ioAt = BFrameBlockOffset(wFlags, BFRAME_IO);
    const auto fits = [wLength](int at, size_t size) { return at < 0 || static_cast<size_t>(at) + size <= wLength; };
    if (!fits(gpsAt, sizeof(_tagGpsInfo)) || !fits(sensorAt, sizeof(_tagSensorInfo)) || !fits(ioAt, sizeof(_tagIOInfo)))
        return false;

    ExcelRowValues v;
    if (gpsAt >= 0) {
        _tagGpsInfo gps;
        std::memcpy(&gps, bytes + gpsAt, sizeof gps);
        v[0] = std::to_string(llTime / 100000u);
        v[1] = std::to_string(gps.bValid);
        v[2] = FormatFixed6(gps.dLongitude);
        v[3] = FormatFixed6(gps.dLatitude);
        v[4] = std::to_string(gps.wDirection);
        v[5] = std::to_string(gps.wSpeed);
        v[6] = std::to_string(gps.nSpeedUnit);
    }
    if (sensorAt >= 0) {
        _tagSensorInfo s;
        std::memcpy(&s, bytes + sensorAt, sizeof s);
        v[7] = std::to_string(s.nX);
        v[8] = std::to_string(s.nY);
        v[9] = std::to_string(s.nZ);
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
