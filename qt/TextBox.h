// The program's edit box: a plain-text box that gives back exactly the text
// put or typed into it, stays responsive with texts of many megabytes and
// reports a press of the left mouse button.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QPlainTextEdit>
#include <QStringView>

#include <functional>

namespace vantrel {

class PieceWriter;

// Qt's text document cannot hold every text as it is. It lays out a paragraph
// as a whole, so a single long line (a long link) would freeze the window for
// seconds; and it turns CR, CR LF, U+2029, U+FDD0 and U+FDD1 into block breaks
// of its own, which it reads back as LF. So the box holds its text as blocks
// and marks each block break with what it stands for: the line break as it
// was written, one of those two characters, or nothing, where a line longer
// than PIECE_LENGTH was cut into pieces. text(), copying, cutting and dragging
// read the marks back, and everything that enters the box (setText,
// insertText, typing, pasting, dropping, an input method) goes through
// insertText, so the text itself is never changed; the pieces only show as an
// early wrap, and the cursor crosses them as if they were not there.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
    // In place of QPlainTextEdit's, which reads the blocks the way Qt does.
    Q_PROPERTY(QString plainText READ text WRITE setText USER true)

public:
    static constexpr qsizetype PIECE_LENGTH = 4096;

    using QPlainTextEdit::QPlainTextEdit;

    [[nodiscard]] QString text() const;
    [[nodiscard]] bool isEmpty() const;
    // The text in order, a part at a time, without joining a long content.
    void readText(const std::function<void(QStringView)>& part) const;
    // The text as UTF-8, made without a UTF-16 copy of the whole.
    [[nodiscard]] QByteArray toUtf8() const;
    // Whether text() equals `text`, without reading a long content whole.
    [[nodiscard]] bool holds(QStringView text) const;
    // Replaces the whole content; the undo history starts anew.
    void setText(const QString& text);
    // The same for a text that arrives in parts, which are never joined:
    // `parts` calls its argument with each in order.
    void setText(const std::function<void(const std::function<void(QStringView)>&)>& parts);
    // In place of the selection, as one step that can be undone.
    void insertText(const QString& text);
    // The same for a text in UTF-8, read as QString::fromUtf8 reads it but
    // never converted whole.
    void insertUtf8(QByteArrayView utf8);

    // QPlainTextEdit's names for the same, which would otherwise bypass the
    // marks (they are not virtual: through a QPlainTextEdit* they still do).
    [[nodiscard]] QString toPlainText() const { return text(); }
    void setPlainText(const QString& text) { setText(text); }
    void insertPlainText(const QString& text) { insertText(text); }

signals:
    void leftButtonPressed();
    // Text is about to be typed, pasted, dropped or put in by an input
    // method, into the box as it is now.
    void aboutToTakeText();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    [[nodiscard]] QString textBetween(int start, int end) const;
    void readBetween(int start, int end, const std::function<void(QStringView)>& part) const;
    void replaceContent(const std::function<void(PieceWriter&)>& write);
    [[nodiscard]] bool isPieceBreak(int position) const;
};

}  // namespace vantrel
