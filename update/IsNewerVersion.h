#pragma once

// Version texts: four dot-separated decimal numbers such as "1.2.3.4".

#include <QString>
#include <cstdint>
#include <optional>

namespace kestrune {

// The weight of a version text a.b.c.d: a × 1000000 + b × 10000 + c × 100 + d. Numbers of 100 or
// more in the last three places spill into the place before. Nothing when the text is not exactly
// four dot-separated decimal numbers (digits only, each at most 2147483647).
std::optional<std::int64_t> VersionWeight(const QString& text);

// True when `published` weighs more than `own`, so 1.3.0.0 is newer than 1.2.99.99 and (through
// the spill) 1.2.3.150 newer than 1.2.4.0. False when either text is not a version.
bool IsNewerVersion(const QString& published, const QString& own);

}  // namespace kestrune
