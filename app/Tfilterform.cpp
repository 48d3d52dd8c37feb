#include "app/Tfilterform.h"

#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrune {

// An integer field with up and down arrows (step 1). Unlike a plain QSpinBox it accepts any
// typed integer and applies its bounds when the value is read, stepped or left, so a number typed
// beyond a bound is not refused key by key but becomes the bound.
class TSpinEdit : public QSpinBox {
  public:
    explicit TSpinEdit(QWidget* parent) : QSpinBox(parent) {
        QSpinBox::setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        connect(this, &QSpinBox::editingFinished, this, [this] { SetValue(Value()); });
    }

    // Stores the bounds without touching the value. Equal bounds mean no bounds.
    void SetBounds(int minimum, int maximum) {
        minValue_ = minimum;
        maxValue_ = maximum;
    }

    int Value() const {
        bool ok = false;
        const int typed = text().trimmed().toInt(&ok, 10);
        return Checked(ok ? typed : minValue_);
    }
    void SetValue(int value) { QSpinBox::setValue(Checked(value)); }

    void stepBy(int steps) override {
        const std::int64_t stepped = std::int64_t{Value()} + steps;
        SetValue(static_cast<int>(std::clamp<std::int64_t>(stepped, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max())));
        selectAll();
    }

  protected:
    StepEnabled stepEnabled() const override {
        if (!Bounded()) return StepUpEnabled | StepDownEnabled;
        const int value = Value();
        StepEnabled enabled = StepNone;
        if (value < std::max(minValue_, maxValue_)) enabled |= StepUpEnabled;
        if (value > std::min(minValue_, maxValue_)) enabled |= StepDownEnabled;
        return enabled;
    }

  private:
    bool Bounded() const { return minValue_ != maxValue_; }
    int Checked(int value) const {
        if (!Bounded()) return value;
        return std::clamp(value, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    }

    int minValue_ = 1;
    int maxValue_ = 200;
};

Tfilterform::Tfilterform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("filterform"));
    setWindowTitle(QStringLiteral("Effect"));
    setFixedSize(323, 76);

    ValueName = new QGroupBox(QStringLiteral(" Param Name"), this);
    ValueName->setObjectName(QStringLiteral("ValueName"));
    ValueName->setGeometry(8, 8, 137, 60);

    ValueEdit = new TSpinEdit(ValueName);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    ValueEdit->setGeometry(24, 22, 85, 22);
    ValueEdit->SetBounds(1, 200);
    ValueEdit->SetValue(1);

    OkButton = new QPushButton(QStringLiteral("&Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setGeometry(159, 24, 75, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(240, 24, 75, 25);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

Tfilterform::~Tfilterform() = default;

void Tfilterform::setproperties(const QString& caption, const QString& valueName, int value,
                                int maximum, int minimum) {
    setWindowTitle(caption);
    ValueName->setTitle(valueName);
    ValueEdit->SetBounds(minimum, maximum);
    ValueEdit->SetValue(value);
}

std::optional<int> Tfilterform::execute() {
    exec();
    return resultValue();
}

std::optional<int> Tfilterform::resultValue() const {
    if (result() != QDialog::Accepted) return std::nullopt;
    return value();
}

int Tfilterform::value() const {
    return ValueEdit->Value();
}

void Tfilterform::done(int result) {
    // The field shows what was taken, also when it still holds a number beyond the bounds.
    ValueEdit->SetValue(ValueEdit->Value());
    QDialog::done(result);
}

void Tfilterform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing replaces the proposed value.
    ValueEdit->setFocus();
    ValueEdit->selectAll();
}

}  // namespace kestrune
