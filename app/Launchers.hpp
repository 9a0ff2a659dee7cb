#pragma once
// Small behaviours the scenes attach to buttons: open a scene, go home, quit, open an address;
// and the home menu's start-up and back key.
#include <string>

#include "engine/core/Object.hpp"

// On tap, in this order, each step that applies: quit, load the home scene, load `sceneName`,
// open `launchURL`.
class LauncherScript : public engine::Component {
 public:
  std::string sceneName;
  std::string launchURL;
  bool isExitButton = false;
  bool isHomeButton = false;

  bool HandlesPointer() const override { return true; }
  void OnTap(const engine::PointerEvent&) override;
};

// The home menu: at start the stored language becomes the run's language and time runs at
// normal speed; the back key quits.
class MenuScript : public engine::Component {
 public:
  void Start() override;
  void Update() override;
};
