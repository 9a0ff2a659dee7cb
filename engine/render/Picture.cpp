/*
 * Loads bitmaps and SVG drawings, keeps them by path and supplies ARGB8888 surfaces for drawing.
 * LoadPicture is the cached way in and calls FromFile on the first request; FromPixels builds a
 * picture that is not cached. A bitmap is decoded once, while a drawing keeps its SVG bytes and is
 * rasterised on demand. For that, BucketFor turns a drawn size into a step number and Raster turns
 * the step back into a surface, keeping a few recent ones.
 */
#include "engine/render/Picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/Log.hpp"
#include "engine/Resources.hpp"

namespace engine {

namespace {

std::uint64_t g_next_id = 1;
// Paths that were looked up; a missing path is remembered as nullptr, so a scene that asks for
// it every frame does not search the disk every frame.
std::unordered_map<std::string, std::shared_ptr<const Picture>>& Cache() {
  static std::unordered_map<std::string, std::shared_ptr<const Picture>> cache;
  return cache;
}

constexpr int kMinRaster = 16;
constexpr int kMaxRaster = 4096;
constexpr size_t kMaxRastersPerPicture = 4;

// Takes ownership of s: it is either returned or freed, even when the conversion fails. Null
// passes through, so a load call can be wrapped directly.
SDL_Surface* ToArgb(SDL_Surface* s) {
  if (!s) return nullptr;
  if (s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return converted;
}

}  // namespace

Picture::Picture() : id_(g_next_id++) {}

Picture::~Picture() {
  if (bitmap_) SDL_FreeSurface(bitmap_);
  for (auto& [bucket, raster] : rasters_) SDL_FreeSurface(raster.surface);
}

std::shared_ptr<Picture> Picture::FromPixels(int width, int height,
                                             const std::vector<std::uint32_t>& rgba,
                                             std::string name) {
  // The limit is 16384 a side. The product is taken in size_t, so it cannot overflow int.
  if (width <= 0 || height <= 0 || width > kMaxRaster * 4 || height > kMaxRaster * 4 ||
      rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    log::Warn("picture ", name, ": ", width, "x", height, " pixels expected, ", rgba.size(),
              " given");
    return nullptr;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  for (int y = 0; y < height; ++y) {
    // Rows are found through the pitch, which may be larger than width * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = rgba[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // For example 0x11223344 becomes 0x44112233: the colour moves down one byte and alpha goes
      // to the top.
      row[x] = (p >> 8) | (p << 24);  // RRGGBBAA -> AARRGGBB
    }
  }
  auto picture = std::shared_ptr<Picture>(new Picture());
  picture->path_ = std::move(name);
  picture->bitmap_ = s;
  picture->width_ = width;
  picture->height_ = height;
  return picture;
}

std::shared_ptr<Picture> Picture::FromFile(const std::string& path) {
  static constexpr std::string_view kExtensions[] = {".png", ".svg"};
  auto file = Resources::Resolve(path, kExtensions);
  if (!file) {
    log::Debug("no picture at ", path);
    return nullptr;
  }
  auto bytes = ReadFile(*file);
  if (!bytes || bytes->empty()) {
    log::Warn("picture ", path, ": cannot read ", file->string());
    return nullptr;
  }
  auto picture = std::shared_ptr<Picture>(new Picture());
  picture->path_ = path;
  // The stream reads straight from the buffer of bytes without copying it, so that buffer has to
  // outlive the stream.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  if (rw && IMG_isSVG(rw)) {
    // Rasterised once only to learn the drawing's natural size and to prove that it parses; the
    // surface is thrown away.
    SDL_Surface* natural = IMG_LoadSVG_RW(rw);
    if (!natural) {
      log::Warn("picture ", path, ": not a readable SVG drawing (", IMG_GetError(), ")");
      SDL_RWclose(rw);
      return nullptr;
    }
    picture->width_ = natural->w;
    picture->height_ = natural->h;
    SDL_FreeSurface(natural);
    // Moving the vector hands over the same buffer, so the stream, still open until below, keeps
    // pointing at live memory.
    picture->svg_ = std::move(*bytes);
  } else if (rw) {
    SDL_Surface* s = ToArgb(IMG_Load_RW(rw, 0));
    if (!s) {
      log::Warn("picture ", path, ": not a readable picture (", IMG_GetError(), ")");
      SDL_RWclose(rw);
      return nullptr;
    }
    picture->bitmap_ = s;
    picture->width_ = s->w;
    picture->height_ = s->h;
  }
  if (rw) SDL_RWclose(rw);
  // Also catches a stream that could not be opened, which leaves the size at 0.
  if (picture->width_ <= 0 || picture->height_ <= 0) return nullptr;
  return picture;
}

// Finds the length the drawing's longer side needs to fill the requested box, then rounds it up to
// a quarter of a doubling above 16. A 200 x 100 drawing shown at 50 x 50 needs max(50, 100) = 100,
// and 4 * log2(100 / 16) = 10.6 gives step 11.
int Picture::BucketFor(float pixel_width, float pixel_height) const {
  if (!IsVector()) return 0;
  // The longer side decides, measured against the drawing's own proportions.
  float along = std::max(pixel_width * static_cast<float>(std::max(width_, height_)) / static_cast<float>(width_),
                         pixel_height * static_cast<float>(std::max(width_, height_)) / static_cast<float>(height_));
  along = std::clamp(along, static_cast<float>(kMinRaster), static_cast<float>(kMaxRaster));
  // The small subtraction keeps rounding noise from pushing an exact step up: 32 pixels stays step
  // 4.
  return static_cast<int>(std::ceil(4.0 * std::log2(along / kMinRaster) - 1e-4));
}

// Returns the cached surface or rasterises a new one. For a drawing the pointer is good only until
// a later call evicts it, so it should not be kept. A failed step is not stored and is tried again
// next time.
SDL_Surface* Picture::Raster(int bucket) const {
  if (!IsVector()) return bitmap_;
  ++uses_;
  if (auto it = rasters_.find(bucket); it != rasters_.end()) {
    it->second.last_use = uses_;
    return it->second.surface;
  }
  // Inverse of BucketFor: step 11 gives 16 * 2^2.75, about 108 pixels, enough for the 100 asked
  // for.
  int longer = std::min(kMaxRaster, static_cast<int>(std::lround(kMinRaster * std::pow(2.0, bucket / 4.0))));
  // Only the longer side is given; with 0 for the other, SDL_image derives it from the drawing's
  // proportions.
  int w = width_ >= height_ ? longer : 0;
  int h = width_ >= height_ ? 0 : longer;
  SDL_RWops* rw = SDL_RWFromConstMem(svg_.data(), static_cast<int>(svg_.size()));
  SDL_Surface* s = rw ? ToArgb(IMG_LoadSizedSVG_RW(rw, w, h)) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!s) {
    log::Warn("picture ", path_, ": cannot rasterise at ", longer, " pixels");
    return nullptr;
  }
  // Makes room before inserting, by dropping the raster with the smallest use stamp, so at most
  // four stay per picture.
  if (rasters_.size() >= kMaxRastersPerPicture) {
    auto oldest = std::min_element(rasters_.begin(), rasters_.end(), [](const auto& a, const auto& b) {
      return a.second.last_use < b.second.last_use;
    });
    SDL_FreeSurface(oldest->second.surface);
    rasters_.erase(oldest);
  }
  rasters_[bucket] = {s, uses_};
  return s;
}

std::shared_ptr<const Picture> LoadPicture(std::string_view path) {
  if (path.empty()) return nullptr;
  auto& cache = Cache();
  std::string key(path);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<const Picture> picture = Picture::FromFile(key);
  // A failed load is stored as well, so a file added later is not found until ClearPictureCache
  // runs.
  cache.emplace(std::move(key), picture);
  return picture;
}

void ClearPictureCache() { Cache().clear(); }

}  // namespace engine
