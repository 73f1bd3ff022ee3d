// Whether a character's use of an interactive object can start, and a use that tells the
// player why it did not. The game's own refusals (a lock, somebody else using the thing,
// missing strength) already raise the user's interaction failure, which the HUD shows;
// the rest (out of reach, a person with nothing to say, a thing gone meanwhile) would
// otherwise end in silence, so they are told here.
#pragma once

#include <string>

namespace QVTPC {

class HumanoidObject;
class InteractiveObject;

namespace UseRules {

// The text key of what keeps `user` from using `obj` now, empty when nothing known does.
// Asks only: changes nothing and raises no event (the object's own checks, which may,
// still run when the use starts).
std::string Obstacle(HumanoidObject& user, InteractiveObject& obj);

// Whether `user`'s use of the record `objId` took: the object is in use by `user`, the
// item is carried by `user`, or the goods pile was gathered (and so is gone).
bool Took(const HumanoidObject& user, int objId, bool wasThere);

// Starts `user`'s use of `objId` now. When it did not take and the player is the user,
// the player is told why (unless the object's own check already raised a failure, which
// the HUD shows). Returns the reason's text key, empty when the use took.
std::string StartAndTell(HumanoidObject& user, int objId);

}  // namespace UseRules

}  // namespace QVTPC
