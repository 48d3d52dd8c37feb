/*
 * Runs one document operation on a thread of its own. Start launches Execute, which waits for
 * playback to go idle and then calls the procedure on the document. On a cancellation or an error
 * it has the document abandon its transaction, and an error is turned into text and shown on the
 * UI thread. In every case it then posts OperationDone so the UI thread learns that the worker has
 * ended.
 */
#include "document/CThread.h"

#include <stdexcept>

#include "document/EOperationCancelled.h"
#include "document/Twavefile.h"
#include "platform/FailureText.h"
#include "platform/PlaybackIdle.h"

namespace kestrune {

CThread::CThread(Procedure procedure, Twavefile& document)
    : procedure(procedure), document(document) {}

CThread::~CThread() {
    Join();
}

void CThread::Start() {
    thread = std::thread([this] { Execute(); });
}

void CThread::Join() {
    // The join is skipped when called on the worker itself, because a thread joining itself would
    // throw.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void CThread::Execute() {
    exception = nullptr;
    PlaybackIdle.wait();
    try {
        procedure(document);
    } catch (const EOperationCancelled&) {
        // Asked for: nothing to show.
        document.AbandonTransaction();
        SetReturnValue(Failed);
    } catch (...) {
        exception = std::current_exception();
        document.AbandonTransaction();
        HandleException();
    }
    document.ui.post([doc = &document] { doc->OperationDone(); });
}

void CThread::HandleException() {
    const std::string message = FailureText(exception);
    document.ui.invoke([&] { document.ShowError(message); });
    exception = nullptr;
}

}  // namespace kestrune
