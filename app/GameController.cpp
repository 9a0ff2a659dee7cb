/*
 * Publishes, sets up and withdraws a per-scene controller, and carries out its sound, scaling and
 * navigation calls. OnCreate puts the instance in Singleton, Start then fetches the audio source
 * of the same object and loads the key pictures, and OnDestroy takes the pointer back. Playback
 * goes through audioSource, so nothing sounds while that is null. Scene changes are handed to the
 * world, with parentScene holding the one scene to return to.
 */
#include "app/GameController.hpp"

#include "app/PreferenceKeys.hpp"
#include "engine/Log.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/core/Screen.hpp"
#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/prefs/Store.hpp"
#include "engine/system/System.hpp"

namespace {
float ScreenWidth() { return static_cast<float>(engine::Screen::Width()); }
float ScreenHeight() { return static_cast<float>(engine::Screen::Height()); }
}  // namespace

std::string GameController::Language() {
  // The stored preference wins over the value in memory; an empty one falls back to strLanguage,
  // which is "en" after a reset.
  std::string stored = engine::PreferenceStore().GetString(PreferenceKeys::Language);
  return stored.empty() ? strLanguage : stored;
}

void GameController::SetLanguage(std::string_view value) {
  // Both places are written because Language() reads the store first: changing strLanguage alone
  // would have no effect while an older choice is stored.
  engine::PreferenceStore().SetString(PreferenceKeys::Language, value);
  strLanguage = std::string(value);
}

// Repeats the initial values declared in the header, so a changed default has to be changed in
// both places. The preference store is left alone, so a stored language still wins afterwards.
void GameController::ResetRunSettings() {
  Singleton = nullptr;
  intReloadTime = 0;
  originalWidth = 800;
  originalHeight = 480;
  strLanguage = "en";
  strPianoType = "Piano";
  isFirstLoad = true;
  isAutoPlay = false;
  intDisplayLabel = 1;
  isMessageRunning = false;
  fResizeValue = 1.0f;
  isRightHandAutoplay = isLeftHandAutoplay = isLyricsAutoplay = true;
  parentScene.clear();
}

void GameController::OnCreate() {
  Singleton = this;
  // Tested before the increment: the first controller sees 0 and keeps isFirstLoad, the second
  // sees 1 and clears it, as does each later one.
  if (intReloadTime > 0) isFirstLoad = false;
  ++intReloadTime;
}

void GameController::Start() {
  audioSource = object().GetComponent<engine::AudioSource>();
  LoadButtons();
}

// The comparison matters when the next controller is created before this one is destroyed:
// Singleton then points to the newer one and must stay.
void GameController::OnDestroy() {
  // A scene being torn down must not leave a dangling controller for the next one to find.
  if (Singleton == this) Singleton = nullptr;
}

// Screen aspect ratio divided by design aspect ratio: 1600 × 960 gives 1, and the wider 1920 ×
// 1080 gives 921600 / 864000, about 1.07.
float GameController::GetScreenScale() {
  return (originalHeight * ScreenWidth()) / (originalWidth * ScreenHeight());
}
float GameController::GetScreenScaleSize(float p_size) {
  return (originalHeight * ScreenWidth() * p_size) / (originalWidth * ScreenHeight());
}
float GameController::GetScreenScaleWidth() { return ScreenWidth() / originalWidth; }
float GameController::GetScreenScaleHeight() { return ScreenHeight() / originalHeight; }
int GameController::GetScaleSizeWidth(int p_Size) {
  // The cast drops the fraction: on a screen 1000 wide the factor is 1.25, so a size of 50 becomes
  // 62.5 and then 62.
  return static_cast<int>(GetScreenScaleWidth() * static_cast<float>(p_Size));
}
int GameController::GetScaleSizeHeight(int p_Size) {
  return static_cast<int>(GetScreenScaleHeight() * static_cast<float>(p_Size));
}

void GameController::LoadButtons() {
  BUTTON_BLACK = LoadSprite("Pictures/Piano/Black");
  BUTTON_BLACKPRESSED = LoadSprite("Pictures/Piano/BlackPressed");
  BUTTON_BLACKCOLOR = LoadSprite("Pictures/Piano/BlackColor");
  BUTTON_WHITE = LoadSprite("Pictures/Piano/White");
  BUTTON_WHITEPRESSED = LoadSprite("Pictures/Piano/WhitePressed");
}

GameController::Picture GameController::GetSpriteButtons(std::string_view buttonName) const {
  if (buttonName == "BUTTON_BLACK") return BUTTON_BLACK;
  if (buttonName == "BUTTON_BLACKPRESSED") return BUTTON_BLACKPRESSED;
  if (buttonName == "BUTTON_BLACKCOLOR") return BUTTON_BLACKCOLOR;
  if (buttonName == "BUTTON_WHITE") return BUTTON_WHITE;
  // Any name not matched above, misspelt ones included, ends up with this picture.
  return BUTTON_WHITEPRESSED;
}

GameController::Picture GameController::LoadTexture(std::string_view p_strFilePath) {
  return engine::LoadPicture(p_strFilePath);
}
GameController::Picture GameController::LoadSprite(std::string_view p_strFilePath) {
  return engine::LoadPicture(p_strFilePath);
}
GameController::Clip GameController::GetAudioClip(std::string_view p_strFilePath) {
  return engine::LoadClip(p_strFilePath);
}

void GameController::PlaySoundFile(std::string_view p_strFilePath) { PlaySoundFile(p_strFilePath, 0); }

void GameController::PlaySoundFile(std::string_view p_strFilePath, float volume) {
  Clip clip = GetAudioClip(p_strFilePath);
  if (!clip || !audioSource) return;
  // Zero or a negative volume means full volume, which is how the overload without a volume asks
  // for it; 0.5 stays 0.5.
  audioSource->PlayOneShot(clip, volume > 0 ? volume : 1.0f);
}

void GameController::PlaySound(const Clip& audioClip) {
  if (!audioSource) return;
  audioSource->SetClip(audioClip);
  audioSource->Play();
}
void GameController::PlaySound() { if (audioSource) audioSource->Play(); }
void GameController::PauseSound() { if (audioSource) audioSource->Pause(); }
void GameController::StopSound() { if (audioSource) audioSource->Stop(); }
bool GameController::IsPlayingSound() const { return audioSource && audioSource->IsPlaying(); }

void GameController::GoHome() { world().LoadScene(0); }
void GameController::ReloadScene() { world().LoadScene(world().ActiveSceneIndex()); }

void GameController::LoadScene(std::string_view sceneName) {
  if (sceneName.empty()) return;
  world().LoadScene(sceneName);
}

void GameController::LoadSceneSetParent(std::string_view sceneName) {
  // The active name must be read before the load is requested. It overwrites an earlier parent, so
  // returns do not nest.
  parentScene = world().ActiveSceneName();
  LoadScene(sceneName);
}

void GameController::LoadParentScene() {
  if (parentScene.empty()) {
    GoHome();
    return;
  }
  // The local string keeps the characters alive for the view passed to LoadScene. Clearing
  // parentScene makes a second return go home, and is needed because a moved-from string has no
  // specified content.
  std::string name = std::move(parentScene);
  parentScene.clear();
  LoadScene(name);
}

// The time scale is not tied to this object, and the scene loads here do not reset it; it stays 0
// until ResumeGame or the home menu's start sets it to 1.
void GameController::PauseGame() { engine::Time::SetTimeScale(0); }
void GameController::ResumeGame() { engine::Time::SetTimeScale(1); }

void GameController::OpenURL(std::string_view launchURL) {
  if (launchURL.empty()) return;
  engine::System::OpenURL(launchURL);
}

void GameController::QuitApplication() { engine::System::RequestQuit(); }
