/*
 * Lays out the file as a 512-byte header followed by numbered sectors in a fixed order: the
 * stream's data, one directory sector, the FAT sectors, then any DIFAT sectors. The FAT and DIFAT
 * sector counts are settled first, because those sectors must themselves appear in the FAT. The
 * header, directory entries, FAT chain and DIFAT chain are then written into one zero-filled
 * buffer. Sector n starts at byte 512 * (1 + n), since the header takes the first 512 bytes.
 */
#include "xls/CompoundFile.h"

#include <cstring>

namespace xls {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kEntriesPerFat = kSectorSize / 4;       // 128
constexpr uint32_t kHeaderDifat = 109;                     // FAT sector numbers in the header
constexpr uint32_t kEntriesPerDifat = kEntriesPerFat - 1;  // last word chains to the next

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void WriteDirEntry(uint8_t* e, const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    std::memset(e, 0, 128);
    for (size_t i = 0; i < name.size(); ++i)
        Put16(e + 2 * i, static_cast<uint16_t>(name[i]));
    // Name length in bytes, counting the terminating zero unit that the memset left in place; for
    // example "Workbook" gives (8 + 1) * 2 = 18.
    Put16(e + 64, static_cast<uint16_t>((name.size() + 1) * 2));
    e[66] = type;
    e[67] = 1;  // black: a tree of one node is trivially balanced
    Put32(e + 68, kNoStream);
    Put32(e + 72, kNoStream);
    Put32(e + 76, child);
    Put32(e + 116, start);
    Put32(e + 120, size);
}

uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

}  // namespace

std::vector<uint8_t> BuildCompoundFile(const std::u16string& streamName, std::vector<uint8_t> stream)
{
    // 31 UTF-16 units plus the terminator fill the 64-byte name field of a directory entry.
    if (streamName.empty() || streamName.size() > 31) return {};
    if (stream.size() < kMiniStreamCutoff) stream.resize(kMiniStreamCutoff, 0);
    // Version 3 keeps the stream size in 32 bits and limits it to 2 GB in practice.
    if (stream.size() > 0x7FFFFFFFull - 0x100000) return {};

    const uint32_t streamSectors = CeilDiv(stream.size(), kSectorSize);
    const uint32_t dirSectors = 1;  // root + one stream + two empty entries
    uint32_t fatSectors = 0;
    uint32_t difatSectors = 0;
    // Repeats until the counts stop changing, since adding FAT or DIFAT sectors can raise the
    // number of sectors the FAT must cover. For a 4096-byte stream: 8 + 1 + 0 = 9 sectors needs 1
    // FAT sector; then 10 sectors still need 1, so the loop stops with one FAT sector and no
    // DIFAT.
    for (;;) {
        const uint32_t total = streamSectors + dirSectors + fatSectors + difatSectors;
        const uint32_t needFat = CeilDiv(total, kEntriesPerFat);
        // The header lists the first 109 FAT sectors, and each DIFAT sector lists 127 more.
        const uint32_t needDifat = needFat > kHeaderDifat ? CeilDiv(needFat - kHeaderDifat, kEntriesPerDifat) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const uint32_t dirStart = streamSectors;
    const uint32_t fatStart = dirStart + dirSectors;
    const uint32_t difatStart = fatStart + fatSectors;
    const uint32_t totalSectors = difatStart + difatSectors;

    // The extra sector is the header.
    std::vector<uint8_t> out(static_cast<size_t>(kSectorSize) * (1 + totalSectors), 0);
    uint8_t* h = out.data();
    static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);  // minor version
    Put16(h + 26, 0x0003);  // major version 3
    Put16(h + 28, 0xFFFE);  // little-endian
    Put16(h + 30, 9);       // 512-byte sectors
    Put16(h + 32, 6);       // 64-byte mini sectors
    Put32(h + 44, fatSectors);
    Put32(h + 48, dirStart);
    Put32(h + 56, static_cast<uint32_t>(kMiniStreamCutoff));
    Put32(h + 60, kEndOfChain);  // no mini FAT
    Put32(h + 64, 0);
    Put32(h + 68, difatSectors ? difatStart : kEndOfChain);
    Put32(h + 72, difatSectors);
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(h + 76 + 4 * i, i < fatSectors ? fatStart + i : kFreeSect);

    auto sector = [&](uint32_t n) { return out.data() + static_cast<size_t>(kSectorSize) * (1 + n); };

    std::memcpy(sector(0), stream.data(), stream.size());

    uint8_t* dir = sector(dirStart);
    // The root points at entry 1 as its only child; its start and size describe an empty mini
    // stream.
    WriteDirEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    WriteDirEntry(dir + 128, streamName, 2, kNoStream, 0, static_cast<uint32_t>(stream.size()));
    // A directory sector holds four 128-byte entries, so the two unused entries are filled with
    // empty names and no links.
    for (int i = 2; i < 4; ++i) {
        uint8_t* e = dir + 128 * i;
        std::memset(e, 0, 128);
        Put32(e + 68, kNoStream);
        Put32(e + 72, kNoStream);
        Put32(e + 76, kNoStream);
    }

    std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * kEntriesPerFat, kFreeSect);
    // The stream sectors are contiguous, so each one points to the next and the last ends the
    // chain.
    for (uint32_t i = 0; i < streamSectors; ++i)
        fat[i] = (i + 1 < streamSectors) ? i + 1 : kEndOfChain;
    fat[dirStart] = kEndOfChain;
    for (uint32_t i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (uint32_t i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;
    // The FAT sectors are contiguous, so the whole table is written as one run starting at the
    // first of them.
    for (size_t i = 0; i < fat.size(); ++i)
        Put32(sector(fatStart) + 4 * i, fat[i]);

    // DIFAT sector d lists FAT sectors 109 + 127 * d onward, and its last word links to the next
    // DIFAT sector or ends the chain.
    for (uint32_t d = 0; d < difatSectors; ++d) {
        uint8_t* s = sector(difatStart + d);
        for (uint32_t k = 0; k < kEntriesPerDifat; ++k) {
            const uint32_t fatIndex = kHeaderDifat + d * kEntriesPerDifat + k;
            Put32(s + 4 * k, fatIndex < fatSectors ? fatStart + fatIndex : kFreeSect);
        }
        Put32(s + 4 * kEntriesPerDifat, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    return out;
}

}  // namespace xls
