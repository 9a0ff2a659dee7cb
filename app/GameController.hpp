/*
 * Holds two kinds of state: static settings shared by all controllers, and members that start
 * afresh with each instance. The static accessors, scaling functions and loaders work without a
 * controller, while playback and navigation need one. Of the settings, only the language also goes
 * to the preference store; the others last as long as the process. The engine hooks tie the two
 * together by maintaining Singleton, the creation count and the first-load flag.
 */
#pragma once
// The per-scene controller of the application frame: the settings of the run (class-wide, so
// they survive scene changes), the interface language kept in the preferences, pictures and
// sounds by path, the five key pictures, screen scaling from the 800 × 480 design, and
// navigation between scenes with a one-level return.
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.hpp"
#include "engine/core/Object.hpp"
#include "engine/render/Picture.hpp"

namespace engine {
// A forward declaration is enough here because the class only stores a pointer to it.
class AudioSource;
}

class GameController : public engine::Component {
 public:
  using Picture = std::shared_ptr<const engine::Picture>;
  using Clip = std::shared_ptr<const engine::AudioClip>;

  // Scene names of the build list; the home scene is reached by position 0 only.
  static constexpr const char* kPlaylistScene = "PlaylistScene";
  static constexpr const char* kPianoScene = "PianoScene";
  static constexpr const char* kPianoPlayScene = "PianoPlayScene";
  static constexpr const char* kMagicScene = "MagicScene";
  static constexpr const char* kRecordingScene = "RecordingScene";

  // --- Settings of the run ---
  static inline GameController* Singleton = nullptr;
  // Counts OnCreate calls, not time; OnCreate uses it to tell the first controller of the run from
  // later ones.
  static inline int intReloadTime = 0;
  // Float, so that the scaling functions do not divide as integers. Both sizes are divisors there
  // and must not be zero.
  static inline float originalWidth = 800;
  static inline float originalHeight = 480;

  // Returned by value because the text may come from the store, whereas PianoType() can return a
  // reference to its static string.
  static std::string Language();
  static void SetLanguage(std::string_view value);
  static const std::string& PianoType() { return strPianoType; }
  static void SetPianoType(std::string value) { strPianoType = std::move(value); }
  static bool IsFirstLoad() { return isFirstLoad; }
  // A true set here lasts only until the next controller is created, since OnCreate clears the
  // flag whenever the count is above 0.
  static void SetIsFirstLoad(bool value) { isFirstLoad = value; }
  static bool IsAutoPlay() { return isAutoPlay; }
  static void SetIsAutoPlay(bool value) { isAutoPlay = value; }
  static int DisplayLabel() { return intDisplayLabel; }
  // Stored as given, with no range check.
  static void SetDisplayLabel(int value) { intDisplayLabel = value; }
  static bool IsMessageRunning() { return isMessageRunning; }
  static void SetIsMessageRunning(bool value) { isMessageRunning = value; }
  static float ResizeValue() { return fResizeValue; }
  static void SetResizeValue(float value) { fResizeValue = value; }
  static bool IsRightHandAutoplay() { return isRightHandAutoplay; }
  static void SetIsRightHandAutoplay(bool value) { isRightHandAutoplay = value; }
  static bool IsLeftHandAutoplay() { return isLeftHandAutoplay; }
  static void SetIsLeftHandAutoplay(bool value) { isLeftHandAutoplay = value; }
  static bool IsLyricsAutoplay() { return isLyricsAutoplay; }
  static void SetIsLyricsAutoplay(bool value) { isLyricsAutoplay = value; }
  static const std::string& ParentScene() { return parentScene; }
  // Chooses where the next LoadParentScene goes; an empty name makes it go home.
  static void SetParentScene(std::string value) { parentScene = std::move(value); }

  // Back to the values of a fresh start of the application (tests start runs with it).
  static void ResetRunSettings();

  // --- Instance fields ---
  bool isDebugMode = false;
  // This flag and its neighbours belong to one instance, so a new controller starts with all four
  // false, unlike the static settings.
  bool isComposerMode = false;
  bool isRefreshLyrics = false;
  bool isReloadTranslation = false;
  // Null until LoadButtons runs from Start. Shared ownership keeps a picture alive for whoever
  // still holds it after the controller is gone.
  Picture BUTTON_BLACK, BUTTON_BLACKPRESSED, BUTTON_BLACKCOLOR, BUTTON_WHITE, BUTTON_WHITEPRESSED;
  // Not owned: it points to a component of the same object, found in Start. While it is null the
  // playback methods do nothing audible and IsPlayingSound is false.
  engine::AudioSource* audioSource = nullptr;

  bool IsDebugMode() const { return isDebugMode; }
  void SetIsDebugMode(bool value) { isDebugMode = value; }
  bool IsComposerMode() const { return isComposerMode; }
  void SetIsComposerMode(bool value) { isComposerMode = value; }
  bool IsRefreshLyrics() const { return isRefreshLyrics; }
  void SetIsRefreshLyrics(bool value) { isRefreshLyrics = value; }
  bool IsReloadTranslation() const { return isReloadTranslation; }
  void SetIsReloadTranslation(bool value) { isReloadTranslation = value; }

  // --- Screen scaling ---
  static float GetScreenScale();
  // GetScreenScale multiplied by p_size, without rounding: 100 on a 1920 × 1080 screen gives about
  // 106.7.
  static float GetScreenScaleSize(float p_size);
  static float GetScreenScaleWidth();
  static float GetScreenScaleHeight();
  // Width and height scale by separate factors, so a square may not stay square: on 1920 × 1080
  // the factors are 2.4 and 2.25, turning 100 by 100 into 240 by 225.
  static int GetScaleSizeWidth(int p_Size);
  static int GetScaleSizeHeight(int p_Size);

  // --- Pictures and sounds ---
  void LoadButtons();
  // Takes the member's name as text, such as "BUTTON_WHITE", matched exactly and with case.
  Picture GetSpriteButtons(std::string_view buttonName) const;
  static Picture LoadTexture(std::string_view p_strFilePath);
  static Picture LoadSprite(std::string_view p_strFilePath);
  static Clip GetAudioClip(std::string_view p_strFilePath);
  void PlaySoundFile(std::string_view p_strFilePath);
  void PlaySoundFile(std::string_view p_strFilePath, float volume);
  // Puts the clip on the source before playing, so it replaces the source's current clip;
  // PlaySoundFile plays one-shots and leaves that clip in place.
  void PlaySound(const Clip& audioClip);
  void PlaySound();
  void PauseSound();
  void StopSound();
  bool IsPlayingSound() const;

  // --- Navigation ---
  void GoHome();
  void ReloadScene();
  void LoadScene(std::string_view sceneName);
  void LoadSceneSetParent(std::string_view sceneName);
  // Uses up the parent: after LoadSceneSetParent leads from A to B, the first call returns to A
  // and another one goes to scene 0.
  void LoadParentScene();
  void PauseGame();
  void ResumeGame();
  void OpenURL(std::string_view launchURL);
  void QuitApplication();

  // Component hooks
  void OnCreate() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static inline std::string strLanguage = "en";
  static inline std::string strPianoType = "Piano";
  static inline bool isFirstLoad = true;
  static inline bool isAutoPlay = false;
  static inline int intDisplayLabel = 1;
  static inline bool isMessageRunning = false;
  static inline float fResizeValue = 1.0f;
  static inline bool isRightHandAutoplay = true;
  static inline bool isLeftHandAutoplay = true;
  static inline bool isLyricsAutoplay = true;
  // Empty means there is no scene to return to.
  static inline std::string parentScene;
};
