// Scene markers that configure the knowledge base of a humanoid made by the
// ObjectCreator they sit under (as a child node): its service roles, and what it owns,
// how far it wanders from home and its starting level.
#pragma once

#include <string>
#include <vector>

#include "core/records/HumAIKnowelegeBase.hpp"
#include "core/records/IInitPoint.hpp"
#include "engine/scene/Component.hpp"

namespace QVTPC {

class HumanoidObject;
class ObjectCreator;

// {"_templates": ["trading" | "strengthTeacher" | "dexterityTeacher" | 0-2, ...]}
class AdderAITemplate : public engine::Component, public IInitPoint {
  public:
    std::vector<HumAIKnowelegeBase::HumAITemplates> _templates{HumAIKnowelegeBase::HumAITemplates::trading};
    void Configure(const nlohmann::json& config) override;
    void Init() override;
    void InitSecond() override {}
};

// {"_objCreators": ["World/InnBed", ...], "RandomHomePosition": 5, "AlternativeLevel": -1}
class AdderAIOwnObjs : public engine::Component, public IInitPoint {
  public:
    std::vector<std::string> _objCreators;  // scene paths of ObjectCreator markers
    float RandomHomePosition = 5.0f;
    int AlternativeLevel = -1;
    void Configure(const nlohmann::json& config) override;
    void Init() override {}
    void InitSecond() override;
};

// The humanoid made by the ObjectCreator on the parent of `node`, or nullptr.
HumanoidObject* HumanoidOfCreatorAbove(const engine::Node* node);
void RegisterAIComponents();

}  // namespace QVTPC
