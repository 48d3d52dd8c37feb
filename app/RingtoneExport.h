#pragma once

// "Create!" after its checks: the ringtone is written as a document operation, and when the
// operation reports back a ringtone that was written goes on to iTunes when that was asked for.
//
//   Idle ──Start──► Writing ──Finished(ok)──► (iTunes hand-off when asked) ──► Idle
//                           └─Finished(failed)──────────────────────────────► Idle
//
// Threads: UI thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace kestrune {

class IDialogs;
class Twavefile;

class RingtoneExport {
  public:
    enum class State { Idle, Writing };

    // `addToITunes` hands a written file to iTunes and throws when it cannot.
    RingtoneExport(Twavefile& document, IDialogs& dialogs,
                   std::function<void(const std::string&)> addToITunes);
    RingtoneExport(const RingtoneExport&) = delete;
    RingtoneExport& operator=(const RingtoneExport&) = delete;

    State Current() const noexcept { return state; }
    // The full path of the ringtone most recently asked for.
    const std::string& LastPath() const noexcept { return lastPath; }

    // Starts writing frames [start, end) to `path`; whether the document took the request (an
    // empty range or a busy document does not). `toITunes`: hand the file on once written.
    bool Start(const std::string& path, std::uint32_t start, std::uint32_t end, bool toITunes);
    // The document's operation has ended. Only a ringtone that was written goes to iTunes;
    // "Could not connect to iTunes" when the hand-off fails.
    void Finished(bool succeeded);

  private:
    Twavefile& document;
    IDialogs& dialogs;
    std::function<void(const std::string&)> addToITunes;
    State state = State::Idle;
    bool toITunes = false;
    std::string lastPath;
};

}  // namespace kestrune
