/*
 * Draws shapes, pictures and text through an SDL renderer, taking canvas units and multiplying
 * them by scale_ to reach output pixels. SetSize fixes that scale, and BeginFrame resets the clip
 * stack before a frame's draw calls. Round shapes, triangles and lines become vertices and indices
 * in RoundedMesh or ConvexMesh, which both end in Flush, so no mesh waits for a later call and
 * shapes stack in call order. Discs, pictures and measured text sizes are cached across frames.
 * Text goes to text_, which returns a finished texture to copy.
 */
#include "engine/render/SdlCanvas.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/Log.hpp"
#include "engine/render/Picture.hpp"

namespace engine {

namespace {

constexpr size_t kMaxPictureTextures = 512;
// MeasureText may go past this within a frame; the whole cache is dropped at the next BeginFrame.
constexpr size_t kMaxMeasured = 1024;
constexpr float kPi = std::numbers::pi_v<float>;

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// Blends each channel linearly, then uses alpha as a further factor on the blended alpha: 200 at
// alpha 0.5 gives 100. The clamp on t matters for mesh points above or below the rectangle, where
// t leaves 0..1.
SDL_Color Mix(Color top, Color bottom, float t, float alpha) {
  t = std::clamp(t, 0.f, 1.f);
  auto lerp = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<Uint8>(std::lround(a + (static_cast<float>(b) - a) * t));
  };
  SDL_Color c{lerp(top.r, bottom.r), lerp(top.g, bottom.g), lerp(top.b, bottom.b),
              lerp(top.a, bottom.a)};
  c.a = static_cast<Uint8>(std::lround(c.a * std::clamp(alpha, 0.f, 1.f)));
  return c;
}

// Points per quarter circle: enough that the edge looks round at this radius in pixels.
int CornerSegments(float radius_px) {
  // Below half a pixel a corner is a single point. Above that the count grows with the square root
  // of the radius: 16 pixels give ceil(8.8) = 9, and 256 pixels would give 36 but stop at 32.
  if (radius_px < 0.5f) return 0;
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(radius_px) * 2.2f)), 2, 32);
}

}  // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer) : renderer_(renderer), text_(renderer) {
  SDL_RendererInfo info;
  // info is read only after SDL has filled it in, so a null renderer or a failed query leaves
  // snap_ false.
  snap_ = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

SdlCanvas::~SdlCanvas() {
  // The renderer must still exist here, since destroying it frees its textures as well. text_
  // releases its own textures after this body has run.
  for (auto& [key, texture] : discs_) SDL_DestroyTexture(texture);
  for (auto& [key, entry] : pictures_)
    if (entry.texture) SDL_DestroyTexture(entry.texture);
}

void SdlCanvas::SetSize(Vec2 canvas_size, int pixel_w, int pixel_h) {
  size_ = canvas_size;
  pixel_w_ = std::max(1, pixel_w);
  pixel_h_ = std::max(1, pixel_h);
  // The width alone sets the scale: 800 units on 1600 pixels give 2. A canvas without width gets
  // 1, which avoids a division by zero.
  scale_ = size_.x > 0 ? static_cast<float>(pixel_w_) / size_.x : 1.f;
}

void SdlCanvas::BeginFrame(Color clear) {
  ++frame_;
  clips_.clear();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
  // Let go of textures whose pictures are gone, now and then.
  if (frame_ % 120 == 0) {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
      // The cache holds a weak pointer and so does not keep a picture alive; an expired one means
      // the picture has been destroyed.
      if (it->second.owner.expired()) {
        SDL_DestroyTexture(it->second.texture);
        it = pictures_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (measured_.size() > kMaxMeasured) measured_.clear();
}

void SdlCanvas::PushClip(const Rect& rect) {
  // Because the intersection is stored, the top of the stack alone tells what is visible, and
  // ClipRect need not walk the stack.
  Rect clip = clips_.empty() ? rect : Intersect(clips_.back(), rect);
  clips_.push_back(clip);
  // Whole pixels: a clip edge that falls inside a pixel keeps that pixel.
  int x0 = static_cast<int>(std::floor(clip.x * scale_)), y0 = static_cast<int>(std::floor(clip.y * scale_));
  // With scale_ 1, a clip from 10.2 to 20.4 covers pixels 10 to 21.
  int x1 = static_cast<int>(std::ceil((clip.x + clip.w) * scale_));
  int y1 = static_cast<int>(std::ceil((clip.y + clip.h) * scale_));
  SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  SDL_RenderSetClipRect(renderer_, &r);
}

void SdlCanvas::PopClip() {
  if (clips_.empty()) return;
  clips_.pop_back();
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
  } else {
    // The outer clip is taken off and pushed again so that PushClip hands it to SDL. Intersecting
    // it with its parent a second time changes nothing, as it already lies inside.
    Rect clip = clips_.back();
    clips_.pop_back();
    PushClip(clip);
  }
}

Rect SdlCanvas::ClipRect() const {
  return clips_.empty() ? Rect{0, 0, size_.x, size_.y} : clips_.back();
}

bool SdlCanvas::Clipped(const Rect& r) const {
  Rect clip = ClipRect();
  return clip.w <= 0 || clip.h <= 0 || r.x >= clip.x + clip.w || r.y >= clip.y + clip.h ||
         r.x + r.w <= clip.x || r.y + r.h <= clip.y;
}

// Sends the gathered mesh in one call and empties both buffers. Indices count from the start of
// vertices_, so the two have to be cleared together, even when there was nothing to draw.
void SdlCanvas::Flush() {
  if (snap_)
    for (auto& v : vertices_) v.position = {std::round(v.position.x), std::round(v.position.y)};
  if (!indices_.empty()) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
  }
  vertices_.clear();
  indices_.clear();
}

void SdlCanvas::FillRect(const Rect& rect, Color color) {
  if (color.a == 0 || rect.w <= 0 || rect.h <= 0 || Clipped(rect)) return;
  // An opaque fill hides what is below, so it overwrites without blending.
  SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
  // Whole pixels: edges that meet other shapes meet without a seam.
  float x0 = std::round(rect.x * scale_), y0 = std::round(rect.y * scale_);
  float x1 = std::round((rect.x + rect.w) * scale_), y1 = std::round((rect.y + rect.h) * scale_);
  // Rounding can leave nothing: with edges at 3.1 and 3.4 pixels both become 3.
  if (x1 <= x0 || y1 <= y0) return;
  SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
  SDL_RenderFillRectF(renderer_, &r);
}

// Lays each ring out as a closed loop of points, then joins the points by index. All rings get the
// same number of points in the same order, so point i of one ring faces point i of the next.
// Callers list the rings from the inside out, because the fill covers the inside of rings[0].
void SdlCanvas::RoundedMesh(const Rect& px, float radius_px, const std::vector<Ring>& rings,
                            bool fill_inside, Color top, Color bottom) {
  float half = std::min(px.w, px.h) / 2;
  float radius = std::clamp(radius_px, 0.f, half);
  float outer = radius;
  for (const Ring& ring : rings) outer = std::max(outer, radius + ring.offset);
  int segs = CornerSegments(outer);
  // Both ends of each arc are stored: 9 segments make 10 points per corner and 40 per ring.
  int per_ring = 4 * (segs + 1);
  // The gradient is measured on the original rectangle, not the grown one, so all rings agree on
  // the colour at a given height.
  auto color_at = [&](float y, float alpha) {
    return Mix(top, bottom, px.h > 0 ? (y - px.y) / px.h : 0, alpha);
  };

  // Each ring: the rectangle grown by its offset, corner radius grown with it.
  for (const Ring& ring : rings) {
    // An inset deeper than half the shorter side would turn the rectangle inside out; at this
    // limit it has shrunk to a line or a point.
    float d = std::max(ring.offset, -half);
    float x0 = px.x - d, y0 = px.y - d, x1 = px.x + px.w + d, y1 = px.y + px.h + d;
    float r = std::max(0.f, radius + d);
    const float cx[4] = {x1 - r, x1 - r, x0 + r, x0 + r};
    const float cy[4] = {y0 + r, y1 - r, y1 - r, y0 + r};
    for (int corner = 0; corner < 4; ++corner) {
      // Clockwise on screen from the top-right corner: -90° .. 0°, 0° .. 90°, ...
      float start = kPi * (corner - 1) / 2;
      for (int i = 0; i <= segs; ++i) {
        float a = start + (segs ? kPi / 2 * i / segs : 0);
        float x = cx[corner] + r * std::cos(a), y = cy[corner] + r * std::sin(a);
        SDL_Vertex v{};
        v.position = {x, y};
        v.color = color_at(y, ring.alpha);
        vertices_.push_back(v);
      }
    }
  }
  int base = static_cast<int>(vertices_.size()) - per_ring * static_cast<int>(rings.size());
  if (fill_inside && !rings.empty()) {
    // The inside of the first ring: a fan around each corner's centre, a strip along each edge
    // and a quad in the middle. Small, tight triangles: a software rasteriser scans each
    // triangle's bounding box.
    float d = std::max(rings[0].offset, -half);
    float x0 = px.x - d, y0 = px.y - d, x1 = px.x + px.w + d, y1 = px.y + px.h + d;
    float r = std::max(0.f, radius + d);
    const float cx[4] = {x1 - r, x1 - r, x0 + r, x0 + r};
    const float cy[4] = {y0 + r, y1 - r, y1 - r, y0 + r};
    // The arc centres go in after all the rings, so base and the ring offsets stay valid.
    int centers = static_cast<int>(vertices_.size());
    for (int k = 0; k < 4; ++k) {
      SDL_Vertex c{};
      c.position = {cx[k], cy[k]};
      c.color = color_at(cy[k], rings[0].alpha);
      vertices_.push_back(c);
    }
    auto arc = [&](int corner, int i) { return base + corner * (segs + 1) + i; };
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < segs; ++i) indices_.insert(indices_.end(), {centers + k, arc(k, i), arc(k, i + 1)});
      int next = (k + 1) % 4;
      // The strip between this corner's last arc point and the next corner's first.
      indices_.insert(indices_.end(), {centers + k, arc(k, segs), arc(next, 0), centers + k,
                                       arc(next, 0), centers + next});
    }
    indices_.insert(indices_.end(), {centers, centers + 1, centers + 2, centers, centers + 2, centers + 3});
  }
  // Two triangles join each pair of neighbouring points on ring k to the same pair on ring k + 1.
  // The vertex alpha is interpolated across them, which makes the fade, and the modulo closes the
  // loop.
  for (size_t k = 0; k + 1 < rings.size(); ++k) {
    int a = base + static_cast<int>(k) * per_ring, b = a + per_ring;
    for (int i = 0; i < per_ring; ++i) {
      int j = (i + 1) % per_ring;
      indices_.insert(indices_.end(), {a + i, b + i, b + j, a + i, b + j, a + j});
    }
  }
  Flush();
}

void SdlCanvas::FillRoundedRect(const Rect& rect, float radius, Color color) {
  FillGradient(rect, radius, color, color);
}

void SdlCanvas::FillGradient(const Rect& rect, float radius, Color top, Color bottom) {
  if ((top.a == 0 && bottom.a == 0) || rect.w <= 0 || rect.h <= 0 || Clipped(rect)) return;
  Rect px = ToPixels(rect);
  if (radius <= 0) {
    // Square: one band of rows per colour step, which is all 8-bit colour can show anyway.
    if (top == bottom) {
      FillRect(rect, top);
      return;
    }
    // Rows are sampled at their centres and joined while the mixed colour stays the same. A grey
    // going from 0 to 10 over 100 rows takes 11 rectangles instead of 100.
    int y0 = static_cast<int>(std::floor(px.y)), y1 = static_cast<int>(std::ceil(px.y + px.h));
    int start = y0;
    SDL_Color run = Mix(top, bottom, (y0 + 0.5f - px.y) / px.h, 1);
    auto fill = [&](int from, int to, SDL_Color c) {
      float a = std::max(px.y, static_cast<float>(from)), b = std::min(px.y + px.h, static_cast<float>(to));
      a = std::round(a);
      b = std::round(b);
      float left = std::round(px.x), right = std::round(px.x + px.w);
      if (b <= a || right <= left || c.a == 0) return;
      SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_FRect r{left, a, right - left, b - a};
      SDL_RenderFillRectF(renderer_, &r);
    };
    for (int y = y0 + 1; y < y1; ++y) {
      SDL_Color c = Mix(top, bottom, (y + 0.5f - px.y) / px.h, 1);
      if (c.r != run.r || c.g != run.g || c.b != run.b || c.a != run.a) {
        fill(start, y, run);
        start = y;
        run = c;
      }
    }
    // The loop draws a band when the next one starts, so the last band is still pending here.
    fill(start, y1, run);
    return;
  }
  // Half a pixel in, half a pixel out: the edge fades over one pixel.
  RoundedMesh(px, radius * scale_, {{-0.5f, 1}, {0.5f, 0}}, true, top, bottom);
}

void SdlCanvas::StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) {
  if (color.a == 0 || rect.w <= 0 || rect.h <= 0 || width <= 0 || Clipped(rect)) return;
  Rect px = ToPixels(rect);
  float w = width * scale_;
  float alpha = 1;
  if (w < 1) {  // thinner than a pixel: a fainter pixel
    alpha = w;
    w = 1;
  }
  // The line lies inside the rectangle's edge. For w = 2 the offsets are -2.5, -1.5, -0.5 and 0.5
  // with alpha clear, full, full, clear, so each side fades over one pixel. For w = 1 the two full
  // rings coincide.
  std::vector<Ring> rings = {{-w - 0.5f, 0}, {-w + 0.5f, alpha}, {-0.5f, alpha}, {0.5f, 0}};
  RoundedMesh(px, radius * scale_, rings, false, color, color);
}

void SdlCanvas::FillShadow(const Rect& rect, float radius, float blur, Color color) {
  // A shadow can show while its rectangle is out of view, so the clip test uses the blurred
  // extent.
  Rect grown{rect.x - blur, rect.y - blur, rect.w + 2 * blur, rect.h + 2 * blur};
  if (color.a == 0 || rect.w <= 0 || rect.h <= 0 || Clipped(grown)) return;
  float b = std::max(1.f, blur * scale_);
  // A smoothstep falloff across the blur looks close to a Gaussian edge.
  std::vector<Ring> rings;
  constexpr int kSteps = 6;
  for (int i = 0; i <= kSteps; ++i) {
    float t = static_cast<float>(i) / kSteps;
    // A blur of 12 pixels puts the rings at -6 to 6 in steps of 2; s falls from 1 through 0.5 on
    // the rectangle's own edge to 0.
    float s = 1 - t * t * (3 - 2 * t);
    rings.push_back({-b / 2 + b * t, s});
  }
  RoundedMesh(ToPixels(rect), radius * scale_, rings, true, color, color);
}

// Fills a polygon given in pixels, with either winding. The outline is laid down twice, half a
// pixel inwards in the full colour and half a pixel outwards with zero alpha; a fan fills the
// inner loop and a strip between the loops fades the edge. The fan relies on the shape being
// convex.
void SdlCanvas::ConvexMesh(const std::vector<Vec2>& pts, Color color) {
  size_t n = pts.size();
  if (n < 3) return;
  // Orientation, so the outward normals point out.
  float area = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& a = pts[i];
    const Vec2& b = pts[(i + 1) % n];
    // The sum is twice the signed area; positive means clockwise on screen, where y points down.
    area += a.x * b.y - b.x * a.y;
  }
  if (std::abs(area) < 1e-6f) return;
  float sign = area > 0 ? 1.f : -1.f;
  auto normal = [&](const Vec2& a, const Vec2& b) {
    float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len < 1e-6f) return Vec2{0, 0};
    return Vec2{dy / len * sign, -dx / len * sign};
  };
  int base = static_cast<int>(vertices_.size());
  SDL_Color solid{color.r, color.g, color.b, color.a}, clear{color.r, color.g, color.b, 0};
  for (int ring = 0; ring < 2; ++ring) {
    float d = ring == 0 ? -0.5f : 0.5f;
    for (size_t i = 0; i < n; ++i) {
      Vec2 n0 = normal(pts[(i + n - 1) % n], pts[i]), n1 = normal(pts[i], pts[(i + 1) % n]);
      Vec2 m{n0.x + n1.x, n0.y + n1.y};
      // m is the sum of the two unit normals, and dividing d by dot moves both edges by d. At a
      // right angle dot is 1; on a straight run m is twice the normal and dot is 2, which again
      // gives d. At 0.25 both branches below give 4 * d, so there is no jump.
      float dot = m.x * n1.x + m.y * n1.y;
      // The miter, kept short at sharp corners.
      float k = dot > 0.25f ? d / dot : d * 4;
      SDL_Vertex v{};
      v.position = {pts[i].x + m.x * k, pts[i].y + m.y * k};
      v.color = ring == 0 ? solid : clear;
      vertices_.push_back(v);
    }
  }
  int count = static_cast<int>(n);
  for (int i = 1; i + 1 < count; ++i) indices_.insert(indices_.end(), {base, base + i, base + i + 1});
  for (int i = 0; i < count; ++i) {
    int j = (i + 1) % count;
    indices_.insert(indices_.end(), {base + i, base + count + i, base + count + j, base + i,
                                     base + count + j, base + j});
  }
  Flush();
}

void SdlCanvas::FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) {
  if (color.a == 0) return;
  ConvexMesh({a * scale_, b * scale_, c * scale_}, color);
}

void SdlCanvas::DrawLine(Vec2 a, Vec2 b, float width, Color color) {
  if (color.a == 0 || width <= 0) return;
  Vec2 pa = a * scale_, pb = b * scale_;
  float dx = pb.x - pa.x, dy = pb.y - pa.y, len = std::hypot(dx, dy);
  if (len < 1e-4f) return;
  float w = std::max(1.f, width * scale_);
  // Half a pixel wide with alpha 200 is drawn one pixel wide with alpha 100.
  if (width * scale_ < 1) color.a = static_cast<std::uint8_t>(color.a * width * scale_);
  Vec2 n{-dy / len * w / 2, dx / len * w / 2};
  ConvexMesh({pa + n, pb + n, pb - n, pa - n}, color);
}

void SdlCanvas::FillCircle(Vec2 center, float radius, Color color) {
  float r = radius * scale_;
  if (color.a == 0 || r <= 0) return;
  if (Clipped({center.x - radius, center.y - radius, 2 * radius, 2 * radius})) return;
  constexpr float kMaxDisc = 96;  // pixels of radius; larger circles are smooth as meshes
  if (r > kMaxDisc) {
    Canvas::FillCircle(center, radius, color);
    return;
  }
  // A disc texture made for this radius, its edge covered exactly: sharp and round at any size,
  // also where the renderer snaps vertices to whole pixels.
  int key = std::max(1, static_cast<int>(std::lround(r * 4)));
  float rq = key / 4.f;
  int n = static_cast<int>(std::ceil(2 * rq)) + 2;
  // This has to come before the reference into discs_ is taken below, because clear() would leave
  // that reference dangling.
  if (discs_.size() >= 64 && !discs_.contains(key)) {  // an animated radius: start over
    for (auto& [k, t] : discs_) SDL_DestroyTexture(t);
    discs_.clear();
  }
  SDL_Texture*& texture = discs_[key];
  if (!texture) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    float c = n / 2.f;
    for (int y = 0; y < n; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < n; ++x) {
        float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
        // With rq = 10, a pixel centre 9.5 from the middle is fully covered, one at 10 is half
        // covered and one at 10.5 is empty.
        float a = std::clamp(rq - d + 0.5f, 0.f, 1.f);
        // White with only the alpha varying, so the colour modulation below can give the disc any
        // colour.
        row[x] = (static_cast<Uint32>(std::lround(a * 255)) << 24) | 0xFFFFFF;
      }
    }
    texture = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(texture, color.a);
  float x = center.x * scale_ - n / 2.f, y = center.y * scale_ - n / 2.f;
  if (snap_) {
    x = std::round(x);
    y = std::round(y);
  }
  SDL_FRect dst{x, y, static_cast<float>(n), static_cast<float>(n)};
  SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

// Finds or makes the texture of one picture at one raster step. On failure it returns null and
// caches nothing, so a later call tries again. The texture stays owned by pictures_.
SDL_Texture* SdlCanvas::PictureTexture(const Picture& picture, int bucket) {
  // The low six bits hold the step: id 3 with step 5 gives 197. Steps have to lie in 0..63 to be
  // told apart.
  std::uint64_t key = picture.id() * 64 + static_cast<std::uint64_t>(bucket & 63);
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    it->second.last_frame = frame_;
    return it->second.texture;
  }
  SDL_Surface* surface = picture.Raster(bucket);
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  if (!texture) {
    log::Warn("picture ", picture.path(), ": cannot make a texture: ", SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  if (pictures_.size() >= kMaxPictureTextures) {
    auto oldest = std::min_element(pictures_.begin(), pictures_.end(), [](const auto& a, const auto& b) {
      return a.second.last_frame < b.second.last_frame;
    });
    SDL_DestroyTexture(oldest->second.texture);
    pictures_.erase(oldest);
  }
  PictureEntry entry;
  entry.texture = texture;
  // A picture not held by a shared_ptr gives an empty pointer here, and its texture goes at the
  // next sweep in BeginFrame.
  entry.owner = picture.weak_from_this();
  entry.last_frame = frame_;
  pictures_[key] = entry;
  return texture;
}

void SdlCanvas::DrawPicture(const Picture& picture, const Rect& rect, Color tint,
                            const PictureBorder& border_in, float border_scale) {
  if (tint.a == 0 || rect.w <= 0 || rect.h <= 0 || Clipped(rect)) return;
  Rect px = ToPixels(rect);
  int bucket = picture.BucketFor(px.w, px.h);
  SDL_Texture* texture = PictureTexture(picture, bucket);
  if (!texture) return;
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture, tint.a);
  const PictureBorder& border = border_in.empty() ? picture.border : border_in;
  if (border.empty()) {
    SDL_FRect dst{px.x, px.y, px.w, px.h};
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
    return;
  }
  // Nine pieces: the source in raster pixels, the destination with edges of fixed size.
  float fx = static_cast<float>(tw) / static_cast<float>(picture.width());
  float fy = static_cast<float>(th) / static_cast<float>(picture.height());
  // Borders are in the picture's own units. With width 100, a raster 50 wide and left = 20, fx is
  // 0.5 and sl is 10 texture pixels.
  float sl = std::clamp(border.left, 0.f, static_cast<float>(picture.width())) * fx;
  float sr = std::clamp(border.right, 0.f, static_cast<float>(picture.width())) * fx;
  float st = std::clamp(border.top, 0.f, static_cast<float>(picture.height())) * fy;
  float sb = std::clamp(border.bottom, 0.f, static_cast<float>(picture.height())) * fy;
  float k = border_scale * scale_;
  float dl = border.left * k, dr = border.right * k, dt = border.top * k, db = border.bottom * k;
  // Borders too wide for the target shrink in proportion: 40 + 20 in 30 pixels gives f = 0.5, so
  // 20 and 10, with no middle column.
  if (dl + dr > px.w && dl + dr > 0) {
    float f = px.w / (dl + dr);
    dl *= f;
    dr *= f;
  }
  if (dt + db > px.h && dt + db > 0) {
    float f = px.h / (dt + db);
    dt *= f;
    db *= f;
  }
  const float sx[4] = {0, sl, static_cast<float>(tw) - sr, static_cast<float>(tw)};
  const float sy[4] = {0, st, static_cast<float>(th) - sb, static_cast<float>(th)};
  const float dx[4] = {px.x, px.x + dl, px.x + px.w - dr, px.x + px.w};
  const float dy[4] = {px.y, px.y + dt, px.y + px.h - db, px.y + px.h};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (sx[col + 1] <= sx[col] || sy[row + 1] <= sy[row] || dx[col + 1] <= dx[col] ||
          dy[row + 1] <= dy[row])
        continue;
      SDL_Rect src{static_cast<int>(std::lround(sx[col])), static_cast<int>(std::lround(sy[row])),
                   static_cast<int>(std::lround(sx[col + 1] - sx[col])),
                   static_cast<int>(std::lround(sy[row + 1] - sy[row]))};
      // A sliver can pass the test above and still round to no source pixels.
      if (src.w <= 0 || src.h <= 0) continue;
      SDL_FRect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      SDL_RenderCopyF(renderer_, texture, &src, &dst);
    }
  }
}

void SdlCanvas::DrawText(std::string_view text, const TextStyle& style, const Rect& box, Vec2 scale) {
  if (text.empty() || style.color.a == 0 || !(style.size > 0)) return;
  float sx = std::abs(scale.x), sy = std::abs(scale.y);
  if (sx < 1e-4f || sy < 1e-4f) return;
  // The font follows the vertical scale; a different horizontal scale stretches the result.
  float stretch = sx / sy;
  float ppu = scale_ * sy;
  // Layout comes before stretching, so the width is divided here and multiplied back below. With
  // scale {2, 1}, a box 100 pixels wide is laid out as 50 and drawn across 100.
  float box_w = box.w * scale_ / stretch, box_h = box.h * scale_;
  const TextRenderer::Drawn* drawn = text_.Render(text, style, ppu, box_w, box_h);
  if (!drawn) return;
  float x = box.x * scale_ + drawn->x * stretch, y = box.y * scale_ + drawn->y;
  if (std::abs(stretch - 1) < 1e-3f) {
    x = std::round(x);
    y = std::round(y);
  }
  SDL_FRect dst{x, y, drawn->w * stretch, static_cast<float>(drawn->h)};
  // Text can run past its box, so this tests the texture's real rectangle, known only after
  // Render.
  Rect clip = ClipRect();
  if (dst.x >= (clip.x + clip.w) * scale_ || dst.y >= (clip.y + clip.h) * scale_ ||
      dst.x + dst.w <= clip.x * scale_ || dst.y + dst.h <= clip.y * scale_)
    return;
  // Render leaves the style's alpha out of the texture and its key, so a fading text reuses one
  // texture.
  SDL_SetTextureAlphaMod(drawn->texture, style.color.a);
  SDL_RenderCopyF(renderer_, drawn->texture, nullptr, &dst);
}

Vec2 SdlCanvas::MeasureText(std::string_view text, const TextStyle& style, float max_width) {
  if (text.empty()) return {0, 0};
  char head[96];
  std::snprintf(head, sizeof head, "%.3f|%d%d%d%d|%.2f|%.3f|%.2f|", style.size, style.bold,
                style.italic, style.wrap, style.rich, style.line_spacing, scale_, max_width);
  std::string key = head;
  key.append(text);
  if (auto it = measured_.find(key); it != measured_.end()) return it->second.size;
  TextStyle s = style;
  // The natural size is wanted, not one shrunk or cut to a box. Layout takes the height of 0
  // passed below as no limit, and likewise a max_width of 0 or less.
  s.best_fit = false;
  s.ellipsis = false;
  TextLayout layout = text_.Layout(text, s, scale_, std::max(0.f, max_width) * scale_, 0);
  Vec2 size{layout.width / scale_, layout.height / scale_};
  measured_[key] = {size, frame_};
  return size;
}

}  // namespace engine
