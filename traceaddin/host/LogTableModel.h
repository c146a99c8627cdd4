#pragma once

#include "LogLineStore.h"

#include <QAbstractTableModel>

#include <vector>

// The log lines as a table: time received, level, module, text; one colour per level. A
// filter shows only the lines whose text or module holds its text.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { TimeColumn, LevelColumn, ModuleColumn, TextColumn, ColumnCount };

    struct PendingLine {
        qint64 receivedMs;
        int level;
        std::string module;
        std::string text;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Append(const std::vector<PendingLine>& lines);
    void Clear();
    void SetFilter(const QString& needle);
    std::size_t TotalLines() const { return store_.Size(); }
    // The shown row as a line of text: time, level, module and text separated by tabs, module
    // and text escaped (EscapedText.h).
    QString RowText(int row) const;

  private:
    std::size_t StoreRow(int row) const;
    bool Filtering() const { return !needle_.isEmpty(); }

    LogLineStore store_;
    QString needle_;
    std::vector<std::uint32_t> shown_; // store rows, while filtering
};
