/*
 * Keeps the session's devices in memory and, when a path is set, appends a CSV line for each one.
 * Add is the centre: it stamps the record, counts it, tries the file and then stores the entry, so
 * the list stays complete even when the file fails. The file state is the path, the open log and a
 * failed flag, which SetFile clears and FileFailed or a failed Add sets. The remaining functions
 * turn entries and counts into text.
 */
#include "app/DeviceLog.h"

#include <filesystem>

#include "bus/Platform.h"
#include "store/FilePlatform.h"

DeviceLog::DeviceLog() = default;
DeviceLog::~DeviceLog() = default;

std::string DeviceLog::Add(const RunContext& run, DeviceRecord record) {
    DeviceLogEntry entry{IsoTime(Now()), std::move(record)};
    const Result result = entry.record.result;
    // Exactly one counter moves per record. The test for the reason "source" has to come before
    // the plain Refused one, which would otherwise take it.
    if (IsCopy(result))
        ++counts_.copied;
    else if (result == Result::Matches)
        ++counts_.matched;
    else if (result == Result::Refused && entry.record.reason == "source")
        ++counts_.passedOver;  // the master met on the bus is no refusal, as a gang counts it
    else if (result == Result::Refused)
        ++counts_.refused;
    else if (result == Result::VerifyFailed)
        ++counts_.verifyFailed;
    else
        ++counts_.failed;
    std::string error;
    if (!path_.empty() && !fileFailed_) {
        // Opened at the first device, so choosing a file that is never used
        // leaves no empty log behind.
        if (!file_) {
            file_ = std::make_unique<RunLog>();
            if (!file_->Open(path_, error)) file_.reset();
        }
        // After a failed open the pointer is null, so this is skipped and the open's error is
        // kept.
        if (file_ && !file_->Add(CsvLine(entry.time, run, entry.record))) {
            error = file_->Error();
            file_.reset();
        }
        // Once set, later calls skip the file and return "", so the caller hears of a failure
        // once.
        fileFailed_ = !error.empty();
        fileError_ = error;
        if (fileFailed_) ++version_;
    }
    // Moved only now, because the CSV line above still reads the entry.
    entries_.push_back(std::move(entry));
    ++version_;
    return error;
}

// Entries and counts stay; choosing the same path again also clears a failure.
void DeviceLog::SetFile(const std::string& path) {
    if (file_) file_->Close();
    file_.reset();
    path_ = path;
    fileFailed_ = false;
    fileError_.clear();
    ++version_;
}

// The path is kept, which is what makes Stopped() true rather than reading as no file chosen.
void DeviceLog::FileFailed(const std::string& error) {
    if (file_) file_->Close();
    file_.reset();
    fileFailed_ = true;
    fileError_ = error;
    ++version_;
}

std::string DeviceLog::CheckFile(const std::string& path) {
    const auto file = Utf8Path(path);
    const std::string cannot = "cannot log to " + path + ": ";
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_regular_file(status)) return cannot + "it is not a regular file";
        // Opened for writing and closed again at once: nothing is written.
        int fd = -1;
        if (const int error = fileio::OpenForUpdate(file, fd); error != 0)
            return cannot + fileio::Reason(error);
        fileio::Close(fd);
        return "";
    }
    // A bare name such as "log.csv" has no parent path, so the current folder is tested.
    auto folder = file.parent_path();
    if (folder.empty()) folder = ".";
    if (!std::filesystem::is_directory(folder, ec))
        return cannot + "the folder " + PathText(folder) + " does not exist";
    if (!fileio::FolderTakesFiles(folder))
        return cannot + "no file can be made in the folder " + PathText(folder);
    return "";
}

std::string DeviceLog::Outcome(const DeviceRecord& r) {
    switch (r.result) {
        case Result::Verified:
            return "verified";
        case Result::Written:
            return "written, not read back";
        case Result::Matches:
            return "matches the image";
        case Result::VerifyFailed:
            return "verify failed: " + r.reason;
        case Result::Refused:
            if (r.reason == "source") return "passed over: the image's master";
            return "refused: " + r.reason;
        case Result::Failed:
        case Result::Interrupted:
        case Result::Read:
            break;
    }
    return std::string(ResultWord(r.result)) + ": " + r.reason;
}

// For that time, the 8 characters from position 11 give "09:30:05", hence the minimum length of
// 19; a shorter time is shown whole.
std::string DeviceLog::Line(const DeviceLogEntry& entry) {
    // The time of day of 2026-12-15T09:30:05+01:00.
    const std::string clock = entry.time.size() >= 19 ? entry.time.substr(11, 8) : entry.time;
    const std::string type = entry.record.type.empty() ? "" : entry.record.type + "  ";
    return clock + "  " + entry.record.rom + "  " + type +
           (entry.finished ? Outcome(entry.record) : "copying");
}

// Devices passed over are left out, and matches appear only when there are some.
std::string DeviceLog::CountsText() const {
    std::string text = std::to_string(counts_.copied) + " copied, " + std::to_string(counts_.refused) +
                       " refused, " + std::to_string(counts_.failed) + " failed, " +
                       std::to_string(counts_.verifyFailed) + " verify failed";
    if (counts_.matched > 0) text += ", " + std::to_string(counts_.matched) + " matched";
    return text;
}
