#pragma once
// Pieces every scene of the app is built from: the controller object, the background, the top
// bar with its back button.
#include <functional>
#include <string>

#include "engine/core/Object.hpp"

class GameController;

namespace melodaria {

// The scene's controller object, tagged "GameController", with its shared audio player.
GameController& AddGameController(engine::Object& root);

// The app's background picture over a dark gradient (the gradient shows if the picture is
// missing).
void AddBackground(engine::Object& root);

// A bar along the top with a back button on the left and the screen's title.
void AddTopBar(engine::Object& root, const std::string& title, std::function<void()> on_back);

// The back key (Escape) does what the back button does.
class BackKey : public engine::Component {
 public:
  std::function<void()> onBack;
  void Update() override;
};

}  // namespace melodaria
