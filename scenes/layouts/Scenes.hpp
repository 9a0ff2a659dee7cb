#pragma once
// The scene build list of the application: the home scene at position 0, then the named scenes.
namespace engine {
class Object;
class World;
}  // namespace engine

namespace melodaria {

void RegisterScenes(engine::World& world);
void BuildHomeScene(engine::Object& root);

}  // namespace melodaria
