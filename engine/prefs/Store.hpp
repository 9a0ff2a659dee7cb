#pragma once
// The program's one preference store. The program opens it at start-up; until then (and in
// tests that do not open one) it is an empty store without a file.
#include "engine/prefs/Prefs.hpp"

namespace engine {

Prefs& PreferenceStore();
// Replaces the store (the program at start-up, tests with their own file).
void SetPreferenceStore(Prefs store);

}  // namespace engine
