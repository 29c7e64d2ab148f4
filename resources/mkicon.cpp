// Draws the program icon, a golden key on a blue rounded square, and writes it as an .ico file:
// 16, 32 and 48 pixels with 256-colour palettes, 48 pixels in true colour and 256 pixels as PNG.
// mkicon OUTPUT.ico
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/png.h"

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

constexpr int Samples = 4;  // per pixel and axis, for smooth edges

static void Le16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

static void Le32(Bytes& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

static double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// The artwork in unit coordinates, y downwards: is the point on the tile, and on the key.
static bool OnTile(double x, double y) {
  const double half = 0.47, r = 0.2;
  double dx = std::max(std::fabs(x - 0.5) - (half - r), 0.0);
  double dy = std::max(std::fabs(y - 0.5) - (half - r), 0.0);
  return dx * dx + dy * dy <= r * r;
}

static bool OnKey(double x, double y) {
  double d = std::hypot(x - 0.32, y - 0.5);
  bool bow = d <= 0.19 && d >= 0.08;
  bool shaft = x >= 0.45 && x <= 0.86 && y >= 0.44 && y <= 0.56;
  bool teeth = y >= 0.56 && y <= 0.70 && ((x >= 0.66 && x <= 0.73) || (x >= 0.79 && x <= 0.86));
  return bow || shaft || teeth;
}

// size * size pixels, top row first, RGBA with straight alpha.
static Bytes Draw(int size) {
  Bytes rgba;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          double x = (px + (sx + 0.5) / Samples) / size, y = (py + (sy + 0.5) / Samples) / size;
          if (!OnTile(x, y)) continue;
          a += 1;
          if (OnKey(x, y)) {
            r += Lerp(255, 224, y), g += Lerp(217, 165, y), b += Lerp(102, 38, y);
          } else {
            r += Lerp(58, 30, y), g += Lerp(123, 60, y), b += Lerp(213, 114, y);
          }
        }
      }
      for (double c : {r, g, b}) rgba.push_back(a > 0 ? uint8_t(std::lround(c / a)) : 0);
      rgba.push_back(uint8_t(std::lround(a * 255 / (Samples * Samples))));
    }
  }
  return rgba;
}

static bool Opaque(const Bytes& rgba, size_t pixel) { return rgba[pixel * 4 + 3] >= 128; }

static Rgb Colour(const Bytes& rgba, size_t pixel) {
  return {rgba[pixel * 4], rgba[pixel * 4 + 1], rgba[pixel * 4 + 2]};
}

// Median cut of the opaque pixels into at most 255 colours; entry 0 stays black for the
// transparent pixels, which the AND mask lets through unchanged.
static std::vector<Rgb> Palette(const Bytes& rgba) {
  std::vector<std::vector<Rgb>> boxes(1);
  for (size_t i = 0; i < rgba.size() / 4; ++i)
    if (Opaque(rgba, i)) boxes[0].push_back(Colour(rgba, i));
  while (boxes.size() < 255) {
    size_t widest = 0;
    int channel = 0, range = 0;
    for (size_t k = 0; k < boxes.size(); ++k) {
      for (int c = 0; c < 3; ++c) {
        auto [lo, hi] = std::minmax_element(boxes[k].begin(), boxes[k].end(),
                                            [c](const Rgb& p, const Rgb& q) { return p[c] < q[c]; });
        if (lo != boxes[k].end() && (*hi)[c] - (*lo)[c] > range)
          widest = k, channel = c, range = (*hi)[c] - (*lo)[c];
      }
    }
    if (range == 0) break;
    std::vector<Rgb>& box = boxes[widest];
    std::sort(box.begin(), box.end(), [channel](const Rgb& p, const Rgb& q) { return p[channel] < q[channel]; });
    std::vector<Rgb> upper(box.begin() + box.size() / 2, box.end());
    box.resize(box.size() / 2);
    boxes.push_back(std::move(upper));
  }
  std::vector<Rgb> palette(256, Rgb{0, 0, 0});
  for (size_t k = 0; k < boxes.size() && !boxes[k].empty(); ++k) {
    std::array<double, 3> sum{};
    for (const Rgb& p : boxes[k])
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    for (int c = 0; c < 3; ++c) palette[k + 1][c] = uint8_t(std::lround(sum[c] / boxes[k].size()));
  }
  return palette;
}

static uint8_t Nearest(const std::vector<Rgb>& palette, const Rgb& p) {
  int best = 1, bestDist = 1 << 30;
  for (int i = 1; i < 256; ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += (palette[i][c] - p[c]) * (palette[i][c] - p[c]);
    if (d < bestDist) best = i, bestDist = d;
  }
  return uint8_t(best);
}

// A DIB image as icons store it: header of double height, palette, colour rows, AND mask rows,
// bottom row first, each row padded to 4 bytes.
static Bytes Dib(int size, int bits) {
  Bytes rgba = Draw(size);
  std::vector<Rgb> palette;
  if (bits == 8) palette = Palette(rgba);
  uint32_t xorRow = (size * bits + 31) / 32 * 4, andRow = (size + 31) / 32 * 4;
  Bytes out;
  for (uint32_t v : {40u, uint32_t(size), uint32_t(size) * 2}) Le32(out, v);
  Le16(out, 1);
  Le16(out, bits);
  for (uint32_t v : {0u, (xorRow + andRow) * size, 0u, 0u, 0u, 0u}) Le32(out, v);
  for (const Rgb& p : palette) out.insert(out.end(), {p[2], p[1], p[0], 0});
  for (int y = size - 1; y >= 0; --y) {
    size_t start = out.size();
    for (int x = 0; x < size; ++x) {
      size_t i = size_t(y) * size + x;
      Rgb p = Opaque(rgba, i) ? Colour(rgba, i) : Rgb{0, 0, 0};
      if (bits == 8)
        out.push_back(Opaque(rgba, i) ? Nearest(palette, p) : 0);
      else
        out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.resize(start + xorRow, 0);
  }
  for (int y = size - 1; y >= 0; --y) {
    size_t start = out.size();
    out.resize(start + andRow, 0);
    for (int x = 0; x < size; ++x)
      if (!Opaque(rgba, size_t(y) * size + x)) out[start + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  return out;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkicon OUTPUT.ico\n");
    return 2;
  }
  struct Image {
    int size, bits;
    Bytes data;
  };
  std::vector<Image> images = {{16, 8, Dib(16, 8)}, {32, 8, Dib(32, 8)}, {48, 8, Dib(48, 8)},
                               {48, 24, Dib(48, 24)}, {256, 32, png::Encode(256, 256, Draw(256))}};
  Bytes ico;
  Le16(ico, 0);
  Le16(ico, 1);
  Le16(ico, uint32_t(images.size()));
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  for (const Image& im : images) {
    ico.push_back(uint8_t(im.size));  // 256 is stored as 0
    ico.push_back(uint8_t(im.size));
    ico.push_back(0);  // colour count: 0 for 256 colours and more
    ico.push_back(0);
    Le16(ico, 1);
    Le16(ico, im.bits);
    Le32(ico, uint32_t(im.data.size()));
    Le32(ico, offset);
    offset += uint32_t(im.data.size());
  }
  for (const Image& im : images) ico.insert(ico.end(), im.data.begin(), im.data.end());

  FILE* f = std::fopen(argv[1], "wb");
  bool ok = f && std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "mkicon: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
