// The canvas on the offscreen display: size mapping, pictures, clipping and screenshots.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "DemoScene.hpp"
#include "UiFixture.hpp"
#include "engine/Resources.hpp"
#include "engine/render/Picture.hpp"
#include "engine/ui/Widgets.hpp"

using namespace engine;
using uitest::UiFixture;

namespace fs = std::filesystem;

namespace {

// ---- Canvas size --------------------------------------------------------------------------

struct SizeCase {
  int w, h;
  Vec2 canvas;
};

class CanvasSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CanvasSizeTest, KeepsTheReferenceSideAndTheAspect) {
  Vec2 c = CanvasSizeFor(GetParam().w, GetParam().h);
  EXPECT_NEAR(c.x, GetParam().canvas.x, 0.01f);
  EXPECT_NEAR(c.y, GetParam().canvas.y, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasSizeTest,
                         ::testing::Values(SizeCase{800, 480, {800, 480}},
                                           SizeCase{1600, 960, {800, 480}},     // high DPI
                                           SizeCase{1920, 1080, {853.333f, 480}},  // wider
                                           SizeCase{2400, 1080, {1066.667f, 480}},
                                           SizeCase{1024, 768, {800, 600}},     // narrower
                                           SizeCase{1080, 1920, {800, 1422.222f}},  // portrait
                                           SizeCase{0, 0, {800, 480}}));        // a minimised window

TEST(DisplayTest, InputCoordinatesMapToTheCanvas) {
  auto display = Display::CreateOffscreen(1920, 1080);
  ASSERT_NE(display, nullptr);
  EXPECT_NEAR(display->canvas().PixelScale(), 2.25f, 1e-4f);
  Vec2 mouse = display->WindowToCanvas(960, 540);
  EXPECT_NEAR(mouse.x, 426.667f, 0.01f);
  EXPECT_NEAR(mouse.y, 240, 0.01f);
  Vec2 touch = display->TouchToCanvas(1, 0.25f);
  EXPECT_NEAR(touch.x, 853.333f, 0.01f);
  EXPECT_NEAR(touch.y, 120, 0.01f);
}

TEST(DisplayTest, AWindowWithoutAcceleratedRendererFallsBackToSoftware) {
  // The dummy video driver has windows but no accelerated renderer.
  auto display = Display::CreateWindowed("test", 640, 400, false, true);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->IsSoftware());
  EXPECT_FALSE(display->IsOffscreen());
  EXPECT_NEAR(display->CanvasSize().x, 800, 0.01f);
  EXPECT_NEAR(display->CanvasSize().y, 500, 0.01f);
  display->BeginFrame();
  display->canvas().FillRoundedRect({100, 100, 200, 100}, 12, Color::Rgb(0xffffff));
  auto file = fs::temp_directory_path() / ("melodaria-window-" + std::to_string(::getpid()) + ".png");
  EXPECT_TRUE(display->SaveScreenshot(file.string()));
  SDL_Surface* shot = IMG_Load(file.c_str());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, 640);
  SDL_FreeSurface(shot);
  fs::remove(file);
  display->Present();
}

// ---- Drawing ----------------------------------------------------------------------------

class DrawTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    root = fs::temp_directory_path() / ("melodaria-ui-" + std::to_string(::getpid()));
    fs::create_directories(root / "Pictures");
    Resources::SetRoots({root});
    ClearPictureCache();
    display->SetClearColor(Color::Rgb(0x000000));
  }
  void TearDown() override {
    UiFixture::TearDown();
    ClearPictureCache();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The colour of the output pixel at canvas position p.
  Color Pixel(Vec2 p) {
    float s = display->canvas().PixelScale();
    SDL_Rect r{static_cast<int>(p.x * s), static_cast<int>(p.y * s), 1, 1};
    Uint32 v = 0;
    SDL_RenderReadPixels(display->renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &v, 4);
    return Color::Rgb(v & 0xffffff, static_cast<std::uint8_t>(v >> 24));
  }
  void WritePng(const std::string& name, int w, int h, Uint32 argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, argb);
    ASSERT_EQ(IMG_SavePNG(s, (root / "Pictures" / (name + ".png")).c_str()), 0);
    SDL_FreeSurface(s);
  }
  fs::path root;
};

TEST_F(DrawTest, AMissingPictureDrawsNothingAndIsNoError) {
  EXPECT_EQ(LoadPicture("Pictures/Nowhere"), nullptr);
  Build([](Object& root) {
    AddImage(root, "Key", "Pictures/Nowhere", Layout::Fill(), Color::Rgb(0xff0000));
    auto& filled = AddImage(root, "Filled", "Pictures/Nowhere", Layout::At({0, 0}, {0, 0}, {100, 100}, {0, 0}));
    filled.fill = Color::Rgb(0x00ff00);
  });
  Draw();
  EXPECT_EQ(Pixel({400, 300}), Color::Rgb(0x000000));
  EXPECT_EQ(Pixel({50, 50}), Color::Rgb(0x00ff00));  // the fill shows instead
  EXPECT_EQ(world->ErrorCount(), 0);
}

TEST_F(DrawTest, TheTintMultipliesThePicture) {
  WritePng("White", 8, 8, 0xffffffff);
  Build([](Object& root) {
    AddImage(root, "Plain", "Pictures/White", Layout::At({0, 0}, {0, 0}, {100, 100}, {0, 0}));
    AddImage(root, "Green", "Pictures/White", Layout::At({0, 0}, {200, 0}, {100, 100}, {0, 0}),
             Color{0, 255, 0, 255});
    AddImage(root, "Half", "Pictures/White", Layout::At({0, 0}, {400, 0}, {100, 100}, {0, 0}),
             Color{255, 0, 0, 128});
  });
  Draw();
  EXPECT_EQ(Pixel({50, 50}), Color::Rgb(0xffffff));
  EXPECT_EQ(Pixel({250, 50}), Color::Rgb(0x00ff00));
  Color half = Pixel({450, 50});
  EXPECT_NEAR(half.r, 128, 2);
  EXPECT_EQ(half.g, 0);
}

TEST_F(DrawTest, ANineSliceBorderKeepsItsSizeAndTheMiddleStretches) {
  // 8 × 8: a red frame two pixels wide around white.
  std::vector<std::uint32_t> pixels(64, 0xff0000ff);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) pixels[static_cast<size_t>(y * 8 + x)] = 0xffffffff;
  auto frame = Picture::FromPixels(8, 8, pixels, "frame");
  ASSERT_NE(frame, nullptr);
  Build([&](Object& root) {
    auto& image = AddImage(root, "Frame", "", Layout::At({0, 0}, {0, 0}, {400, 200}, {0, 0}));
    image.picture = frame;
    image.border = {2, 2, 2, 2};
    image.border_scale = 5;  // a 10-unit frame
  });
  Draw();
  EXPECT_EQ(Pixel({5, 100}), Color::Rgb(0xff0000));
  EXPECT_EQ(Pixel({395, 195}), Color::Rgb(0xff0000));
  EXPECT_EQ(Pixel({15, 100}), Color::Rgb(0xffffff));
  EXPECT_EQ(Pixel({200, 15}), Color::Rgb(0xffffff));
}

TEST_F(DrawTest, AnSvgPictureIsRasterisedAtTheSizeItIsDrawn) {
  std::ofstream(root / "Pictures" / "Dot.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
         "<rect width='10' height='10' fill='#3366ff'/></svg>";
  auto picture = LoadPicture("Pictures/Dot");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->IsVector());
  EXPECT_EQ(picture->width(), 10);
  EXPECT_LT(picture->BucketFor(20, 20), picture->BucketFor(300, 300));
  Build([](Object& root) {
    AddImage(root, "Dot", "Pictures/Dot", Layout::At({0, 0}, {0, 0}, {300, 300}, {0, 0}));
  });
  Draw();
  EXPECT_EQ(Pixel({150, 150}), Color::Rgb(0x3366ff));
}

TEST_F(DrawTest, ChildrenOfAClippingObjectStayInsideIt) {
  Build([](Object& root) {
    Object& box = root.AddChild("Box");
    box.layout = Layout::At({0, 0}, {100, 100}, {100, 100}, {0, 0});
    box.clips_children = true;
    AddPanel(box, "Wide", Layout::Fill(-80, -80, -80, -80), Color::Rgb(0xffffff)).corner_radius = 0;
  });
  Draw();
  EXPECT_EQ(Pixel({150, 150}), Color::Rgb(0xffffff));
  EXPECT_EQ(Pixel({90, 150}), Color::Rgb(0x000000));
  EXPECT_EQ(Pixel({150, 210}), Color::Rgb(0x000000));
}

TEST_F(DrawTest, ASmallSceneMakesAScreenshotThatIsNotBlank) {
  Build([](Object& root) {
    AddPanel(root, "Card", Layout::Fill(40, 40, 40, 40), style::kSurface, true);
    AddText(root, "Title", "Melodaria", Layout::At({0.5f, 0}, {0, 100}, {400, 60}), style::kFontTitle);
    AddButton(root, "Play", "Play", Layout::At({0.5f, 0}, {0, 300}, {160, 44}));
  });
  Draw();
  fs::path file = root / "shot.png";
  ASSERT_TRUE(display->SaveScreenshot(file.string()));
  SDL_Surface* loaded = IMG_Load(file.c_str());
  ASSERT_NE(loaded, nullptr);
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  EXPECT_EQ(shot->w, 800);
  EXPECT_EQ(shot->h, 480);
  std::set<Uint32> colours;
  int bright = 0;  // text pixels in the title's box
  for (int y = 0; y < shot->h; ++y)
    for (int x = 0; x < shot->w; ++x) {
      Uint32 p = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch)[x];
      colours.insert(p);
      if (y >= 100 && y < 160 && x >= 200 && x < 600 && ((p >> 8) & 0xff) > 200) ++bright;
    }
  SDL_FreeSurface(shot);
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(bright, 100);
}

TEST_F(DrawTest, AScreenshotToAnUnwritablePlaceFailsWithoutHarm) {
  Draw();
  EXPECT_FALSE(display->SaveScreenshot((root / "no" / "such" / "dir" / "shot.png").string()));
}

// The demo screen at a few output sizes, for looking at; written beside the test binary.
TEST(DemoScreenshot, WritesTheDemoScreen) {
  struct Size {
    int w, h;
    bool open, press;
  };
  for (Size size : {Size{800, 480, false, false}, Size{1600, 960, false, false},
                    Size{1280, 720, true, false}, Size{1024, 768, false, true}}) {
    Time::Reset();
    auto display = Display::CreateOffscreen(size.w, size.h);
    ASSERT_NE(display, nullptr);
    World world;
    world.SetCanvasSize(display->CanvasSize());
    world.AddScene("Demo", uitest::BuildDemoScene);
    world.LoadScene("Demo");
    world.PerformPendingLoad();
    for (int i = 0; i < 3; ++i) world.Frame(1.0 / 60);
    if (Object* search = world.SceneRoot().FindPath("Songs/Search")) {
      world.SetFocus(search->GetComponent<InputField>());
      world.TextInput("Ari");
    }
    if (size.open)
      if (Object* d = world.SceneRoot().FindPath("Songs/Language")) d->GetComponent<Dropdown>()->Show();
    if (size.press) {  // a finger on Play and one holding the speed knob
      world.PointerDown(1, world.SceneRoot().FindPath("Play")->WorldRect().Center());
      world.PointerDown(2, {216, 144});
      world.PointerMove(2, {260, 144});
    }
    for (int i = 0; i < 3; ++i) world.Frame(1.0 / 60);
    display->BeginFrame();
    world.Draw(display->canvas());
    std::string name = "demo_" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png";
    EXPECT_TRUE(display->SaveScreenshot(name));
    EXPECT_EQ(world.ErrorCount(), 0);
  }
}

}  // namespace
