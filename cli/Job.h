// Jobs from the command line: a batch opened in the record, its image and
// settings taken from there by every station that writes for it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "cli/Args.h"
#include "record/Record.h"

// job open NAME, job status NAME, job close NAME.
int JobCommand(const Args& a);
// write --job NAME: the job's image and settings, on one port or a gang.
int JobWrite(const Args& a);
// A device of another type than the job requires: the refusal's reason and
// message; nullopt when the job takes it.
std::optional<std::pair<std::string, std::string>> JobTypeGuard(const Job& job, const std::string& rom);
// What the record has to tell the operator, said on standard error.
void TellNotices(ProductionRecord& record);
