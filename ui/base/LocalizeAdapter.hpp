// The one way the interface fetches texts: the translation of a key in the current
// language, laid out for display (right-to-left scripts reordered by FriBidi, numbers
// left as they are), or the key itself when there is none, which is logged once per key
// so a missing translation is seen on screen and in the log but never floods it.
#pragma once

#include <string>
#include <string_view>

#include "objects/ObjectsLinks.hpp"

namespace baseLogic {

class LocalizeAdapter {
  public:
    static std::string GetText(std::string_view key);
    // A right-to-left text (logical order, UTF-8) in display order, one line at a time.
    static std::string Visual(std::string_view logical);
    // Keys already reported as missing (tests).
    static void ResetMissing();
};

// Same as LocalizeAdapter::GetText.
inline std::string Localize(std::string_view key) {
    return LocalizeAdapter::GetText(key);
}

}  // namespace baseLogic
