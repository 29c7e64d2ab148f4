// An icon's pixels as a record of fixed size, so that the program's own process can read its icons
// for the driver (icon_probe.cpp) and hand them over as they are.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace e2e {

constexpr LONG IconPixels = 48;  // the largest icon a record holds the pixels of

struct IconImage {
  LONG width = 0, height = 0;  // 0 when there is no icon
  // 32-bit BGRX pixels, top row first, each row width long; nothing beyond IconPixels.
  uint32_t colour[IconPixels * IconPixels] = {}, mask[IconPixels * IconPixels] = {};
  bool operator==(const IconImage&) const = default;
};

// What the program's thread leaves for the driver: the class icons of the window that took the
// request, in a shared record named after the program's process.
struct ClassIcons {
  LONG read = 0;  // 1 once the icons are in
  IconImage big, small;
};
constexpr wchar_t IconRequest[] = L"VelloranClassIconsRequest";  // a registered window message
inline std::wstring IconRecord(DWORD process) { return L"VelloranClassIcons." + std::to_wstring(process); }

inline void Rows(HBITMAP bitmap, const IconImage& image, uint32_t* to) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), image.width, -image.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, UINT(image.height), to, &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
}

// Works only in the process that loaded the icon: Wine shows no other process an icon's bitmaps.
inline IconImage ReadIcon(HICON icon) {
  IconImage image;
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return image;
  BITMAP colour{};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof colour, &colour)) {
    image.width = colour.bmWidth;
    image.height = colour.bmHeight;
    if (image.width <= IconPixels && image.height <= IconPixels) {
      Rows(info.hbmColor, image, image.colour);
      Rows(info.hbmMask, image, image.mask);
    }
  }
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return image;
}

}  // namespace e2e
