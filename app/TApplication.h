#pragma once

// The program's QApplication: an exception escaping any event handler is shown in the standard
// error message box and the program goes on, instead of leaving the event loop.

#include <QApplication>

namespace kestrune {

class IDialogs;

class TApplication : public QApplication {
    Q_OBJECT

  public:
    TApplication(int& argc, char** argv, IDialogs& dialogs);
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    IDialogs& dialogs;
};

}  // namespace kestrune
