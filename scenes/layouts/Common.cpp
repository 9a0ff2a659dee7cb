/*
 * Builds the parts that scenes share: the tagged controller object, the two background layers and
 * the top bar. The bar's button and BackKey hold copies of one callback, so a click and the Escape
 * key do the same thing. AddTopBar finds the controller object by name to attach BackKey to it, so
 * AddGameController must have run on the same root first.
 */
#include "scenes/layouts/Common.hpp"

#include "app/GameController.hpp"
#include "app/InterfaceSound.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/core/App.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Widgets.hpp"

using namespace engine;

namespace melodaria {

GameController& AddGameController(Object& root) {
  Object& o = root.AddChild("GameController");
  o.SetTag("GameController");
  o.AddComponent<AudioSource>();
  auto& controller = o.AddComponent<GameController>();
  // Without an App both flags keep the component's own defaults.
  if (App::Exists()) {
    controller.isDebugMode = App::Current().Options().debug;
    controller.isComposerMode = App::Current().Options().composer;
  }
  return controller;
}

void AddBackground(Object& root) {
  auto& base = AddPanel(root, "Backdrop", Layout::Fill(), Color::Rgb(0x1a1440));
  base.color_bottom = Color::Rgb(0x0b1026);
  base.corner_radius = 0;
  base.raycast_target = false;
  auto& picture = AddImage(root, "Background", "Pictures/UI/Background", Layout::Fill());
  picture.raycast_target = false;
}

void AddTopBar(Object& root, const std::string& title, std::function<void()> on_back) {
  Layout bar_layout;
  bar_layout.anchor_min = {0, 0};
  bar_layout.anchor_max = {1, 0};
  bar_layout.offset_min = {0, 0};
  bar_layout.offset_max = {0, 56};
  auto& bar = AddPanel(root, "TopBar", bar_layout, Color::Rgb(0x0b0f1d, 0xa0));
  bar.corner_radius = 0;

  auto back = [on_back] {
    InterfaceSound::Play(InterfaceSound::kBack);
    if (on_back) on_back();
  };
  AddButton(bar.object(), "Back", "‹  Back", Layout::At({0, 0.5f}, {16, 0}, {112, 40}, {0, 0.5f}),
            back, ButtonLook::Secondary);
  // The button ends at 16 + 112 = 128, so an inset of 140 clears it by 12; the same inset on the
  // right keeps the title's box centred.
  auto& heading = AddText(bar.object(), "Title", title, Layout::Fill(140, 0, 140, 0),
                          style::kFontLarge);
  heading.bold = true;

  root.FindChild("GameController")->AddComponent<BackKey>().onBack = back;
}

void BackKey::Update() {
  if (onBack && world().KeyDown("Escape")) onBack();
}

}  // namespace melodaria
