// The generated velloran.ico: five images whose directory entries, headers, palettes and masks agree,
// and whose pictures are the drawn ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "tests/support/fnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
  return v;
}

uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

struct Expected {
  uint32_t size, bits;
  uint64_t pixels;  // Fnv1a of Picture(): see PicturesAreTheDrawnKey
};
// The digests are what PicturesAreTheDrawnKey printed for the icon of build/native (./velloran test),
// checked to be the same in build/asan and build/win32, whose icons are the same bytes.
constexpr Expected Images[] = {{16, 8, 0x9e22237a8c3d2a56},
                               {32, 8, 0xebef17156d65553a},
                               {48, 8, 0x37e39b8bfbc56bbc},
                               {48, 24, 0xfeaf231d9a215d90},
                               {256, 32, 0xf3a7520c3c0767de}};

// A bitmap image as icons store it: header, palette, colour rows and AND mask rows, bottom row first.
struct Dib {
  const Bytes& b;
  uint32_t size, bits;

  uint32_t Palette() const { return bits == 8 ? 256 * 4 : 0; }
  uint32_t XorRow() const { return (size * bits + 31) / 32 * 4; }
  uint32_t AndRow() const { return (size + 31) / 32 * 4; }
  uint32_t Colour(uint32_t x, uint32_t y) const {  // 0xRRGGBB, y from the top
    size_t row = 40 + Palette() + size_t(size - 1 - y) * XorRow();
    if (bits == 24) return Le(b, row + 3 * x, 3);
    return Le(b, 40 + 4 * b.at(row + x), 3);
  }
  bool Clear(uint32_t x, uint32_t y) const {  // transparent
    size_t row = 40 + Palette() + size_t(XorRow()) * size + size_t(size - 1 - y) * AndRow();
    return (b.at(row + x / 8) >> (7 - x % 8) & 1) != 0;
  }
};

struct Png {
  int width = 0, height = 0, channels = 0;  // channels as stored; rgba holds four
  Bytes rgba;                               // empty when it does not decode
};

Png DecodePng(const Bytes& b) {
  Png png;
  if (uint8_t* rgba = stbi_load_from_memory(b.data(), int(b.size()), &png.width, &png.height, &png.channels, 4)) {
    png.rgba.assign(rgba, rgba + size_t(png.width) * png.height * 4);
    stbi_image_free(rgba);
  }
  return png;
}

struct Entry {
  uint32_t width, height, colours, reserved, planes, bits, bytes, offset;
};

class IconFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::filesystem::path(u8"" VELLORAN_ICO), std::ios::binary);  // the path in UTF-8
    ASSERT_TRUE(in) << VELLORAN_ICO;
    ico.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GE(ico.size(), 6u + 16 * std::size(Images));
  }

  Entry At(size_t i) const {
    size_t e = 6 + 16 * i;
    return {Le(ico, e, 1),     Le(ico, e + 1, 1), Le(ico, e + 2, 1),  Le(ico, e + 3, 1),
            Le(ico, e + 4, 2), Le(ico, e + 6, 2), Le(ico, e + 8, 4), Le(ico, e + 12, 4)};
  }

  Bytes Image(size_t i) const {  // empty when the entry points outside the file
    Entry e = At(i);
    if (uint64_t(e.offset) + e.bytes > ico.size()) return {};
    return Bytes(ico.begin() + e.offset, ico.begin() + e.offset + e.bytes);
  }

  // Image i as it shows: top row first, RGBA, alpha 0 where the mask lets the background through.
  Bytes Picture(size_t i) const {
    const Bytes b = Image(i);
    if (Images[i].bits == 32) return DecodePng(b).rgba;
    const Dib dib{b, Images[i].size, Images[i].bits};
    Bytes rgba;
    for (uint32_t y = 0; y < dib.size; ++y)
      for (uint32_t x = 0; x < dib.size; ++x) {
        const uint32_t c = dib.Colour(x, y);
        rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(dib.Clear(x, y) ? 0 : 255)});
      }
    return rgba;
  }

  Bytes ico;
};

TEST_F(IconFile, DirectoryListsFiveImagesInsideTheFileWithoutOverlap) {
  EXPECT_EQ(Le(ico, 0, 2), 0u);
  EXPECT_EQ(Le(ico, 2, 2), 1u);  // icon, not cursor
  ASSERT_EQ(Le(ico, 4, 2), std::size(Images));
  std::set<std::pair<uint32_t, uint32_t>> ranges;
  for (size_t i = 0; i < std::size(Images); ++i) {
    SCOPED_TRACE(i);
    Entry e = At(i);
    EXPECT_EQ(e.width, Images[i].size % 256);  // 256 is stored as 0
    EXPECT_EQ(e.height, Images[i].size % 256);
    EXPECT_EQ(e.colours, 0u);
    EXPECT_EQ(e.reserved, 0u);
    EXPECT_EQ(e.planes, 1u);
    EXPECT_EQ(e.bits, Images[i].bits);
    EXPECT_GE(e.offset, 6 + 16 * std::size(Images));
    ASSERT_LE(uint64_t(e.offset) + e.bytes, ico.size());
    ranges.insert({e.offset, e.offset + e.bytes});
  }
  for (auto a = ranges.begin(), b = std::next(a); b != ranges.end(); ++a, ++b) EXPECT_LE(a->second, b->first);
}

TEST_F(IconFile, BitmapImagesHaveFullPalettesAndMasksThatFitThePicture) {
  for (size_t i = 0; i < std::size(Images); ++i) {
    if (Images[i].bits == 32) continue;
    SCOPED_TRACE(i);
    Bytes b = Image(i);
    uint32_t size = Images[i].size, bits = Images[i].bits;
    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(Le(b, 0, 4), 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(Le(b, 4, 4), size);
    EXPECT_EQ(Le(b, 8, 4), 2 * size);  // colour rows and mask rows
    EXPECT_EQ(Le(b, 12, 2), 1u);
    EXPECT_EQ(Le(b, 14, 2), bits);
    EXPECT_EQ(Le(b, 16, 4), 0u);  // BI_RGB
    uint32_t used = Le(b, 32, 4);
    EXPECT_TRUE(used == 0 || (bits == 8 && used == 256)) << used;
    const Dib dib{b, size, bits};
    ASSERT_EQ(b.size(), 40 + dib.Palette() + (dib.XorRow() + dib.AndRow()) * size);

    // Transparent pixels are black, so that drawing through the mask leaves the background as it is;
    // the corners of the rounded tile are transparent, its middle is not.
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x) {
        if (dib.Clear(x, y)) {
          EXPECT_EQ(dib.Colour(x, y), 0u) << x << "," << y;
        }
        colours.insert(dib.Colour(x, y));
      }
    }
    const std::pair<uint32_t, uint32_t> corners[] = {{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}};
    for (auto [x, y] : corners) EXPECT_TRUE(dib.Clear(x, y)) << x << "," << y;
    EXPECT_FALSE(dib.Clear(size / 2, size / 2));
    EXPECT_GT(colours.size(), 16u);  // really more than a 16-colour picture
    for (uint32_t k = 0; k < dib.Palette() / 4; ++k) EXPECT_EQ(b[40 + 4 * k + 3], 0) << "palette entry " << k;
  }
}

TEST_F(IconFile, LargeImageIsCompressedRgbaPngOfThePicture) {
  Bytes b = Image(std::size(Images) - 1);
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(b.size(), 8u + 25);
  ASSERT_EQ(Bytes(b.begin(), b.begin() + 8), signature);
  EXPECT_EQ(Be32(b, 8), 13u);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
  EXPECT_EQ(b[24], 8);  // bits per sample
  EXPECT_EQ(b[25], 6);  // colour type: RGB with alpha
  EXPECT_EQ(b[28], 0);  // not interlaced

  // Every chunk is whole, and IEND closes the image at the end of the directory's byte count.
  std::vector<std::string> types;
  size_t at = 8;
  while (at + 12 <= b.size() && (types.empty() || types.back() != "IEND")) {
    uint32_t n = Be32(b, at);
    ASSERT_LE(at + 12 + n, b.size());
    types.emplace_back(b.begin() + at + 4, b.begin() + at + 8);
    at += 12 + n;
  }
  EXPECT_EQ(at, b.size());
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");

  // It decodes to the rounded tile, and deflate has really compressed it: a flat tile with a key
  // needs a small fraction of its 256 KiB of pixels.
  const Png png = DecodePng(b);
  ASSERT_FALSE(png.rgba.empty()) << stbi_failure_reason();
  ASSERT_EQ(png.width, 256);
  ASSERT_EQ(png.height, 256);
  EXPECT_EQ(png.channels, 4);
  const Bytes& pixels = png.rgba;
  EXPECT_LT(b.size(), pixels.size() / 8);
  auto alpha = [&](int x, int y) { return pixels[(size_t(y) * 256 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(128, 128), 255);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < pixels.size(); i += 4) colours.insert(Le(pixels, i, 3));
  EXPECT_GT(colours.size(), 16u);
}

// Any change to the artwork, a tooth of the key or a shade, changes these digests; a new PNG encoder
// or palette order that shows the same picture does not.
TEST_F(IconFile, PicturesAreTheDrawnKey) {
  for (size_t i = 0; i < std::size(Images); ++i) {
    SCOPED_TRACE(i);
    const Bytes rgba = Picture(i);
    ASSERT_EQ(rgba.size(), size_t(Images[i].size) * Images[i].size * 4);
    EXPECT_EQ(Fnv1a(rgba), Images[i].pixels) << std::hex << std::showbase << Fnv1a(rgba);
  }
}

}  // namespace
