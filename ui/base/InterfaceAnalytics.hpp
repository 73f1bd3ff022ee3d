// Once-per-user analytics events raised by the interface and the layers below the
// services (the start control pressed, the graphics quality detected, a story message
// shown, the tutorial's steps): they go to the sink the services install. Events raised
// before a sink exists (the quality is detected while the interface is being built) wait
// for it, a few at most.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace baseLogic {

class InterfaceAnalytics {
  public:
    using Sink = std::function<void(const std::string&)>;
    static constexpr std::size_t kMaxWaiting = 16;

    static void OnSinglePerUserEvent(const std::string& eventName) {
        if (sink_) {
            sink_(eventName);
            return;
        }
        if (waiting_.size() < kMaxWaiting) waiting_.push_back(eventName);
    }
    static void SetSink(Sink sink) {
        sink_ = std::move(sink);
        if (!sink_) return;
        std::vector<std::string> waiting = std::move(waiting_);
        waiting_.clear();
        for (const std::string& name : waiting) sink_(name);
    }
    static void Reset() {
        sink_ = nullptr;
        waiting_.clear();
    }

  private:
    static inline Sink sink_;
    static inline std::vector<std::string> waiting_;
};

}  // namespace baseLogic
