#include "app/ITunesBridge.h"

namespace kestrune {

void AddFileToITunes(const std::string&) {
    // Creating "iTunes.Application" needs COM automation, which this platform does not have.
    throw EITunesError("The automation object \"iTunes.Application\" is not available");
}

}  // namespace kestrune
