#include "app/TApplication.h"

#include <cstdio>
#include <exception>

namespace kestrune {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("Unknown error");
    }
    return false;
}

void TApplication::Report(const std::string& message) {
    if (onError)
        onError(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace kestrune
