/*
 * Edits a copy of the highlight rules in a table. The table holds the work in progress, and rules_
 * changes only when TakeTable has accepted every row. OK and Save both go through TakeTable, while
 * Load only refills the table, so loaded rules still have to pass it before they count.
 */
#include "logger/HighlightDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and the column count given to the table in the
// constructor.
enum Column { PatternColumn, RegexColumn, CaseColumn, ForegroundColumn, BackgroundColumn };

// The flags leave out ItemIsEditable, so the cell can be ticked but no text can be typed into it.
QTableWidgetItem* Check(bool on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// An invalid colour becomes an empty cell, which TakeTable reads back as an invalid colour, so
// "none" survives the round trip.
QString ColourName(const QColor& colour) {
    return colour.isValid() ? colour.name() : QString();
}

} // namespace

HighlightDialog::HighlightDialog(const HighlightRules& rules, QWidget* parent)
    : QDialog(parent), rules_(rules) {
    setWindowTitle(tr("Highlight Rules"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 5, this);
    table_->setHorizontalHeaderLabels({tr("Text or expression"), tr("Regular expression"),
                                       tr("Match case"), tr("Foreground"), tr("Background")});
    table_->horizontalHeader()->setSectionResizeMode(PatternColumn, QHeaderView::Stretch);
    layout->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add"), this);
    auto* remove = new QPushButton(tr("&Remove"), this);
    auto* load = new QPushButton(tr("&Load..."), this);
    auto* save = new QPushButton(tr("&Save..."), this);
    for (QPushButton* button : {add, remove, load, save})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    // The new row has an empty pattern, which HighlightRules::Set refuses, so it must be filled in
    // or removed before OK succeeds.
    connect(add, &QPushButton::clicked, this, [this] { AddRow({}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current.
        if (table_->currentRow() >= 0)
            table_->removeRow(table_->currentRow());
    });
    connect(load, &QPushButton::clicked, this, &HighlightDialog::LoadFile);
    connect(save, &QPushButton::clicked, this, &HighlightDialog::SaveFile);
    connect(box, &QDialogButtonBox::accepted, this, &HighlightDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &HighlightDialog::reject);
    Show(rules_);
    resize(640, 320);
}

void HighlightDialog::Show(const HighlightRules& rules) {
    table_->setRowCount(0);
    for (const HighlightRule& rule : rules.Rules())
        AddRow(rule);
}

// insertRow creates no items, so every column is given one here; TakeTable reads the check states
// without testing for a missing item.
void HighlightDialog::AddRow(const HighlightRule& rule) {
    int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, PatternColumn, new QTableWidgetItem(QString::fromStdString(rule.pattern)));
    table_->setItem(row, RegexColumn, Check(rule.regex));
    table_->setItem(row, CaseColumn, Check(rule.matchCase));
    table_->setItem(row, ForegroundColumn, new QTableWidgetItem(ColourName(rule.foreground)));
    table_->setItem(row, BackgroundColumn, new QTableWidgetItem(ColourName(rule.background)));
}

// Works on local copies and assigns rules_ last, so a false return leaves the earlier rules as
// they were.
bool HighlightDialog::TakeTable(QString& error) {
    std::vector<HighlightRule> rules;
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Trimming lets " red " count as "red"; it also takes leading and trailing spaces off a
        // pattern.
        auto text = [this, row](int column) {
            return table_->item(row, column) ? table_->item(row, column)->text().trimmed()
                                             : QString();
        };
        HighlightRule rule{text(PatternColumn).toStdString(),
                           table_->item(row, RegexColumn)->checkState() == Qt::Checked,
                           table_->item(row, CaseColumn)->checkState() == Qt::Checked,
                           QColor::fromString(text(ForegroundColumn)),
                           QColor::fromString(text(BackgroundColumn))};
        // An empty cell and a misspelt name both give an invalid QColor, so the text decides which
        // it was. "redd" in the second row gives: rule 2: "redd" is not a colour.
        for (int column : {ForegroundColumn, BackgroundColumn})
            if (!text(column).isEmpty() && !QColor::fromString(text(column)).isValid()) {
                error = tr("rule %1: \"%2\" is not a colour").arg(row + 1).arg(text(column));
                return false;
            }
        rules.push_back(std::move(rule));
    }
    // Set checks the patterns, in a separate object so that a bad expression cannot disturb
    // rules_.
    HighlightRules taken;
    if (!taken.Set(std::move(rules), error))
        return false;
    rules_ = std::move(taken);
    return true;
}

// When a row is not valid the base accept is not called: the dialog stays open with the table as
// typed, ready to be corrected.
void HighlightDialog::accept() {
    QString error;
    if (!TakeTable(error)) {
        QMessageBox::warning(this, windowTitle(), error);
        return;
    }
    QDialog::accept();
}

// The file is read into a separate object, so a failed load leaves the table alone. A successful
// one replaces all rows, but rules_ waits for TakeTable.
void HighlightDialog::LoadFile() {
    QString path = QFileDialog::getOpenFileName(this, tr("Load Highlight Rules"), QString(),
                                                tr("Highlight rules (*.json);;All files (*)"));
    HighlightRules loaded;
    QString error;
    if (path.isEmpty())
        return;
    if (!loaded.Load(path, error)) {
        QMessageBox::warning(this, windowTitle(), tr("%1: %2").arg(path, error));
        return;
    }
    Show(loaded);
}

// The table is taken before a path is asked for, so invalid rows are reported first and the file
// gets the rows as edited.
void HighlightDialog::SaveFile() {
    QString error;
    if (!TakeTable(error)) {
        QMessageBox::warning(this, windowTitle(), error);
        return;
    }
    QString path = QFileDialog::getSaveFileName(this, tr("Save Highlight Rules"), QString(),
                                                tr("Highlight rules (*.json)"));
    if (!path.isEmpty() && !rules_.Save(path, error))
        QMessageBox::warning(this, windowTitle(), tr("%1: %2").arg(path, error));
}
