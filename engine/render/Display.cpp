/*
 * Sets up the render target, either a resizable window or an in-memory surface, and keeps three
 * sizes in step: output pixels, window points and canvas units. Both factories build the renderer
 * first, hand it with its target to a new Display, then make the canvas and run UpdateSizes, which
 * needs all of them in place. A frame goes BeginFrame, drawing through the canvas, Present. Input
 * conversion reads the sizes that UpdateSizes last stored, so a resize has to reach it before
 * positions map correctly.
 */
#include "engine/render/Display.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/Log.hpp"
#include "engine/render/Picture.hpp"

namespace engine {

// Fixes one side of the 800 x 480 reference and stretches the other, so the result is at least 800
// x 480. An output of 1920 x 1080 has aspect 1.78, above 1.67, and gives about 853 x 480; 1024 x
// 768 has aspect 1.33 and gives 800 x 600. A size of zero or less falls back to the reference,
// which also avoids dividing by zero.
Vec2 CanvasSizeFor(int pixel_w, int pixel_h) {
  constexpr float kWidth = 800, kHeight = 480;
  if (pixel_w <= 0 || pixel_h <= 0) return {kWidth, kHeight};
  float aspect = static_cast<float>(pixel_w) / static_cast<float>(pixel_h);
  if (aspect > kWidth / kHeight) return {kHeight * aspect, kHeight};
  return {kWidth, kWidth / aspect};
}

std::unique_ptr<Display> Display::CreateWindowed(const std::string& title, int width, int height,
                                                 bool fullscreen, bool vsync) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, std::max(64, width),
                                        std::max(64, height), flags);
  if (!window) {
    log::Error("cannot open a window: ", SDL_GetError());
    return nullptr;
  }
  bool software = false;
  SDL_Renderer* renderer = SDL_CreateRenderer(
      window, -1, SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
  // A missing accelerated driver is not fatal: the software renderer is tried before giving up.
  // Only when both fail is the window destroyed here, since no Display owns it yet.
  if (!renderer) {
    log::Warn("no accelerated renderer (", SDL_GetError(), "); drawing in software");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    software = true;
  }
  if (!renderer) {
    log::Error("cannot make a renderer: ", SDL_GetError());
    SDL_DestroyWindow(window);
    return nullptr;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    // The renderer's own flags count as well, because the first request can be answered by a
    // driver that reports itself as software.
    software = software || (info.flags & SDL_RENDERER_SOFTWARE);
    log::Debug("renderer: ", info.name);
  }
  // The constructor is private, so make_unique cannot reach it. Once the handles are stored below,
  // the destructor releases them.
  std::unique_ptr<Display> d(new Display());
  d->window_ = window;
  d->renderer_ = renderer;
  d->software_ = software;
  d->canvas_ = std::make_unique<SdlCanvas>(renderer);
  d->UpdateSizes();
  return d;
}

std::unique_ptr<Display> Display::CreateOffscreen(int width, int height) {
  width = std::clamp(width, 1, 16384);
  height = std::clamp(height, 1, 16384);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    log::Error("cannot make an offscreen surface: ", SDL_GetError());
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    log::Error("cannot make a software renderer: ", SDL_GetError());
    SDL_FreeSurface(surface);
    return nullptr;
  }
  std::unique_ptr<Display> d(new Display());
  d->surface_ = surface;
  d->renderer_ = renderer;
  d->software_ = true;
  d->canvas_ = std::make_unique<SdlCanvas>(renderer);
  d->UpdateSizes();
  return d;
}

Display::~Display() {
  canvas_.reset();  // its textures go before the renderer
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
}

// Refreshes the cached sizes and passes them to the canvas. Window and output sizes are asked for
// separately because they differ on high-DPI screens; if the output size is unavailable, the
// window size stands in. Offscreen, both are the surface's size.
void Display::UpdateSizes() {
  if (window_) {
    SDL_GetWindowSize(window_, &window_w_, &window_h_);
    if (SDL_GetRendererOutputSize(renderer_, &pixel_w_, &pixel_h_) != 0) {
      pixel_w_ = window_w_;
      pixel_h_ = window_h_;
    }
  } else {
    pixel_w_ = window_w_ = surface_->w;
    pixel_h_ = window_h_ = surface_->h;
  }
  // At least 1 in each direction, since the input conversion divides by the window size and the
  // canvas aspect by the pixel height.
  pixel_w_ = std::max(1, pixel_w_);
  pixel_h_ = std::max(1, pixel_h_);
  window_w_ = std::max(1, window_w_);
  window_h_ = std::max(1, window_h_);
  canvas_->SetSize(CanvasSize(), pixel_w_, pixel_h_);
}

void Display::Resized() { UpdateSizes(); }

// Divides by the window size in points, not by pixels, because mouse positions come in points. In
// a 1600 x 900 window the canvas is about 853 x 480, so x = 800 maps to about 427, the middle.
Vec2 Display::WindowToCanvas(float x, float y) const {
  Vec2 size = CanvasSize();
  return {x * size.x / static_cast<float>(window_w_), y * size.y / static_cast<float>(window_h_)};
}

Vec2 Display::TouchToCanvas(float nx, float ny) const {
  Vec2 size = CanvasSize();
  return {nx * size.x, ny * size.y};
}

void Display::BeginFrame() {
  // A size change that came without an event (a rotated phone) still shows right.
  if (window_) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && (w != pixel_w_ || h != pixel_h_))
      UpdateSizes();
  }
  canvas_->BeginFrame(clear_);
}

void Display::Present() {
  // An offscreen target has nothing to show, but SDL may still hold queued draws; the flush makes
  // them land in the surface.
  if (window_) SDL_RenderPresent(renderer_);
  else SDL_RenderFlush(renderer_);
}

bool Display::SaveScreenshot(const std::string& file) {
  // Queued draws must be carried out first, as the offscreen case below reads the surface directly
  // without going through the renderer.
  SDL_RenderFlush(renderer_);
  SDL_Surface* shot = surface_;
  if (!shot) {
    shot = SDL_CreateRGBSurfaceWithFormat(0, pixel_w_, pixel_h_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot || SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                      shot->pitch) != 0) {
      log::Error("cannot read the frame for ", file, ": ", SDL_GetError());
      if (shot) SDL_FreeSurface(shot);
      return false;
    }
  }
  int result = IMG_SavePNG(shot, file.c_str());
  // Only the temporary copy is freed; surface_ is still the renderer's target and belongs to this
  // Display.
  if (shot != surface_) SDL_FreeSurface(shot);
  if (result != 0) {
    log::Error("cannot write the screenshot ", file, ": ", IMG_GetError());
    return false;
  }
  return true;
}

double Display::RefreshRate() const {
  if (!window_) return 60;
  SDL_DisplayMode mode;
  int index = SDL_GetWindowDisplayIndex(window_);
  // SDL reports a rate of 0 when it does not know it, which would be useless as a frame rate, so
  // that case also falls through to 60.
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

void Display::SetIcon(std::string_view picture_path) {
  if (!window_) return;
  auto picture = LoadPicture(picture_path);
  if (!picture) {
    log::Debug("no window icon at ", picture_path);
    return;
  }
  if (SDL_Surface* icon = picture->Raster(picture->BucketFor(128, 128))) SDL_SetWindowIcon(window_, icon);
}

}  // namespace engine
