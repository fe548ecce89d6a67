// The About box's contents: the program's name and version and the version
// texts of the installed driver, gathered once when the box is created.
#pragma once

#include <string>
#include <vector>

#include "bus/Driver.h"

constexpr const char* AboutVersionText = "Version 3.10Beta9";

// The box's caption: the program name followed by " About".
std::string AboutCaption(const std::string& ProgramName);

// "Main Driver: <text>" first, then "Type <t>: <text>" for each port type
// 0..15, in ascending order, whose driver answers (OvGetTypeVersion above 0).
// A table entry that is not set counts as a driver that does not answer.
std::vector<std::string> AboutVersionRows(const DriverTable& driver);
