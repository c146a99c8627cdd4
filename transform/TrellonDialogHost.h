#pragma once

#include <QString>

class QWidget;

// The file choosers and message boxes the dialog needs; tests answer them with a fake.
class TrellonDialogHost {
  public:
    virtual ~TrellonDialogHost() = default;
    // The chosen existing file, or an empty text when the user cancelled.
    virtual QString ChooseScript(QWidget* parent, const QString& currentPath) = 0;
    // The chosen file to write (overwriting confirmed), or an empty text on cancel.
    virtual QString ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                                   const QString& defaultSuffix, const QString& filter) = 0;
    // A message box with an OK button; a detail (what failed and why) goes into its detailed
    // text.
    virtual void ShowMessage(QWidget* parent, const QString& text, const QString& detail = {}) = 0;
};

// The real file dialogs and message boxes.
class QtTrellonDialogHost : public TrellonDialogHost {
  public:
    QString ChooseScript(QWidget* parent, const QString& currentPath) override;
    QString ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                           const QString& defaultSuffix, const QString& filter) override;
    void ShowMessage(QWidget* parent, const QString& text, const QString& detail = {}) override;
};
