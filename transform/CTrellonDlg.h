#pragma once

#include "transform/TransformOptions.h"

#include <QDialog>
#include <QList>

#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TrellonDialogHost;

// The version as the about box and --version show it.
inline constexpr const char* kTrellonVersionText = "Trellon Version 1.7.0.1";

// Trellon's main window: pick a script, choose the output form and options, see the result
// at once in the preview, and save it.
class CTrellonDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CTrellonDlg(TrellonDialogHost& host, QWidget* parent = nullptr);

    void ChooseScript();
    // Shows the script's transform, as choosing it does ("Transform Failed" if it cannot be).
    void OpenScript(const QString& path);
    void OptionChanged();
    void SaveAs();
    void Clear();
    void ShowAbout();

  private:
    void CreateControls();
    void SetUpPreview();
    TransformOptions ReadControls() const;
    void WriteControls(const std::string& scriptPath, const std::string& preview);
    void AdjustCheckBoxes(OutputForm form);
    void ShowOptionsClearedByDataOnly();

    TrellonDialogHost& host_;
    std::string scriptPath_;
    QLineEdit* scriptPathEdit_ = nullptr;
    QButtonGroup* formGroup_ = nullptr;
    QCheckBox* packetsCountCheck_ = nullptr;
    QCheckBox* remarksCheck_ = nullptr;
    // The boxes that were checked when "Data only" cleared them and that are not checked again.
    QList<QCheckBox*> clearedByDataOnly_;
    QLabel* optionsNote_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
};
