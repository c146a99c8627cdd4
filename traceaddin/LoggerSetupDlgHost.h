#pragma once

#include <QString>

class QWidget;

// The message boxes of the setup dialog; tests answer them with a fake.
class LoggerSetupDlgHost {
  public:
    virtual ~LoggerSetupDlgHost() = default;
    // A modal message box owned by the dialog, captioned "Error", with an OK button.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// The real message boxes.
class QtLoggerSetupDlgHost : public LoggerSetupDlgHost {
  public:
    void ShowError(QWidget* parent, const QString& text) override;
};
