/*
 * Holds the one preference store in a static; replacing it assigns in place, so earlier references
 * stay valid.
 */
#include "engine/prefs/Store.hpp"

namespace engine {
namespace {
Prefs& Slot() {
  static Prefs store;
  return store;
}
}  // namespace

Prefs& PreferenceStore() { return Slot(); }
void SetPreferenceStore(Prefs store) { Slot() = std::move(store); }

}  // namespace engine
