#pragma once

#include <QListWidget>

// The progress list: one line per engine message, newest last, with extended selection and
// Ctrl+C copying the selected lines.
class CFPListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit CFPListBox(QWidget* parent = nullptr);

    // Appends the line, selects only it and scrolls it to the top as far as the list scrolls.
    void AddLine(const QString& text);
    // Rewrites the last line in place (on an empty list the text is only appended).
    void ReplaceLastLine(const QString& text);
    // Puts the selected lines on the clipboard in list order, each followed by LF.
    void CopySelection();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Qt offers no query of the keyboard state, so the list follows the C key itself to notice
    // Ctrl pressed while C is held.
    bool cKeyDown_ = false;
};
