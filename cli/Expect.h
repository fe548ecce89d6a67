// --expect FINGERPRINT: the released image's fingerprint, which the image in
// hand must have before anything is written or kept.
#pragma once

#include <optional>
#include <string>

#include "app/PkGenCore.h"
#include "cli/Args.h"

// Nullopt when --expect is absent (`out` stays empty) or well formed (`out`
// holds it in lower case); otherwise the usage status, the reason said.
std::optional<int> ParseExpectOption(const Args& a, std::string& out);

// Nullopt when nothing is expected or the image in hand is it; otherwise
// the refusal, naming both fingerprints.
std::optional<std::string> ExpectRefusal(PkGenCore& core, const std::string& expected);
