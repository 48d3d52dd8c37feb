#pragma once

// The program's QApplication: an exception escaping any event handler is shown in the standard
// error message box and the program goes on, instead of leaving the event loop.

#include <QApplication>
#include <functional>
#include <string>

namespace kestrune {

class TApplication : public QApplication {
    Q_OBJECT

  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an escaped exception's message; without it the message goes to stderr.
    std::function<void(const std::string&)> onError;

  private:
    void Report(const std::string& message);
};

}  // namespace kestrune
