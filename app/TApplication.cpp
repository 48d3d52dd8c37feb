/*
 * Every event delivery runs inside a catch-all; an escaped exception's text goes to onError, or to
 * stderr when none is set.
 */
#include "app/TApplication.h"

#include <cstdio>
#include <exception>

#include "platform/FailureText.h"

namespace kestrune {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Report(FailureText(std::current_exception()));
    }
    // After a caught exception the event counts as unhandled.
    return false;
}

void TApplication::Report(const std::string& message) {
    if (onError)
        onError(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace kestrune
