#include "sim/common/FlashIdentity.h"

#include <bit>

namespace {

// Macronix MX29LV400C (PM1155), Tables 18-1 and 18-2: offsets 10h to 26h.
constexpr std::uint8_t kIdentification[] = {
    0x51, 0x52, 0x59,       // 10h "QRY"
    0x02, 0x00,             // 13h primary command set: AMD/Spansion
    0x40, 0x00,             // 15h primary extended table at 40h
    0x00, 0x00, 0x00, 0x00, // 17h no alternate set
    0x27, 0x36, 0x00, 0x00, // 1Bh Vcc 2.7 to 3.6 V, no Vpp
    0x04, 0x00, 0x0A, 0x00, // 1Fh typical: program 16 us, no buffer, block erase 1 s, no chip
    0x05, 0x00, 0x04, 0x00, // 23h maxima: program x32, block erase x16
};
// The primary extended table at 40h as the AMD-style parts lay it out (Numonyx M29FxxxF,
// Table 35, for 40h to 46h): "PRI" 1.0, address-sensitive unlock, erase suspend read and
// write, one sector per protection group, temporary unprotect, protection scheme 4, no
// simultaneous operation, no burst or page mode, no ACC pin, bottom boot.
constexpr std::uint8_t kPrimaryExtended[] = {0x50, 0x52, 0x49, 0x31, 0x30, 0x00, 0x02, 0x01,
                                             0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
constexpr std::size_t kIdentificationAt = 0x10, kGeometryAt = 0x27, kPrimaryAt = 0x40;

void Put16(std::vector<std::uint8_t>& table, std::size_t at, std::uint32_t value) {
    table[at] = static_cast<std::uint8_t>(value);
    table[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Device size 2^N, the x8 interface, no multi-byte program, then each run of equal sectors
// as (count - 1, size / 256).
void PutGeometry(std::vector<std::uint8_t>& table, const FlashGeometry& geometry) {
    std::uint32_t size = geometry.Size();
    table[kGeometryAt] = static_cast<std::uint8_t>(std::bit_width(size) - 1);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> regions; // count, sector size
    for (std::uint32_t sector : geometry.sectorSizes) {
        if (!regions.empty() && regions.back().second == sector)
            ++regions.back().first;
        else
            regions.emplace_back(1, sector);
    }
    table[0x2C] = static_cast<std::uint8_t>(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        Put16(table, 0x2D + 4 * i, regions[i].first - 1);
        Put16(table, 0x2F + 4 * i, regions[i].second / 256);
    }
}

} // namespace

FlashIdentity X8ChipIdentity(const FlashGeometry& chipGeometry) {
    FlashIdentity identity;
    identity.manufacturer = 0xC2; // Macronix
    identity.device = 0xBA;       // MX29LV400CB, byte mode
    identity.cfi.assign(kPrimaryAt + sizeof kPrimaryExtended, 0);
    std::copy(std::begin(kIdentification), std::end(kIdentification),
              identity.cfi.begin() + kIdentificationAt);
    PutGeometry(identity.cfi, chipGeometry);
    std::copy(std::begin(kPrimaryExtended), std::end(kPrimaryExtended),
              identity.cfi.begin() + kPrimaryAt);
    return identity;
}
