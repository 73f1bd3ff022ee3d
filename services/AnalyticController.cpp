// Once-per-user and quest events, and the JSON-lines file of the desktop build.
#include "services/AnalyticController.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/Application.hpp"
#include "engine/platform/Log.hpp"
#include "engine/platform/PlayerPrefs.hpp"
#include "services/LocalDateTime.hpp"

namespace baseLogic {

void AnalyticController::SetService(IAnalyticsService* service) {
    // Not owned: the service must outlive its registration or be unset first.
    service_ = service;
}

void AnalyticController::OnSinglePerUserEvent(const std::string& eventName) {
    if (!service_) return;
    const std::string key = kSingleEventPrefix + eventName;
    // The stored flag is the whole memory of what was sent: the event "x" is kept under
    // "singleEvent_x". It is set before the service is called, so an event whose write fails is
    // not sent again.
    if (engine::PlayerPrefs::GetInt(key, 0) != 0) return;
    engine::PlayerPrefs::SetInt(key, 1);
    service_->CustomEvent("UserEvent", {{"onSingleEvent", eventName}});
}

void AnalyticController::QuestActivated(const std::string& questName) {
    if (service_) service_->CustomEvent("quest", {{"activated", questName}});
}

void AnalyticController::QuestComleted(const std::string& questName) {
    if (service_) service_->CustomEvent("quest", {{"completed", questName}});
}

// ---- the JSON-lines file ---------------------------------------------------------------------

std::filesystem::path JsonLinesAnalytics::FilePath() {
    return engine::Application::persistentDataPath() / kFileName;
}

void JsonLinesAnalytics::CustomEvent(const std::string& name, const nlohmann::json& values) {
    const nlohmann::json line = {{"time", LocalDateTime::SystemNow().ToString()}, {"event", name}, {"values", values}};
    // An indent of -1 keeps the object on one line, and JSON escapes line breaks inside strings,
    // so one event is exactly one line. The replace handler substitutes invalid UTF-8, where the
    // default would throw.
    AppendLine(FilePath(), line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool JsonLinesAnalytics::AppendLine(const std::filesystem::path& file, const std::string& line) {
    // Read access is needed too, for the look at the last byte below. O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        engine::Debug::LogError("Analytics: cannot open " + file.string() + ": " + std::strerror(errno));
        return false;
    }
    std::string out;
    struct stat st {};
    // An empty file has no last byte to look at. Where the file ends in a torn {"a":1 the output
    // begins with a line break, so the new event does not run into it.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // Preset to a line break, so a failed read adds nothing.
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') out += '\n';
    }
    out += line;
    out += '\n';
    // One write of the whole line (appends are atomic against other appenders); a crash
    // mid-way leaves at most a torn last line, which the reader skips.
    std::size_t done = 0;
    bool ok = true;
    while (done < out.size()) {
        // A write may take only part of the bytes, so the loop goes on from done. An interrupted
        // call is repeated, and a return of 0 counts as failure so that the loop cannot spin
        // forever.
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Waits for the disk, so the caller is held up once per event.
    if (ok) ::fdatasync(fd);
    ::close(fd);
    if (!ok) engine::Debug::LogError("Analytics: cannot write " + file.string() + ": " + std::strerror(errno));
    return ok;
}

JsonLinesAnalytics::ReadResult JsonLinesAnalytics::Read(const std::filesystem::path& file) {
    ReadResult r;
    constexpr std::uintmax_t kMax = 16u * 1024u * 1024u;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives the same empty result as one without events.
    if (fd < 0) return r;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
        // A 20 MB file is read from the 4 MB mark, so the newest events are the ones kept.
        const std::uintmax_t from = size > kMax ? size - kMax : 0;
        text.resize(static_cast<std::size_t>(size - from));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // If the file shrank or a read failed, the unread tail would be zero bytes; it is cut off
        // here.
        text.resize(got);
        // A read that starts inside the file drops the partial first line.
        if (from > 0) {
            const auto nl = text.find('\n');
            // Without any line break the whole text is part of one cut line, so nothing is kept.
            text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
        }
    }
    ::close(fd);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // With exceptions turned off, bad text comes back as a discarded value, so one torn line
        // costs only itself. Empty lines are passed over without being counted.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            ++r.skipped;
            continue;
        }
        r.events.push_back(std::move(j));
    }
    return r;
}

}  // namespace baseLogic
