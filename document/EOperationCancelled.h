#pragma once

// Raised on a document's worker when the operation was asked to stop (Twavefile::Cancel): the
// operation ends as a failure that is not an error to show, and leaves no file behind.

#include <stdexcept>

namespace kestrune {

class EOperationCancelled : public std::runtime_error {
  public:
    EOperationCancelled() : std::runtime_error("Interrupted") {}
};

}  // namespace kestrune
