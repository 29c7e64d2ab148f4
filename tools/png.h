// PNG files through stb_image_write (Debian's libstb-dev), for the icon and the screenshots.
#pragma once
#include <cstdint>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace png {

// rgba: width * height pixels, top row first, 4 bytes each; empty if it cannot be encoded.
inline std::vector<uint8_t> Encode(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  stbi_write_png_compression_level = 9;
  auto append = [](void* to, void* data, int size) {
    auto& bytes = *static_cast<std::vector<uint8_t>*>(to);
    bytes.insert(bytes.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &out, int(width), int(height), 4, rgba.data(), int(width) * 4)) out.clear();
  return out;
}

}  // namespace png
