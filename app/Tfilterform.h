#pragma once

// Tfilterform: the small modal dialog that asks for an effect's one numeric parameter (a
// duration, a percentage). The window creates it once and prepares it with setproperties before
// each use; it keeps captions, bounds and value until the next setproperties.
//
// Its spin edit "ValueEdit" takes any typed integer and holds it within the bounds when read, so
// typing 250 where 200 is the most gives 200.
//
// Threads: UI thread only.

#include <QDialog>
#include <QString>
#include <optional>

class QGroupBox;
class QPushButton;

namespace kestrune {

class TSpinEdit;

class Tfilterform : public QDialog {
    Q_OBJECT

  public:
    explicit Tfilterform(QWidget* parent = nullptr);
    ~Tfilterform() override;

    // Sets the dialog's caption and the group's caption, stores the bounds as given, then sets
    // `value`, held within them. Equal bounds (0 and 0 in practice) mean no bounds.
    void setproperties(const QString& caption, const QString& valueName, int value, int maximum,
                       int minimum);

    // Shows the dialog modally: the value when closed with OK, nothing on Cancel.
    std::optional<int> execute();
    // After the dialog has closed (also when shown with open()): the value when it was closed
    // with OK, nothing otherwise.
    std::optional<int> resultValue() const;

    // The value the spin edit holds: its text read as a decimal integer, or the minimum when the
    // text is not a number, held within the bounds.
    int value() const;

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QGroupBox* ValueName;
    TSpinEdit* ValueEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

}  // namespace kestrune
