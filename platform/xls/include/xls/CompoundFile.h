#pragma once
// A compound file (version 3, 512-byte sectors) holding one stream below the root.
// Enough for an Excel 97-2003 workbook, whose only required stream is "Workbook".
#include <cstdint>
#include <string>
#include <vector>

namespace xls {

// Streams shorter than this would belong in the mini stream; the writer pads the
// stream up to it instead, which every reader accepts.
inline constexpr size_t kMiniStreamCutoff = 4096;

// Builds the bytes of a compound file with a single stream `streamName` (at most
// 31 UTF-16 units). Returns an empty vector when the name or size cannot be stored.
std::vector<uint8_t> BuildCompoundFile(const std::u16string& streamName, std::vector<uint8_t> stream);

}  // namespace xls
