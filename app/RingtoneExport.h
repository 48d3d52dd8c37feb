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

    // What a ringtone carries besides the audio.
    struct Options {
        std::string title;                 // its title tag; empty: the file's name
        std::uint32_t edgeFadeFrames = 0;  // fades at both ends (Twavefile::SaveRange)
        bool toITunes = false;             // hand the file on once written
    };

    State Current() const noexcept { return state; }
    // The full path of the ringtone most recently asked for.
    const std::string& LastPath() const noexcept { return lastPath; }
    // The full path of the ringtone most recently written whole; empty before the first.
    const std::string& LastWritten() const noexcept { return lastWritten; }

    // Starts writing frames [start, end) to `path` in the format its extension names; whether
    // the document took the request (an empty range or a busy document does not). The
    // document's audio is never changed by it.
    bool Start(const std::string& path, std::uint32_t start, std::uint32_t end,
               const Options& options);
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
    std::string lastWritten;
};

}  // namespace kestrune
