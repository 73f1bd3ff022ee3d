// Scene components that build the starting world of a new game implement this: every
// point's Init runs first, in hierarchy order, then every point's InitSecond.
#pragma once

namespace QVTPC {

class IInitPoint {
  public:
    virtual ~IInitPoint() = default;
    virtual void Init() = 0;
    virtual void InitSecond() = 0;
};

}  // namespace QVTPC
