#pragma once

#include <QDialog>

// Corvane's about box: the program icon, its version and an OK button.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
