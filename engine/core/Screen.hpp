#pragma once
// The size of the program's screen in pixels: the window's drawable size, or the offscreen
// canvas of a headless run. The program keeps it current; tests may set it.
namespace engine {

class Screen {
 public:
  static int Width() { return width_; }
  static int Height() { return height_; }
  static void SetSize(int width, int height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
  }

 private:
  static inline int width_ = 800;
  static inline int height_ = 480;
};

}  // namespace engine
