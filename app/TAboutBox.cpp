/*
 * Builds the About dialog: an icon on the left, a column of product name, description, version and
 * an update link on the right, and an OK button below. Every text comes from the TVersionCheck
 * given to the constructor, which must outlive the dialog since only a pointer to it is kept.
 * Activating the link sets that check's NoUpdatesDlg flag and then starts its Check.
 */
#include "app/TAboutBox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "update/TVersionCheck.h"

namespace kestrune {

TAboutBox::TAboutBox(TVersionCheck& check, QWidget* parent)
    : QDialog(parent), versionCheck(&check) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About ") + check.ProductName());
    // With show() the other windows stay usable; exec() would still block.
    setModal(false);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("AboutIcon"));
    icon->setPixmap(QIcon(QStringLiteral(":/icons/create.svg")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    icon->setAccessibleName(QStringLiteral("Kestrune icon"));

    ProductLabel = new QLabel(check.ProductName(), this);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    ProductLabel->setAccessibleName(QStringLiteral("Product name"));
    QFont big = ProductLabel->font();
    big.setPixelSize(20);
    big.setBold(true);
    ProductLabel->setFont(big);
    DescriptionLabel = new QLabel(check.ProductDescription(), this);
    DescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    DescriptionLabel->setAccessibleName(QStringLiteral("Description"));
    VersionLabel = new QLabel(QStringLiteral("Product Version: ") + check.FileVersion(), this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setAccessibleName(QStringLiteral("Product Version"));
    // Selectable so the version text can be copied.
    VersionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The href itself is never opened: linkActivated goes to CheckForUpdatesClick whatever the
    // target, and external links are not enabled on this label.
    UpdateLink = new QLabel(QStringLiteral("<a href=\"#update\">Check for updates...</a>"), this);
    UpdateLink->setObjectName(QStringLiteral("UpdateLink"));
    UpdateLink->setAccessibleName(QStringLiteral("Check for updates..."));
    UpdateLink->setTextFormat(Qt::RichText);
    UpdateLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(UpdateLink, &QLabel::linkActivated, this, [this] { CheckForUpdatesClick(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setAccessibleName(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout();
    texts->addWidget(ProductLabel);
    texts->addWidget(DescriptionLabel);
    texts->addSpacing(8);
    texts->addWidget(VersionLabel);
    texts->addWidget(UpdateLink);
    texts->addStretch(1);
    auto* row = new QHBoxLayout();
    row->addWidget(icon);
    row->addSpacing(12);
    row->addLayout(texts, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
    // Computed after every layout is in place: the hint's height is kept and the width is raised
    // to at least 320 pixels, and the user cannot resize the dialog.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void TAboutBox::CheckForUpdatesClick() {
    if (!versionCheck) return;
    // Set before Check runs so that this check reads it.
    versionCheck->NoUpdatesDlg = true;
    versionCheck->Check();
}

}  // namespace kestrune
