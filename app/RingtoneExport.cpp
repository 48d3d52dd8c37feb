/*
 * Holds one ringtone request at a time: Start hands the range to the document and enters Writing,
 * and Finished, called when the operation ends, returns to Idle and only then does the optional
 * hand-off. A Finished that arrives while Idle is ignored.
 */
#include "app/RingtoneExport.h"

#include <exception>
#include <utility>

#include "app/IDialogs.h"
#include "document/Twavefile.h"

namespace kestrune {

RingtoneExport::RingtoneExport(Twavefile& document, IDialogs& dialogs,
                               std::function<void(const std::string&)> addToITunes)
    : document(document), dialogs(dialogs), addToITunes(std::move(addToITunes)) {}

bool RingtoneExport::Start(const std::string& path, std::uint32_t start, std::uint32_t end,
                           const Options& options) {
    if (state != State::Idle) return false;
    // Recorded before the document is asked, so LastPath names even a request the document
    // refused.
    lastPath = path;
    if (!document.SaveRange(path, start, end, options.title, options.edgeFadeFrames)) return false;
    toITunes = options.toITunes;
    state = State::Writing;
    return true;
}

void RingtoneExport::Finished(bool succeeded) {
    if (state != State::Writing) return;
    // Already Idle when the hand-off callback runs, so a Start made from it is accepted.
    state = State::Idle;
    if (succeeded) lastWritten = lastPath;
    if (!succeeded || !toITunes) return;
    try {
        addToITunes(lastPath);
    } catch (const std::exception&) {
        dialogs.MessageBox("Could not connect to iTunes", "External error", TMsgIcon::Error);
    }
}

}  // namespace kestrune
