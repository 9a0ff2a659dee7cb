#pragma once
// Where frames go: a window with its renderer, or an offscreen surface with the software
// renderer (headless runs and screenshots). Owns the canvas and maps input coordinates to it.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.hpp"
#include "engine/render/SdlCanvas.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

// The reference canvas for an output of this many pixels: 480 units high and wider than 800
// when the output is wider than 5:3, else 800 units wide and taller than 480.
Vec2 CanvasSizeFor(int pixel_w, int pixel_h);

class Display {
 public:
  // A resizable, high-DPI window with an accelerated renderer (software, with a warning, when
  // there is none). Nullptr when no window can be opened (SDL_GetError says why).
  static std::unique_ptr<Display> CreateWindowed(const std::string& title, int width, int height,
                                                 bool fullscreen, bool vsync);
  // An offscreen surface of this many pixels with the software renderer.
  static std::unique_ptr<Display> CreateOffscreen(int width, int height);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Canvas& canvas() { return *canvas_; }
  SdlCanvas& sdl_canvas() { return *canvas_; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  bool IsOffscreen() const { return window_ == nullptr; }
  bool IsSoftware() const { return software_; }

  // Output size in pixels (high-DPI: more than the window's size in points).
  int PixelWidth() const { return pixel_w_; }
  int PixelHeight() const { return pixel_h_; }
  Vec2 CanvasSize() const { return CanvasSizeFor(pixel_w_, pixel_h_); }
  // Call when the window's size changed.
  void Resized();

  // Input positions to canvas units: mouse positions are in window coordinates, touches in
  // 0..1 of the window.
  Vec2 WindowToCanvas(float x, float y) const;
  Vec2 WindowToCanvas(int x, int y) const { return WindowToCanvas(static_cast<float>(x), static_cast<float>(y)); }
  Vec2 TouchToCanvas(float nx, float ny) const;

  void SetClearColor(Color color) { clear_ = color; }
  void BeginFrame();
  void Present();
  // Writes the frame drawn so far as a PNG; false (logged) when it cannot.
  bool SaveScreenshot(const std::string& file);

  // The display's refresh rate in Hz (60 when unknown or offscreen).
  double RefreshRate() const;
  // The window's icon from a picture resource; nothing offscreen or when there is no picture.
  void SetIcon(std::string_view picture_path);

 private:
  Display() = default;
  void UpdateSizes();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // offscreen target
  bool software_ = false;
  int pixel_w_ = 800, pixel_h_ = 480;
  int window_w_ = 800, window_h_ = 480;
  Color clear_ = Color::Rgb(0x10141c);
  std::unique_ptr<SdlCanvas> canvas_;
};

}  // namespace engine
