// CRC-32 (ISO-HDLC: the one of Ethernet and zlib) that fingerprints a scrambled block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov {

extern std::uint32_t g_crcTable[256];

// Fills g_crcTable. Rebuilt before every run, only read afterwards.
void BuildCrcTable();
std::uint32_t CalcCrc32(const void* data, std::size_t length);

}  // namespace kov
