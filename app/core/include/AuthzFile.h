// The remembered-password file (authz.dat): 16-byte header (magic 0x99776655, 0, length, 0), then,
// when a password is remembered, the 40-byte entry whose first `length` bytes are scrambled with a
// fixed digit table. Little-endian. Qt-free so that it can be checked under AddressSanitizer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace authz {

constexpr uint32_t kMagic = 0x99776655u;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 40;
constexpr size_t kFileSize = kHeaderSize + kEntrySize;
// Passwords are at most 36 bytes so that an entry always ends in NUL bytes.
constexpr size_t kMaxLength = 36;

using Entry = std::array<char, kEntrySize>;

// The file's bytes: header only when remembered is false, else header and scrambled entry.
// The length written is the entry's length up to its first NUL, at most kMaxLength; bytes after it
// are written as zero.
std::vector<unsigned char> Serialize(bool remembered, const Entry& entry);

// Parses a file's bytes. True (entry filled, NUL-terminated, zero after the length) only for a
// known magic, a whole entry and a length of at most kMaxLength; anything else remembers nothing.
bool Parse(const unsigned char* data, size_t size, Entry* entry);

// Writes the bytes atomically (temporary file in the same folder, mode 0600, then rename).
// False when the file could not be written; the old file is then left as it was.
bool WriteFileAtomic(const std::string& path, const std::vector<unsigned char>& bytes);
// Reads at most maxBytes of the file; false when it cannot be opened.
bool ReadFileBytes(const std::string& path, size_t maxBytes, std::vector<unsigned char>* out);

}  // namespace authz
