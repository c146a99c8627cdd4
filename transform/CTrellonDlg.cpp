#include "transform/CTrellonDlg.h"

#include "common/FailureText.h"
#include "transform/SaveOutput.h"
#include "transform/ScriptStem.h"
#include "transform/TransformScript.h"
#include "transform/TrellonDialogHost.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QStringList>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewTabDialogUnits = 16;

// Script remarks are 8-bit text: shown as UTF-8 where valid, otherwise byte for byte.
QString TextFromBytes(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder does its work when its result is turned into a QString, so hasError can only be
    // asked afterwards. One bad byte switches the whole text to Latin-1: a lone E9 between ASCII
    // letters makes the text invalid as UTF-8 and then shows as é.
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Only the preview passes through here; SaveAs writes the transform's text with its line ends
    // untouched.
    text.replace("\r\n", "\n");
    return text;
}

QString SaveFilter(OutputForm form) {
    return form == OutputForm::NorvikScript ? "script Files (*.script);;All Files (*)"
                                            : "C Files (*.c);;All Files (*)";
}

QIcon ProgramIcon() {
    return QIcon(":/icons/trellon.svg");
}

} // namespace

CTrellonDlg::CTrellonDlg(TrellonDialogHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      host_(host) {
    // Registers the compiled-in resources before ProgramIcon looks up its ":/" path. Without the
    // call, resources linked from a static library may be dropped by the linker and the icon would
    // come out empty.
    Q_INIT_RESOURCE(resources);
    setWindowTitle("Trellon");
    setWindowIcon(ProgramIcon());
    CreateControls();
    SetUpPreview();

    // Linux window managers offer no system menu to extend, so the about entry lives in the
    // dialog's own context menu.
    auto* about = new QAction("&About Trellon...", this);
    connect(about, &QAction::triggered, this, &CTrellonDlg::ShowAbout);
    // The ActionsContextMenu policy builds the menu from the widget's own action list, so the
    // action has to be added as well as parented.
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CTrellonDlg::CreateControls() {
    auto* pathLabel = new QLabel("Current Script:", this);
    scriptPathEdit_ = new QLineEdit(this);
    scriptPathEdit_->setObjectName("scriptPath");
    scriptPathEdit_->setReadOnly(true);
    // A read-only line edit still looks like one to type into; the window's colour behind the
    // text says it is not.
    QPalette readOnly = scriptPathEdit_->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    scriptPathEdit_->setPalette(readOnly);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("browse");
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("...") * 4);

    formGroup_ = new QButtonGroup(this);
    const char* formTexts[] = {"Create &single dimensional array",
                               "Create &double dimensional array", "Create &Norvik Format",
                               "&Data only"};
    auto* forms = new QVBoxLayout;
    for (int form = 0; form < 4; ++form) {
        auto* radio = new QRadioButton(formTexts[form], this);
        radio->setObjectName(QString("form%1").arg(form));
        formGroup_->addButton(radio, form);
        forms->addWidget(radio);
    }
    formGroup_->button(0)->setChecked(true);

    packetsCountCheck_ = new QCheckBox("&Insert #define PACKETS_COUNT", this);
    packetsCountCheck_->setObjectName("packetsCount");
    packetsCountCheck_->setChecked(true);
    remarksCheck_ = new QCheckBox("Insert &Remarks (if exists)", this);
    remarksCheck_->setObjectName("remarks");
    remarksCheck_->setChecked(true);
    auto* options = new QVBoxLayout;
    options->addWidget(packetsCountCheck_);
    options->addWidget(remarksCheck_);
    optionsNote_ = new QLabel(this);
    optionsNote_->setObjectName("optionsNote");
    optionsNote_->hide();
    options->addWidget(optionsNote_);
    options->addStretch();

    auto* previewLabel = new QLabel("&Preview:", this);
    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName("preview");
    previewLabel->setBuddy(preview_);

    auto* saveAs = new QPushButton("Save &As...", this);
    saveAs->setObjectName("saveAs");
    auto* clear = new QPushButton("&Clear", this);
    clear->setObjectName("clear");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(scriptPathEdit_, 1);
    pathRow->addWidget(browse);
    auto* choices = new QHBoxLayout;
    choices->addLayout(forms);
    choices->addSpacing(24);
    choices->addLayout(options);
    choices->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveAs);
    buttons->addWidget(clear);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(choices);
    layout->addWidget(previewLabel);
    layout->addWidget(preview_, 1);
    layout->addLayout(buttons);
    resize(660, 520);

    QWidget::setTabOrder(scriptPathEdit_, browse);
    QWidget* previous = browse;
    for (int form : {0, 1, 2, 3}) {
        QWidget::setTabOrder(previous, formGroup_->button(form));
        previous = formGroup_->button(form);
    }
    for (QWidget* next : std::initializer_list<QWidget*>{packetsCountCheck_, remarksCheck_,
                                                         preview_, saveAs, clear, close}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    connect(browse, &QPushButton::clicked, this, &CTrellonDlg::ChooseScript);
    connect(formGroup_, &QButtonGroup::idClicked, this, &CTrellonDlg::OptionChanged);
    connect(packetsCountCheck_, &QCheckBox::clicked, this, &CTrellonDlg::OptionChanged);
    connect(remarksCheck_, &QCheckBox::clicked, this, &CTrellonDlg::OptionChanged);
    connect(saveAs, &QPushButton::clicked, this, &CTrellonDlg::SaveAs);
    connect(clear, &QPushButton::clicked, this, &CTrellonDlg::Clear);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// A 12-pixel fixed-pitch font, and a tab stop of 16 dialog units (4 average characters of
// the dialog's own font make 16 units).
void CTrellonDlg::SetUpPreview() {
    preview_->setReadOnly(true);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    preview_->setFont(font);
    // The measure is the dialog's font, not the preview's Courier set above. With an average
    // character width of 7 pixels the stop is 7 * 16 / 4 = 28 pixels.
    QFontMetrics dialogFont(this->font());
    preview_->setTabStopDistance(dialogFont.averageCharWidth() * kPreviewTabDialogUnits / 4.0);
}

TransformOptions CTrellonDlg::ReadControls() const {
    TransformOptions options;
    options.outputForm = static_cast<OutputForm>(formGroup_->checkedId());
    options.insertPacketsCount = packetsCountCheck_->isChecked();
    options.insertRemarks = remarksCheck_->isChecked();
    // The path comes from the stored string, not from the edit box, which merely displays it.
    options.scriptPath = scriptPath_;
    return options;
}

// Path and preview change together, so the box names the script that the preview was made from.
// The form and check boxes are left alone.
void CTrellonDlg::WriteControls(const std::string& scriptPath, const std::string& preview) {
    scriptPath_ = scriptPath;
    scriptPathEdit_->setText(QString::fromStdString(scriptPath));
    preview_->setPlainText(TextFromBytes(preview));
}

void CTrellonDlg::ChooseScript() {
    QString chosen = host_.ChooseScript(this, QString::fromStdString(scriptPath_));
    if (!chosen.isEmpty())
        OpenScript(chosen);
}

void CTrellonDlg::OpenScript(const QString& path) {
    TransformOptions options = ReadControls();
    options.scriptPath = QFileInfo(path).absoluteFilePath().toStdString();
    std::string preview;
    TransformReport report;
    if (!TransformScript(options, preview, &report)) {
        host_.ShowMessage(this, "Transform Failed", QString::fromStdString(report.failure));
        return;
    }
    WriteControls(options.scriptPath, preview);
}

void CTrellonDlg::AdjustCheckBoxes(OutputForm form) {
    packetsCountCheck_->setEnabled(form == OutputForm::SingleArray ||
                                   form == OutputForm::DoubleArray);
    remarksCheck_->setEnabled(form != OutputForm::DataOnly);
    for (QCheckBox* box : {packetsCountCheck_, remarksCheck_}) {
        if (box->isChecked())
            clearedByDataOnly_.removeAll(box);
        if (form == OutputForm::DataOnly && box->isChecked()) {
            clearedByDataOnly_.append(box);
            box->setChecked(false);
        }
    }
    ShowOptionsClearedByDataOnly();
}

// "Data only" clears the options and they stay cleared after it; the note keeps the user
// from losing a choice without noticing.
void CTrellonDlg::ShowOptionsClearedByDataOnly() {
    QStringList names;
    for (QCheckBox* box : clearedByDataOnly_)
        names << box->text().remove('&');
    optionsNote_->setText("\"Data only\" cleared: " + names.join(", "));
    optionsNote_->setVisible(!names.isEmpty());
}

// A failed transform here (no script chosen yet) is silent and keeps the preview.
void CTrellonDlg::OptionChanged() {
    // This comes before the options are read for the transform, because it may untick boxes.
    // Choosing data only with both boxes ticked has to transform with both off.
    AdjustCheckBoxes(ReadControls().outputForm);
    TransformOptions options = ReadControls();
    std::string preview;
    if (TransformScript(options, preview))
        WriteControls(options.scriptPath, preview);
}

// Saving transforms the script afresh; the preview is neither used nor changed.
void CTrellonDlg::SaveAs() {
    TransformOptions options = ReadControls();
    std::string text;
    TransformReport report;
    if (!TransformScript(options, text, &report)) {
        host_.ShowMessage(this, "Transform Failed", QString::fromStdString(report.failure));
        return;
    }
    std::string extension = SaveExtension(options.outputForm);
    QFileInfo script(QString::fromStdString(options.scriptPath));
    // Proposes the script's own folder and stem with the form's extension. The extension carries
    // its leading dot here, and mid(1) drops it for the host's default suffix: ".c" becomes "c".
    QString proposed =
        script.dir().filePath(QString::fromStdString(ScriptStem(options.scriptPath) + extension));
    QString chosen = host_.ChooseSaveFile(this, proposed, QString::fromStdString(extension).mid(1),
                                          SaveFilter(options.outputForm));
    // An empty name means that the user cancelled, which is no failure and shows no message.
    if (chosen.isEmpty())
        return;
    // The save hands its error code out through this variable, so the message does not rely on
    // errno, which later calls could change.
    int error = 0;
    if (!SaveTransformOutput(chosen.toStdString(), options.outputForm, text, &error))
        host_.ShowMessage(
            this, "Failed writing file",
            QString::fromStdString(FileFailure("write", chosen.toStdString(), error)));
}

// Drops the script as well as the text, so a later option change does not bring the old preview
// back. The chosen form and ticks remain for the next script.
void CTrellonDlg::Clear() {
    WriteControls("", "");
}

void CTrellonDlg::ShowAbout() {
    QMessageBox about(this);
    about.setWindowTitle("About Trellon");
    about.setIconPixmap(ProgramIcon().pixmap(32, 32));
    about.setText(kTrellonVersionText);
    about.setStandardButtons(QMessageBox::Ok);
    // Blocks until the box is closed, which is why it can live on the stack.
    about.exec();
}
