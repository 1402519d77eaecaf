// GDI: the layer over the video. Each image is kept as a premultiplied 32-bit DIB
// section (made anew only when the layer's revision changes) and blended onto the
// window after the picture of each present, on black where it lies outside the
// picture; where the last present's images lay outside the picture and this one's do
// not, the window is made black again. While an overlay shows, the window under the
// picture holds only the overlay's key colour: the layer then lies on black there too.
#include <cstring>

#include "display/win32/win32_backend.h"

namespace zarn::win32 {

namespace {

constexpr std::uint32_t kMostImages = 4;

struct LayerDib {
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint32_t* bits = nullptr;
  std::int32_t width = 0, height = 0;
};

struct LayerCopies {
  bool valid = false;
  std::uint32_t revision = 0;
  std::uint32_t count = 0;
  LayerDib dibs[kMostImages];
  RECT places[kMostImages] = {};
  RECT drawn[kMostImages] = {};  // what the last present blended, clipped to the client area
  std::uint32_t drawnCount = 0;
};

LayerCopies copies;

void DropDib(LayerDib& dib) {
  if (dib.memory != nullptr) {
    SelectObject(dib.memory, dib.previous);
    DeleteDC(dib.memory);
  }
  if (dib.bitmap != nullptr) DeleteObject(dib.bitmap);
  dib = LayerDib{};
}

// A DIB of at least that size (kept while it is large enough).
bool Room(LayerDib& dib, HDC windowDc, std::int32_t width, std::int32_t height) {
  if (dib.bits != nullptr && dib.width >= width && dib.height >= height) return true;
  DropDib(dib);
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dib.memory = CreateCompatibleDC(windowDc);
  dib.bitmap = dib.memory != nullptr ? CreateDIBSection(dib.memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (dib.bitmap == nullptr || bits == nullptr) {
    DropDib(dib);
    return false;
  }
  dib.previous = SelectObject(dib.memory, dib.bitmap);
  dib.bits = static_cast<std::uint32_t*>(bits);
  dib.width = width;
  dib.height = height;
  return true;
}

// Takes the layer's images as they are now, when its revision is new: 0xAARRGGBB
// becomes the premultiplied blue, green, red, alpha bytes GDI blends.
void TakeLayer(const DisplayLayer& layer, HDC windowDc) {
  if (copies.valid && copies.revision == layer.revision) return;
  copies.count = layer.count < kMostImages ? layer.count : kMostImages;
  for (std::uint32_t i = 0; i < copies.count; ++i) {
    const LayerImage& image = layer.images[i];
    copies.places[i] = RECT{image.x, image.y, image.x, image.y};
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr ||
        !Room(copies.dibs[i], windowDc, image.width, image.height)) {
      continue;
    }
    GdiFlush();  // GDI may still be reading the DIB from the last present
    LayerDib& dib = copies.dibs[i];
    for (std::int32_t y = 0; y < image.height; ++y) {
      const std::uint32_t* from = image.pixels + static_cast<std::ptrdiff_t>(y) * image.pitch;
      std::uint32_t* to = dib.bits + static_cast<std::ptrdiff_t>(y) * dib.width;
      for (std::int32_t x = 0; x < image.width; ++x) {
        const std::uint32_t p = from[x], a = p >> 24;
        const std::uint32_t r = (p >> 16 & 0xFF) * a / 255, g = (p >> 8 & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        to[x] = a << 24 | r << 16 | g << 8 | b;
      }
    }
    copies.places[i].right = image.x + image.width;
    copies.places[i].bottom = image.y + image.height;
  }
  copies.revision = layer.revision;
  copies.valid = true;
}

// Fills what of rect lies outside picture with black.
void BlackAround(HDC dc, const RECT& rect, const RECT& picture) {
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT inside;
  if (!IntersectRect(&inside, &rect, &picture)) {
    FillRect(dc, &rect, black);
    return;
  }
  const RECT parts[4] = {
      {rect.left, rect.top, rect.right, inside.top},         // above
      {rect.left, inside.bottom, rect.right, rect.bottom},   // below
      {rect.left, inside.top, inside.left, inside.bottom},   // left
      {inside.right, inside.top, rect.right, inside.bottom}  // right
  };
  for (const RECT& part : parts) {
    if (part.right > part.left && part.bottom > part.top) FillRect(dc, &part, black);
  }
}

}  // namespace

void DrawLayer(DisplayWindow window, const DisplayLayer* layer, const DeviceRect& pictureRect) {
  HWND hwnd = static_cast<HWND>(window);
  const bool show = layer != nullptr && layer->count > 0 && layer->opacity > 0;
  if (!show && copies.drawnCount == 0) return;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  const RECT picture = OverlayShowing() ? RECT{0, 0, 0, 0}
                                        : RECT{pictureRect.left, pictureRect.top, pictureRect.right, pictureRect.bottom};
  for (std::uint32_t i = 0; i < copies.drawnCount; ++i) BlackAround(dc, copies.drawn[i], picture);
  copies.drawnCount = 0;
  if (show) {
    TakeLayer(*layer, dc);
    RECT client{};
    GetClientRect(hwnd, &client);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, layer->opacity, AC_SRC_ALPHA};
    for (std::uint32_t i = 0; i < copies.count; ++i) {
      const RECT& place = copies.places[i];
      RECT shown;
      if (place.right <= place.left || !IntersectRect(&shown, &place, &client)) continue;
      BlackAround(dc, shown, picture);
      const std::int32_t width = place.right - place.left, height = place.bottom - place.top;
      GdiAlphaBlend(dc, place.left, place.top, width, height, copies.dibs[i].memory, 0, 0, width, height, blend);
      copies.drawn[copies.drawnCount++] = shown;
    }
  }
  ReleaseDC(hwnd, dc);
}

void ForgetLayer() {
  for (LayerDib& dib : copies.dibs) DropDib(dib);
  copies = LayerCopies{};
}

}  // namespace zarn::win32
