#include "ui/CAboutDlg.h"

#include "ui/CorvaneArtwork.h"
#include "ui/CorvaneVersion.h"
#include "ui/DialogUnits.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle("About Corvane");
    DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    QRect iconRect = units.Rect(28, 14, 20, 20);
    // The pixmap is requested at the converted size, so it fits the label without scaling.
    icon->setPixmap(ProgramIcon().pixmap(iconRect.size()));
    icon->setGeometry(iconRect);

    auto* version = new QLabel(kCorvaneVersionText, this);
    version->setObjectName("version");
    version->setGeometry(units.Rect(70, 13, 140, 8));
    auto* purpose = new QLabel("Flash update for Bluetooth controller boards", this);
    purpose->setObjectName("purpose");
    purpose->setGeometry(units.Rect(70, 25, 140, 8));

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    ok->setGeometry(units.Rect(83, 42, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // The controls are placed by hand with no layout to move them, so the window must not be
    // resized.
    setFixedSize(units.Size(218, 63));
}
