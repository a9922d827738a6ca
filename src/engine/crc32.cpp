#include "engine/crc32.h"

namespace kov {

std::uint32_t g_crcTable[256];

namespace {
// Slicing-by-8: seven more tables derived from the standard one let the loop take eight
// bytes a step. The result is the same CRC-32; a run checksums about 2.5 MB, and this keeps
// that far below the time the drive takes to move it.
std::uint32_t g_sliceTables[8][256];
}  // namespace

void BuildCrcTable() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_crcTable[i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        g_sliceTables[0][i] = g_crcTable[i];
        for (int t = 1; t < 8; ++t)
            g_sliceTables[t][i] =
                (g_sliceTables[t - 1][i] >> 8) ^ g_crcTable[g_sliceTables[t - 1][i] & 0xFF];
    }
}

std::uint32_t CalcCrc32(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (; length >= 8; length -= 8, p += 8) {
        const std::uint32_t lo =
            crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        crc = g_sliceTables[7][lo & 0xFF] ^ g_sliceTables[6][(lo >> 8) & 0xFF] ^
              g_sliceTables[5][(lo >> 16) & 0xFF] ^ g_sliceTables[4][lo >> 24] ^
              g_sliceTables[3][p[4]] ^ g_sliceTables[2][p[5]] ^ g_sliceTables[1][p[6]] ^
              g_sliceTables[0][p[7]];
    }
    for (; length > 0; --length, ++p)
        crc = g_crcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace kov
