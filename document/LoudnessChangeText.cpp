/*
 * Writes one sentence about a loudness normalisation: a fixed note when the range had no
 * measurable loudness, otherwise the loudness reached, naming the true peak and the capped gain
 * when the ceiling stopped it.
 */
#include "document/LoudnessChangeText.h"

#include <cmath>
#include <cstdio>

namespace kestrune {

std::string LoudnessChangeText(const Twavefile::LoudnessChangeResult& r) {
    if (!std::isfinite(r.before.integrated))
        return "The range is too short or too quiet to measure its loudness; its level was left "
               "as it is.";
    // Loudness reached, from the measurement and the gain: -20.0 LUFS measured plus +6.0 dB gives
    // -14.0.
    const double after = r.before.integrated + r.gainDb;
    char text[256];
    if (r.limited)
        std::snprintf(text, sizeof text,
                      "Loudness %.1f LUFS, short of the %.1f LUFS asked for: the true peak "
                      "(%.1f dBTP before) may not pass %.0f dBTP, so the gain stopped at "
                      "%+.1f dB.",
                      after, r.targetLufs, r.before.truePeak, Twavefile::LoudnessCeiling, r.gainDb);
    else
        std::snprintf(text, sizeof text, "Loudness %.1f LUFS (was %.1f LUFS; gain %+.1f dB).",
                      after, r.before.integrated, r.gainDb);
    return text;
}

}  // namespace kestrune
