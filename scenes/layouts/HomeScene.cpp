// The home scene: the app's title and one card per way to play.
#include "app/GameController.hpp"
#include "app/InterfaceSound.hpp"
#include "app/Launchers.hpp"
#include "engine/system/System.hpp"
#include "engine/ui/Widgets.hpp"
#include "scenes/layouts/Common.hpp"
#include "scenes/layouts/Scenes.hpp"

using namespace engine;

namespace melodaria {
namespace {

// One entry of the menu. The pointers are not owned, so they must refer to text that outlives the
// table, as string literals do. `name` becomes the name of the panel object and `scene` is what a
// click loads.
struct Card {
  const char* name;
  const char* title;
  const char* line;
  const char* picture;
  const char* scene;
};

// The order here is the order on screen, from left to right.
constexpr Card kCards[] = {
    {"Songs", "Songs", "Pick a song and play along", "Buttons/btnScrolling", GameController::kPlaylistScene},
    {"FreePlay", "Free Play", "Just you and the keys", "Buttons/btnPiano", GameController::kPianoPlayScene},
    {"Magic", "Magic Piano", "Catch the falling stars", "Pictures/Icons/icon-music2", GameController::kMagicScene},
    {"Recordings", "Recordings", "Your own song list", "Pictures/Icons/icon-lyrics", GameController::kRecordingScene},
};

void AddCard(Object& menu, const Card& card, float x) {
  constexpr float kWidth = 170, kHeight = 196;
  auto& panel = AddPanel(menu, card.name, Layout::At({0.5f, 0.5f}, {x, 0}, {kWidth, kHeight}),
                         Color::Rgb(0x1d2340, 0xe6), true);
  panel.color_bottom = Color::Rgb(0x141a31, 0xe6);
  panel.corner_radius = style::kRadiusLarge;
  panel.border_width = 1;
  panel.border_color = Color::Rgb(0x6d7bd6, 0x60);
  Object& o = panel.object();
  // The click handler runs long after this function has returned, so it keeps its own copy of the
  // scene name.
  std::string scene = card.scene;
  o.AddComponent<Button>([scene] {
    InterfaceSound::Play(InterfaceSound::kClick);
    // The controller is looked up at the time of the click, not while the scene is being built;
    // without one, the click only makes its sound.
    if (GameController::Singleton) GameController::Singleton->LoadScene(scene);
  });

  auto& icon = AddImage(o, "Icon", card.picture, Layout::At({0.5f, 0}, {0, 62}, {76, 76}));
  icon.preserve_aspect = true;
  // The picture takes no pointer hits, so a click on it counts for the panel, which carries the
  // Button.
  icon.raycast_target = false;
  auto& title = AddText(o, "Label", card.title, Layout::At({0.5f, 0}, {0, 128}, {kWidth - 16, 28}),
                        style::kFontLarge);
  title.bold = true;
  AddText(o, "Line", card.line, Layout::At({0.5f, 0}, {0, 164}, {kWidth - 24, 40}),
          style::kFontSmall, style::kTextSecondary);
}

void BuildHome(Object& root) {
  AddGameController(root).object().AddComponent<MenuScript>();
  AddBackground(root);

  auto& logo = AddImage(root, "Logo", "Pictures/UI/Icon", Layout::At({0.5f, 0}, {-128, 62}, {60, 60}));
  logo.preserve_aspect = true;
  logo.raycast_target = false;
  auto& title = AddText(root, "Title", "Melodaria", Layout::At({0.5f, 0}, {36, 56}, {260, 56}), 46);
  title.bold = true;
  title.h_align = HAlign::Left;
  AddText(root, "Tagline", "Songs fall onto the keys. You play.",
          Layout::At({0.5f, 0}, {0, 116}, {520, 28}), style::kFontBody, Color::Rgb(0xc9cdf2));

  Object& menu = root.AddChild("Menu");
  menu.layout = Layout::At({0.5f, 0.5f}, {0, 46}, {760, 210});
  // Centres fall at -285, -95, 95 and 285. Cards 170 wide at a step of 190 leave gaps of 20, and
  // the outer edges at ±370 fit the menu's ±380. Another card needs a new start value, and a wider
  // menu or a smaller step.
  float x = -285;
  for (const Card& card : kCards) {
    AddCard(menu, card, x);
    x += 190;
  }

  // Anchor and pivot are both the top right corner, so the negative x moves the button inwards
  // from the edge.
  auto& quit = AddButton(root, "Quit", "Quit", Layout::At({1, 0}, {-16, 16}, {84, 38}, {1, 0}),
                         [] {
                           if (GameController::Singleton) GameController::Singleton->QuitApplication();
                         },
                         ButtonLook::Ghost);
  (void)quit;
  auto& version = AddText(root, "Version", "Version " + System::Version(),
                          Layout::At({1, 1}, {-16, -12}, {220, 20}, {1, 1}), style::kFontSmall,
                          Color::Rgb(0x8d93b8));
  version.h_align = HAlign::Right;
}

}  // namespace

void BuildHomeScene(Object& root) { BuildHome(root); }

}  // namespace melodaria
