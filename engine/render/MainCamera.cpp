// The enabled main cameras, newest last.
#include "engine/render/MainCamera.hpp"

#include <algorithm>
#include <vector>

namespace engine {
namespace {
// Lists the enabled main cameras in order of enabling; the last is current, and disabling it hands
// the view back to the one enabled before it.
std::vector<MainCamera*>& Enabled() {
    static std::vector<MainCamera*> list;
    return list;
}
}  // namespace

Node* MainCamera::Current() { return Enabled().empty() ? nullptr : Enabled().back()->node(); }

MainCamera* MainCamera::CurrentComponent() { return Enabled().empty() ? nullptr : Enabled().back(); }

void MainCamera::OnEnable() { Enabled().push_back(this); }

void MainCamera::OnDisable() { std::erase(Enabled(), this); }

}  // namespace engine
