#pragma once
// UTF-8 to UTF-16 for the workbook's string records.
#include <string>
#include <string_view>

namespace xls {

// Converts UTF-8 to UTF-16 code units. Malformed sequences become U+FFFD, so text
// taken from a recording can never break the record layout.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace xls
