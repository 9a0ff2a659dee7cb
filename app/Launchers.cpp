/*
 * Turns button taps into scene, address and quit requests, and prepares the home menu.
 */
#include "app/Launchers.hpp"

#include "app/GameController.hpp"
#include "app/PreferenceKeys.hpp"
#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/prefs/Store.hpp"
#include "engine/system/System.hpp"

void LauncherScript::OnTap(const engine::PointerEvent&) {
  if (isExitButton) engine::System::RequestQuit();
  if (isHomeButton) world().LoadScene(0);
  if (!sceneName.empty()) world().LoadScene(sceneName);
  if (!launchURL.empty()) engine::System::OpenURL(launchURL);
}

void MenuScript::Start() {
  std::string stored = engine::PreferenceStore().GetString(PreferenceKeys::Language);
  // Copies the stored value into strLanguage too; an empty one leaves the current language alone.
  if (!stored.empty()) GameController::SetLanguage(stored);
  // Ends a pause still in force from the scene before.
  engine::Time::SetTimeScale(1);
}

void MenuScript::Update() {
  if (world().KeyDown("Escape")) engine::System::RequestQuit();
}
