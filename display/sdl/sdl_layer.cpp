// SDL2: the layer over the video. On the window's own surface its images are blended
// in after the picture of each present (on black outside the picture), and the parts
// they covered at the last present that the picture does not cover are made black
// again when they change; with a renderer they are textures drawn after the picture.
// The copies are made anew only when the layer's revision changes.
#include <new>

#include "display/sdl/sdl_backend.h"

namespace zarn::sdl {

namespace {

constexpr std::uint32_t kMostImages = 4;

struct LayerCopies {
  std::uint32_t revision = 0;
  std::uint32_t count = 0;
  bool valid = false;
  SDL_Surface* surfaces[kMostImages] = {};  // over the caller's pixels, not copied
  SDL_Texture* textures[kMostImages] = {};
  int textureWidth[kMostImages] = {}, textureHeight[kMostImages] = {};
  SDL_Rect places[kMostImages] = {};
  // What the last present drew on the window's surface.
  SDL_Rect drawn[kMostImages] = {};
  std::uint32_t drawnCount = 0;
  std::uint8_t opacity = 255;
  bool shown = false;
};

LayerCopies copies;

void DropSurfaces() {
  for (SDL_Surface*& s : copies.surfaces) {
    if (s != nullptr) SDL_FreeSurface(s);
    s = nullptr;
  }
}

void DropTextures() {
  for (std::uint32_t i = 0; i < kMostImages; ++i) {
    if (copies.textures[i] != nullptr) SDL_DestroyTexture(copies.textures[i]);
    copies.textures[i] = nullptr;
    copies.textureWidth[i] = copies.textureHeight[i] = 0;
  }
}

// Takes the layer's images as they are now, when its revision is new.
void TakeLayer(const DisplayLayer& layer, SDL_Renderer* renderer) {
  if (copies.valid && copies.revision == layer.revision) return;
  DropSurfaces();
  copies.count = layer.count < kMostImages ? layer.count : kMostImages;
  for (std::uint32_t i = 0; i < copies.count; ++i) {
    const LayerImage& image = layer.images[i];
    copies.places[i] = {image.x, image.y, image.width, image.height};
    if (image.width <= 0 || image.height <= 0 || image.pixels == nullptr) {
      copies.places[i].w = copies.places[i].h = 0;
      continue;
    }
    if (renderer == nullptr) {
      copies.surfaces[i] = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels), image.width,
                                                              image.height, 32, image.pitch * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
      if (copies.surfaces[i] != nullptr) SDL_SetSurfaceBlendMode(copies.surfaces[i], SDL_BLENDMODE_BLEND);
      continue;
    }
    if (copies.textures[i] == nullptr || copies.textureWidth[i] != image.width ||
        copies.textureHeight[i] != image.height) {
      if (copies.textures[i] != nullptr) SDL_DestroyTexture(copies.textures[i]);
      copies.textures[i] = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.width,
                                             image.height);
      copies.textureWidth[i] = image.width;
      copies.textureHeight[i] = image.height;
      if (copies.textures[i] != nullptr) SDL_SetTextureBlendMode(copies.textures[i], SDL_BLENDMODE_BLEND);
    }
    if (copies.textures[i] != nullptr) SDL_UpdateTexture(copies.textures[i], nullptr, image.pixels, image.pitch * 4);
  }
  copies.revision = layer.revision;
  copies.valid = true;
}

// Fills what of rect lies outside picture with black.
void BlackAround(SDL_Surface* surface, const SDL_Rect& rect, const SDL_Rect& picture) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  SDL_Rect inside;
  if (!SDL_IntersectRect(&rect, &picture, &inside)) {
    SDL_Rect all = rect;
    SDL_FillRect(surface, &all, black);
    return;
  }
  SDL_Rect parts[4] = {
      {rect.x, rect.y, rect.w, inside.y - rect.y},                                      // above
      {rect.x, inside.y + inside.h, rect.w, rect.y + rect.h - inside.y - inside.h},    // below
      {rect.x, inside.y, inside.x - rect.x, inside.h},                                  // left
      {inside.x + inside.w, inside.y, rect.x + rect.w - inside.x - inside.w, inside.h}  // right
  };
  for (SDL_Rect& part : parts) {
    if (part.w > 0 && part.h > 0) SDL_FillRect(surface, &part, black);
  }
}

}  // namespace

void DrawLayer(DisplayWindow window, const DisplayLayer* layer, const DeviceRect& pictureRect) {
  State& state = TheState();
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  const SDL_Rect picture{pictureRect.left, pictureRect.top, pictureRect.right - pictureRect.left,
                         pictureRect.bottom - pictureRect.top};
  const bool show = layer != nullptr && layer->count > 0 && layer->opacity > 0;
  if (state.renderer != nullptr) {
    // Drawn by EndPresent, after the picture.
    if (show) TakeLayer(*layer, state.renderer);
    copies.shown = show;
    copies.opacity = show ? layer->opacity : 0;
    state.rendererPending = true;
    return;
  }
  SDL_Surface* surface = WindowSurface(sdlWindow);
  if (surface == nullptr) return;
  const SDL_Rect all{0, 0, surface->w, surface->h};
  // Where the last layer lay outside the picture, nothing else draws: black again.
  for (std::uint32_t i = 0; i < copies.drawnCount; ++i) {
    BlackAround(surface, copies.drawn[i], picture);
    AddSurfaceRect(copies.drawn[i]);
  }
  copies.drawnCount = 0;
  copies.shown = show;
  if (!show) return;
  TakeLayer(*layer, nullptr);
  for (std::uint32_t i = 0; i < copies.count; ++i) {
    SDL_Rect place = copies.places[i];
    SDL_Rect shown;
    if (copies.surfaces[i] == nullptr || !SDL_IntersectRect(&place, &all, &shown)) continue;
    BlackAround(surface, shown, picture);
    SDL_SetSurfaceAlphaMod(copies.surfaces[i], layer->opacity);
    SDL_BlitSurface(copies.surfaces[i], nullptr, surface, &place);
    AddSurfaceRect(shown);
    copies.drawn[copies.drawnCount++] = shown;
  }
}

void RenderLayer(SDL_Renderer* renderer) {
  if (!copies.shown || renderer == nullptr) return;
  for (std::uint32_t i = 0; i < copies.count; ++i) {
    if (copies.textures[i] == nullptr || copies.places[i].w <= 0) continue;
    SDL_SetTextureAlphaMod(copies.textures[i], copies.opacity);
    SDL_RenderCopy(renderer, copies.textures[i], nullptr, &copies.places[i]);
  }
}

void ForgetLayer() {
  DropSurfaces();
  DropTextures();
  copies = LayerCopies{};
}

}  // namespace zarn::sdl
