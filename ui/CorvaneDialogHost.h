#pragma once

#include "engine/MessageKind.h"

#include <QString>

class QDialog;
class QWidget;

// The file choosers, message boxes and modal dialogs of Corvane's dialog; tests answer them with
// a fake.
class CorvaneDialogHost {
  public:
    virtual ~CorvaneDialogHost() = default;
    // The HEX file to use, or an empty text on cancel. It need not exist: a read-back writes it.
    virtual QString ChooseHexFile(QWidget* parent) = 0;
    // Where to save the script of Script File mode, or with svf the SVF file of its mode
    // (overwriting confirmed), or an empty text.
    virtual QString ChooseScriptFile(QWidget* parent, bool svf) = 0;
    // A modal message box with the icon and buttons of the kind; the button pressed. A detail
    // (what failed and why) goes into the box's detailed text.
    virtual MessageButton ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                                      MessageKind kind, const QString& detail = {}) = 0;
    virtual void RunModal(QDialog& dialog) = 0;
};

// The real file dialogs and message boxes.
class QtCorvaneDialogHost : public CorvaneDialogHost {
  public:
    QString ChooseHexFile(QWidget* parent) override;
    QString ChooseScriptFile(QWidget* parent, bool svf) override;
    MessageButton ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                              MessageKind kind, const QString& detail = {}) override;
    void RunModal(QDialog& dialog) override;
};
