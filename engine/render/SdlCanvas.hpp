#pragma once
// The canvas on an SDL renderer: canvas units scaled uniformly to the output pixels. Shapes are
// triangle meshes with a one-pixel fade at their edges (antialiasing); texts are set at the
// output's pixel size; pictures become textures kept per picture and raster step.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Canvas.hpp"
#include "engine/render/TextRenderer.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

class SdlCanvas : public Canvas {
 public:
  explicit SdlCanvas(SDL_Renderer* renderer);
  ~SdlCanvas() override;
  SdlCanvas(const SdlCanvas&) = delete;
  SdlCanvas& operator=(const SdlCanvas&) = delete;

  // The canvas size in units and the output size in pixels; the scale is their ratio.
  void SetSize(Vec2 canvas_size, int pixel_w, int pixel_h);
  // Clears the output and the clip stack for a new frame.
  void BeginFrame(Color clear);

  Vec2 Size() const override { return size_; }
  float PixelScale() const override { return scale_; }
  void PushClip(const Rect& rect) override;
  void PopClip() override;
  Rect ClipRect() const override;
  void FillRect(const Rect& rect, Color color) override;
  void FillRoundedRect(const Rect& rect, float radius, Color color) override;
  void FillGradient(const Rect& rect, float radius, Color top, Color bottom) override;
  void StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) override;
  void FillShadow(const Rect& rect, float radius, float blur, Color color) override;
  void FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) override;
  void DrawLine(Vec2 a, Vec2 b, float width, Color color) override;
  void FillCircle(Vec2 center, float radius, Color color) override;
  void DrawPicture(const Picture& picture, const Rect& rect, Color tint, const PictureBorder& border,
                   float border_scale) override;
  void DrawText(std::string_view text, const TextStyle& style, const Rect& box, Vec2 scale) override;
  Vec2 MeasureText(std::string_view text, const TextStyle& style, float max_width) override;

  TextRenderer& Text() { return text_; }
  SDL_Renderer* renderer() const { return renderer_; }
  size_t CachedPictures() const { return pictures_.size(); }

 private:
  struct Ring {
    float offset;  // outwards from the shape's edge, in pixels
    float alpha;   // 0..1
  };
  // A rounded rectangle (pixels) as a fan inside rings[0] and strips between the rings.
  void RoundedMesh(const Rect& px, float radius_px, const std::vector<Ring>& rings, bool fill_inside,
                   Color top, Color bottom);
  void ConvexMesh(const std::vector<Vec2>& px, Color color);
  void Flush();
  bool Clipped(const Rect& rect) const;
  Rect ToPixels(const Rect& r) const { return {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_}; }
  SDL_Texture* PictureTexture(const Picture& picture, int bucket);

  SDL_Renderer* renderer_;
  // The software renderer truncates vertices to whole pixels and turns triangle pairs into
  // rectangles of truncated size; rounding every vertex first keeps shared edges gap-free.
  bool snap_ = false;
  Vec2 size_{800, 480};
  float scale_ = 1;
  int pixel_w_ = 800, pixel_h_ = 480;
  std::vector<Rect> clips_;  // canvas units, each already inside the one before
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  TextRenderer text_;

  struct PictureEntry {
    SDL_Texture* texture = nullptr;
    std::weak_ptr<const Picture> owner;
    std::uint64_t last_frame = 0;
  };
  std::unordered_map<std::uint64_t, PictureEntry> pictures_;  // by picture id and raster step
  std::unordered_map<int, SDL_Texture*> discs_;  // antialiased white discs by radius in 1/4 pixels
  std::uint64_t frame_ = 0;

  struct Measured {
    Vec2 size;
    std::uint64_t frame;
  };
  std::unordered_map<std::string, Measured> measured_;
};

}  // namespace engine
