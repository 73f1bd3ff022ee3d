// Analytics: named custom events with values sent to the platform's analytics service;
// most are once-per-user events, sent at most once per installation ("singleEvent_" +
// name in the stored preferences), to trace how far players get. The desktop build's
// service writes each event as one JSON line into "analytics.jsonl" in the data
// directory; appending is crash-safe and a torn last line never breaks reading.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace baseLogic {

class IAnalyticsService {
  public:
    virtual ~IAnalyticsService() = default;
    // A custom event: its name and a map from string to value.
    virtual void CustomEvent(const std::string& name, const nlohmann::json& values) = 0;
};

class AnalyticController {
  public:
    static constexpr const char* kSingleEventPrefix = "singleEvent_";

    static void SetService(IAnalyticsService* service);
    static IAnalyticsService* Service() { return service_; }

    // Sent once per installation: "UserEvent" with "onSingleEvent" = the name. Without a
    // service nothing is marked as sent.
    static void OnSinglePerUserEvent(const std::string& eventName);
    static void QuestActivated(const std::string& questName);
    static void QuestComleted(const std::string& questName);

  private:
    static inline IAnalyticsService* service_ = nullptr;
};

// The desktop build's analytics service.
class JsonLinesAnalytics : public IAnalyticsService {
  public:
    static constexpr const char* kFileName = "analytics.jsonl";
    // The file in the current data directory.
    static std::filesystem::path FilePath();
    void CustomEvent(const std::string& name, const nlohmann::json& values) override;

    // Appends one line; a file whose last line was torn off first gets the line break it
    // lacks, so the torn text stays a line of its own. False (logged) when the disk refuses.
    static bool AppendLine(const std::filesystem::path& file, const std::string& line);
    struct ReadResult {
        std::vector<nlohmann::json> events;
        std::size_t skipped = 0;  // lines that were not a JSON object (a torn last line)
    };
    // Every whole event of the file (at most the last 16 MB are read).
    static ReadResult Read(const std::filesystem::path& file);
};

}  // namespace baseLogic
