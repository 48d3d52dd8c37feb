#pragma once

// What a loudness normalisation did, in one sentence for a person: the loudness reached, and above
// all whether the true-peak ceiling stopped the gain short of the target. The command line prints
// it; the window shows it on its feedback line. Numbers in ASCII ("-14.0 LUFS"). Pure; any thread.

#include <string>

#include "document/Twavefile.h"

namespace kestrune {

std::string LoudnessChangeText(const Twavefile::LoudnessChangeResult& change);

}  // namespace kestrune
