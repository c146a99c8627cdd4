#pragma once

#include <string>

// How the serial port shows its error boxes (error icon, OK button, no owner window). The engine
// forwards them to its dialog bridge; the call blocks until the user has pressed OK.
class SerialMessageBox {
  public:
    virtual ~SerialMessageBox() = default;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
};

// Writes "caption: text" to standard error; used when nobody supplies a message box.
class StderrSerialMessageBox : public SerialMessageBox {
  public:
    void ShowError(const std::string& text, const std::string& caption) override;
};
