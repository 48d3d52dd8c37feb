#include "app/TApplication.h"

#include <exception>

#include "app/IDialogs.h"

namespace kestrune {

TApplication::TApplication(int& argc, char** argv, IDialogs& dialogs)
    : QApplication(argc, argv), dialogs(dialogs) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        dialogs.ShowError(e.what());
    } catch (...) {
        dialogs.ShowError("Unknown error");
    }
    return false;
}

}  // namespace kestrune
