#pragma once
// A settings-and-song-list screen made of every widget, for looking at the default look.
#include "engine/core/Object.hpp"

namespace uitest {

void BuildDemoScene(engine::Object& root);

}  // namespace uitest
