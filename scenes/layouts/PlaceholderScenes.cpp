// The screens that have their frame and navigation but not yet their content.
#include "app/GameController.hpp"
#include "app/InterfaceSound.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Widgets.hpp"
#include "scenes/layouts/Common.hpp"
#include "scenes/layouts/Scenes.hpp"

using namespace engine;

namespace melodaria {
namespace {

// May be null, so each of the navigation helpers below checks the result and does nothing without
// a controller.
GameController* Controller() { return GameController::Singleton; }

// One button of a card: `name` is the name of its object, `label` the text shown and `run` what
// happens after the click sound.
struct Action {
  const char* name;
  const char* label;
  std::function<void()> run;
};

// A centred card with a message and buttons that lead on.
void AddCard(Object& root, const char* picture, const std::string& message,
             const std::vector<Action>& actions) {
  auto& card = AddPanel(root, "Card", Layout::At({0.5f, 0.5f}, {0, 28}, {460, 300}),
                        Color::Rgb(0x1d2340, 0xe6), true);
  card.color_bottom = Color::Rgb(0x141a31, 0xe6);
  card.corner_radius = style::kRadiusLarge;
  Object& o = card.object();
  auto& icon = AddImage(o, "Icon", picture, Layout::At({0.5f, 0}, {0, 70}, {84, 84}));
  icon.preserve_aspect = true;
  icon.raycast_target = false;
  AddText(o, "Message", message, Layout::At({0.5f, 0}, {0, 152}, {400, 60}), style::kFontBody,
          Color::Rgb(0xd5d9f5));
  // Two buttons get centres -100 and 100; at 184 wide they leave a gap of 16 and reach ±192,
  // inside the card's ±230. A single button sits in the middle. A third would be centred at 300,
  // outside the card.
  float x = actions.size() > 1 ? -100.f : 0.f;
  for (const auto& a : actions) {
    // The list of actions is a temporary of the calling builder, so the button's handler must own
    // a copy of the callback, not a reference to it.
    auto run = a.run;
    AddButton(o, a.name, a.label, Layout::At({0.5f, 1}, {x, -44}, {184, 44}), [run] {
      InterfaceSound::Play(InterfaceSound::kClick);
      run();
    });
    x += 200;
  }
}

void GoHome() {
  if (auto* gc = Controller()) gc->GoHome();
}
// Unlike GoHome, this returns to the scene that was recorded as the parent when the current one
// was opened.
void Back() {
  if (auto* gc = Controller()) gc->LoadParentScene();
}
// Records the scene being left as the parent, which is what lets Back on the opened screen return
// to it. Opening the magic piano from the piano screen, for instance, makes Back lead to the piano
// screen again.
void Open(const char* scene) {
  if (auto* gc = Controller()) gc->LoadSceneSetParent(scene);
}

void BuildPlaylist(Object& root) {
  AddGameController(root);
  AddBackground(root);
  AddTopBar(root, "Songs", GoHome);
  AddCard(root, "Buttons/btnScrolling", "The song list will live here: categories, search and your favourites.",
          {{"OpenPiano", "Piano screen", [] { Open(GameController::kPianoScene); }}});
}

void BuildPiano(Object& root) {
  AddGameController(root);
  AddBackground(root);
  AddTopBar(root, "Piano", Back);
  AddCard(root, "Buttons/btnPlay", "Songs will fall onto the keyboard here, with their lyrics.",
          {{"OpenMagic", "Magic piano", [] { Open(GameController::kMagicScene); }},
           {"OpenFreePlay", "Free play", [] { Open(GameController::kPianoPlayScene); }}});
}

void BuildPianoPlay(Object& root) {
  AddGameController(root);
  AddBackground(root);
  AddTopBar(root, "Free Play", Back);
  // An empty list of actions gives a card with only its picture and message.
  AddCard(root, "Buttons/btnPiano", "The keyboard is yours: pick an instrument and play.", {});
}

void BuildMagic(Object& root) {
  AddGameController(root);
  AddBackground(root);
  AddTopBar(root, "Magic Piano", Back);
  AddCard(root, "Pictures/Icons/icon-music2", "Stars will fall in time with the song: touch them to play.", {});
}

void BuildRecording(Object& root) {
  AddGameController(root);
  AddBackground(root);
  AddTopBar(root, "Recordings", GoHome);
  AddCard(root, "Pictures/Icons/icon-lyrics", "Your own list of songs to practise will be kept here.", {});
}

}  // namespace

void RegisterScenes(World& world) {
  // Must stay first, because the home scene is the one at position 0. The others are opened by the
  // names given here, which have to match the constants passed to Open and to the home scene's
  // cards.
  world.AddScene("HomeScene", BuildHomeScene);
  world.AddScene(GameController::kPlaylistScene, BuildPlaylist);
  world.AddScene(GameController::kPianoScene, BuildPiano);
  world.AddScene(GameController::kPianoPlayScene, BuildPianoPlay);
  world.AddScene(GameController::kMagicScene, BuildMagic);
  world.AddScene(GameController::kRecordingScene, BuildRecording);
}

}  // namespace melodaria
