#pragma once
// A picture stretched over its object's rectangle and multiplied by a tint; without a picture,
// an optional rounded fill. A missing picture simply shows nothing.
#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/Object.hpp"
#include "engine/render/Canvas.hpp"
#include "engine/render/Picture.hpp"

namespace engine {

class Image : public Component {
 public:
  Image() = default;
  explicit Image(std::shared_ptr<const Picture> picture, Color tint = {})
      : picture(std::move(picture)), tint(tint) {}
  explicit Image(std::string_view path, Color tint = {}) : picture(LoadPicture(path)), tint(tint) {}

  std::shared_ptr<const Picture> picture;
  Color tint;                   // multiplies the picture (and the fill)
  bool preserve_aspect = false; // fit inside the rectangle, centred, instead of stretching
  std::optional<Color> fill;    // drawn when there is no picture
  float corner_radius = 0;      // of the fill
  PictureBorder border;         // 9-slice edges in picture pixels (none: the picture's own)
  float border_scale = 1;       // canvas units per border pixel
  bool raycast_target = true;

  // The picture at a resource path; nothing (and no picture) when there is none.
  void SetPicture(std::string_view path) { picture = LoadPicture(path); }

  bool IsRaycastTarget() const override { return raycast_target; }
  void Draw(Canvas& canvas, const Rect& rect) override;
};

}  // namespace engine
