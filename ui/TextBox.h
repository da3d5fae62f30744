// The program's edit box: a plain-text box that stays responsive with texts
// of many megabytes and reports a press of the left mouse button.
#pragma once

#include <QPlainTextEdit>

namespace vantrel {

// Qt lays out a paragraph as a whole, so a single long line (a long link)
// would freeze the window for seconds. A line longer than PIECE_LENGTH is
// therefore held as several blocks, each later one marked as continuing the
// line before it. text(), copying, cutting and dragging join them back, so
// the text itself is never changed; the pieces only show as an early wrap.
class TextBox : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype PIECE_LENGTH = 4096;

    using QPlainTextEdit::QPlainTextEdit;

    [[nodiscard]] QString text() const;
    // Replaces the whole content; the undo history starts anew.
    void setText(const QString& text);
    // In place of the selection, as one step that can be undone.
    void insertText(const QString& text);

signals:
    void leftButtonPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    [[nodiscard]] QString textBetween(int start, int end) const;
};

}  // namespace vantrel
