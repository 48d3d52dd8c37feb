#pragma once

// The window's loudness texts. Pure functions; UI thread.

#include <QString>

#include "document/LoudnessMeter.h"

namespace kestrune {

// The selection panel's value, to one decimal with typographic minus signs:
// "−13.8 LUFS, peak −0.4 dBTP". Audio too short (under 400 ms) or too quiet to have an
// integrated loudness shows its peak alone ("Too quiet or short, peak −31.2 dBTP"); digital
// silence is "Silence".
QString LoudnessText(const Loudness& loudness);

// `text` with each ASCII hyphen-minus that stands before a digit as the typographic minus sign
// (U+2212): "gain -2.5 dB" → "gain −2.5 dB". Words with hyphens stay as they are.
QString WithMinusSigns(const QString& text);

}  // namespace kestrune
