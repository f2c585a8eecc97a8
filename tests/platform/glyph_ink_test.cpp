// Ink placed into a row of a 1-bit glyph cell a byte at a time, against the pixel-by-pixel
// rule: every ink pixel and its smear cleared where it falls inside the row, nothing else
// touched, bits past the ink's width never read.
#include "platform/glyph_ink.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint8_t> PixelByPixel(std::vector<uint8_t> row, int32_t width, const std::vector<uint8_t>& ink,
                                  int32_t inkWidth, int32_t left, int32_t smear)
{
    for (int32_t col = 0; col < inkWidth; ++col) {
        if (!(ink[static_cast<size_t>(col / 8)] & (0x80 >> (col % 8)))) continue;
        for (int32_t e = 0; e <= smear; ++e) {
            const int32_t x = left + col + e;
            if (x >= 0 && x < width) row[static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    }
    return row;
}

TEST(GlyphInk, RowsPlacedAnywhereWithAnySmearMatchThePixelRule)
{
    std::mt19937 rng(3);
    int cases = 0;
    for (int32_t width : {1, 7, 8, 9, 64, 100, 1088})
        for (int32_t inkWidth : {1, 5, 8, 13, 64, 230})
            for (int32_t smear : {0, 1, 2, 16})
                for (int trial = 0; trial < 12; ++trial) {
                    const int32_t left = static_cast<int32_t>(rng() % static_cast<uint32_t>(width + inkWidth + 40)) -
                                         inkWidth - 20;
                    // Dense, sparse or solid ink; the bits past inkWidth set, as they may be.
                    std::vector<uint8_t> ink(static_cast<size_t>(inkWidth + 7) / 8);
                    const uint32_t kind = rng() % 3;
                    for (uint8_t& b : ink)
                        b = kind == 0 ? 0xFF : kind == 1 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(rng() & rng() & rng());
                    std::vector<uint8_t> row(static_cast<size_t>(width + 7) / 8 + 2);
                    for (uint8_t& b : row) b = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : 0xFF;
                    const std::vector<uint8_t> want = PixelByPixel(row, width, ink, inkWidth, left, smear);
                    Plat_InkRow(row.data(), width, ink.data(), inkWidth, left, smear);
                    ASSERT_EQ(row, want) << "width " << width << " ink " << inkWidth << " left " << left << " smear "
                                         << smear;
                    ++cases;
                }
    EXPECT_GT(cases, 1000);
}

} // namespace
