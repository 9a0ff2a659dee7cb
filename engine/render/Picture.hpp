#pragma once
// Pictures: PNG bitmaps and SVG drawings found by resource path ("Pictures/Icons/Play"), shared
// and cached by path. A vector picture is rasterised at the size it is drawn at, in size steps,
// so it stays sharp at any scale. The canvas turns pictures into textures; a picture itself
// holds only pixels in memory, so it may outlive any renderer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Canvas.hpp"

struct SDL_Surface;

namespace engine {

class Picture : public std::enable_shared_from_this<Picture> {
 public:
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // A bitmap picture from 32-bit RGBA pixels (row after row, width × height of them, each
  // 0xRRGGBBAA). Nullptr when the size is not positive or there are too few pixels.
  static std::shared_ptr<Picture> FromPixels(int width, int height,
                                             const std::vector<std::uint32_t>& rgba,
                                             std::string name = "");

  const std::string& path() const { return path_; }
  std::uint64_t id() const { return id_; }  // unique for the run, never reused
  // The natural size in pixels (an SVG drawing's own size).
  int width() const { return width_; }
  int height() const { return height_; }
  bool IsVector() const { return !svg_.empty(); }

  // The default 9-slice border of the picture, used by images that set none of their own.
  PictureBorder border;

  // Which raster step serves drawing at this many output pixels: 0 for a bitmap; for a
  // drawing, steps of about 19 % in the longer side.
  int BucketFor(float pixel_width, float pixel_height) const;
  // The raster of a step (the bitmap itself for a bitmap). Owned by the picture; nullptr when
  // rasterising failed.
  SDL_Surface* Raster(int bucket) const;

 private:
  Picture();
  friend std::shared_ptr<const Picture> LoadPicture(std::string_view path);
  static std::shared_ptr<Picture> FromFile(const std::string& path);

  std::string path_;
  std::uint64_t id_;
  int width_ = 0, height_ = 0;
  SDL_Surface* bitmap_ = nullptr;
  std::vector<std::uint8_t> svg_;
  struct RasterEntry {
    SDL_Surface* surface = nullptr;
    std::uint64_t last_use = 0;
  };
  mutable std::map<int, RasterEntry> rasters_;
  mutable std::uint64_t uses_ = 0;
};

// The picture at a resource path (without extension: .png, then .svg), loaded once and kept;
// nullptr when there is none or it cannot be read (logged at debug level: a missing picture
// simply shows nothing).
std::shared_ptr<const Picture> LoadPicture(std::string_view path);
// Forgets every cached picture (pictures in use stay alive with their users).
void ClearPictureCache();

}  // namespace engine
