// The dialog's lists: recent HEX files, ports, memory types and their sequences.
#include "ui/CFlashProgrammerDlg.h"

#include "ui/CorvaneDialogHost.h"
#include "ui/CorvaneSettings.h"
#include "ui/PortListEntries.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

constexpr Qt::MatchFlags kSameName = Qt::MatchExactly | Qt::MatchCaseSensitive;

} // namespace

// Empty stored names are skipped, so the list has no gaps: names stored under 1 and 3 become items
// 0 and 1.
void CFlashProgrammerDlg::FillHexFileHistory() {
    for (int n = 1; n <= kHexFileNameCount; ++n) {
        std::string name = ReadSettingText(HexFileNameValueName(n));
        if (!name.empty())
            hexFile_->addItem(QString::fromStdString(name));
    }
    hexFile_->setCurrentIndex(hexFile_->count() > 0 ? 0 : -1);
}

void CFlashProgrammerDlg::FillPortList() {
    QString saved = QString::fromStdString(ReadSettingText(PortValue));
    // An empty lister counts as no serial ports; PortListEntries still decides which entries are
    // shown.
    std::vector<SerialPortEntry> serialPorts =
        serialPorts_ ? serialPorts_() : std::vector<SerialPortEntry>{};
    for (const PortListEntry& entry : PortListEntries(serialPorts)) {
        portList_->addItem(QString::fromStdString(entry.text), entry.selection);
        int row = portList_->count() - 1;
        // ReadParameters reads the path back under this role, so the visible text can differ from
        // the device's path.
        portList_->setItemData(row, QString::fromStdString(entry.devicePath), kDevicePathRole);
        if (!entry.description.empty())
            portList_->setItemData(row, QString::fromStdString(entry.description), Qt::ToolTipRole);
    }
    // With nothing saved the first entry is selected. A saved text selects the first entry that
    // begins with it; if none does, findText gives -1 and no port is selected, so that another
    // port is not chosen unnoticed.
    portList_->setCurrentIndex(saved.isEmpty() ? 0
                                               : portList_->findText(saved, Qt::MatchStartsWith));
}

PortSelection CFlashProgrammerDlg::SelectedPort() const {
    if (portList_->currentIndex() < 0)
        return ~PortSelection{0};
    return portList_->currentData().value<PortSelection>();
}

// The box can be changed for serial ports only. Disabling it keeps its check mark, which
// ReadParameters and SaveSettings still read.
void CFlashProgrammerDlg::PortSelectionChanged() {
    auto type = static_cast<std::int16_t>(PortTypeOf(SelectedPort()));
    manualCs0_->setEnabled(type == static_cast<std::int16_t>(PortType::Serial));
}

// Fills both the type and the sequence list. A saved type that is no longer configured falls back
// to the first one, and the saved sequence is then looked for among the selected type's sequences,
// with the same fallback.
void CFlashProgrammerDlg::FillMemoryTypes() {
    std::string savedType = ReadSettingText(TypeValue);
    std::string savedSequence = ReadSettingText(TypeAvailableSeqValue);
    const std::vector<FlashType>& types = configuration_.FlashTypes();
    int typeToSelect = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        memoryTypes_->insertItem(static_cast<int>(i), QString::fromStdString(types[i].name));
        if (types[i].name == savedType)
            typeToSelect = static_cast<int>(i);
        QStringList names;
        for (const SequenceItem& sequence : types[i].sequences)
            names << QString::fromStdString(sequence.name);
        // Kept in the order of the types, so that a row of the type list is also the index into
        // this vector.
        sequenceNamesByType_.push_back(names);
    }
    if (types.empty())
        return;
    const std::vector<SequenceItem>& sequences = types[typeToSelect].sequences;
    int sequenceToSelect = 0;
    for (std::size_t j = 0; j < sequences.size(); ++j) {
        sequences_->insertItem(static_cast<int>(j), QString::fromStdString(sequences[j].name));
        if (sequences[j].name == savedSequence)
            sequenceToSelect = static_cast<int>(j);
    }
    sequences_->setCurrentIndex(sequences.empty() ? -1 : sequenceToSelect);
    // Selecting in code does not emit activated, so MemoryTypeSelectionChanged does not run and
    // replace the restored sequence with the first one.
    memoryTypes_->setCurrentIndex(typeToSelect);
}

void CFlashProgrammerDlg::MemoryTypeSelectionChanged() {
    sequences_->clear();
    int type = memoryTypes_->currentIndex();
    if (type < 0)
        return;
    sequences_->addItems(sequenceNamesByType_[static_cast<std::size_t>(type)]);
    sequences_->setCurrentIndex(sequences_->count() > 0 ? 0 : -1);
}

// File names on Linux differ by letter case; a name that only begins like another is a
// different file too and leaves that one in the list.
void CFlashProgrammerDlg::PutHexFileOnTop(const QString& path) {
    int found = hexFile_->findText(path, kSameName);
    // Removing before inserting makes this a move: with a, b, c in the list, c gives c, a, b. A
    // new name in a full list makes it one too long for a moment, and the last item goes.
    if (found >= 0)
        hexFile_->removeItem(found);
    hexFile_->insertItem(0, path);
    if (hexFile_->count() > kHexFileNameCount)
        hexFile_->removeItem(hexFile_->count() - 1);
}

void CFlashProgrammerDlg::Browse() {
    QString path = host_.ChooseHexFile(this);
    if (path.isEmpty())
        return;
    PutHexFileOnTop(path);
    // The insertion shifts the current item down with its row, so the new name has to be selected
    // to be shown.
    hexFile_->setCurrentIndex(0);
}

std::string CFlashProgrammerDlg::TakeHexFileName() {
    QString text = hexFile_->currentText();
    if (text.isEmpty())
        return {};
    int found = hexFile_->findText(text, kSameName);
    if (found == 0)
        return text.toStdString();
    // The text was copied beforehand because removing or inserting items can change the edit
    // field. A name moved up from a lower row is selected at row 0; a newly typed one gets its
    // text put back.
    PutHexFileOnTop(text);
    if (found > 0)
        hexFile_->setCurrentIndex(0);
    else
        hexFile_->setEditText(text);
    return text.toStdString();
}
