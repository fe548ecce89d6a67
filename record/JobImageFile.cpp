/*
 * Writes the job's text to a temporary file under a fresh name and removes it on destruction; file
 * errors end up in a flag or are ignored.
 */
#include "record/JobImageFile.h"

#include <fstream>

#include "record/SqliteRecord.h"

JobImageFile::JobImageFile(const std::string& text) {
    std::error_code ec;
    path_ =
        std::filesystem::temp_directory_path(ec) / ("duplicon-job-" + NewRecordId().substr(0, 12) + ".pkf");
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
    written_ = static_cast<bool>(out.flush());
}

JobImageFile::~JobImageFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}
