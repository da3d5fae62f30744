#include "TextBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vantrel {

namespace {

constexpr int CONTINUES_LINE = QTextFormat::UserProperty + 1;

bool continuesLine(const QTextBlock& block)
{
    return block.blockFormat().boolProperty(CONTINUES_LINE);
}

QTextBlockFormat continuation()
{
    QTextBlockFormat format;
    format.setProperty(CONTINUES_LINE, true);
    return format;
}

// Inserts one line without line breaks, in pieces of at most PIECE_LENGTH.
void insertLine(QTextCursor& cursor, QStringView line)
{
    while (line.size() > TextBox::PIECE_LENGTH) {
        qsizetype cut = TextBox::PIECE_LENGTH;
        if (line[cut - 1].isHighSurrogate())
            --cut;  // keep a surrogate pair in one piece
        cursor.insertText(line.first(cut).toString());
        cursor.insertBlock(continuation());
        line = line.sliced(cut);
    }
    cursor.insertText(line.toString());
}

// Inserts text at the cursor. Every line break the text holds (LF, CR LF, CR or
// U+2029, as Qt reads them) becomes a real one, whatever block it lands in.
void insertPieces(QTextCursor& cursor, QStringView text)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator)
            continue;
        insertLine(cursor, text.sliced(lineStart, i - lineStart));
        cursor.insertBlock(QTextBlockFormat());
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    insertLine(cursor, text.sliced(lineStart));
}

}  // namespace

QString TextBox::text() const
{
    return textBetween(0, document()->characterCount() - 1);
}

QString TextBox::textBetween(int start, int end) const
{
    QString out;
    out.reserve(end - start);
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start && !continuesLine(block))
            out += u'\n';
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        out += QStringView(block.text()).sliced(from, to - from);
    }
    return out;
}

void TextBox::setText(const QString& text)
{
    // Built with undo off: a whole new content is not a step to undo.
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    insertPieces(cursor, text);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    moveCursor(QTextCursor::Start);
}

void TextBox::insertText(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertPieces(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void TextBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit leftButtonPressed();
    QPlainTextEdit::mousePressEvent(event);
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    const bool plain = !isReadOnly() && (event->modifiers() & ~Qt::KeypadModifier) == 0;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A typed line break is a real one, even inside a continued line.
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertBlock(QTextBlockFormat());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    // Next to a piece boundary, delete the character beyond it, not the boundary.
    if (plain && !cursor.hasSelection() && event->key() == Qt::Key_Backspace && cursor.atBlockStart() &&
        continuesLine(cursor.block())) {
        cursor.movePosition(QTextCursor::PreviousCharacter);
        cursor.deletePreviousChar();
        setTextCursor(cursor);
        return;
    }
    if (plain && !cursor.hasSelection() && event->key() == Qt::Key_Delete && cursor.atBlockEnd() &&
        continuesLine(cursor.block().next())) {
        cursor.movePosition(QTextCursor::NextCharacter);
        cursor.deleteChar();
        setTextCursor(cursor);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* TextBox::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    mime->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

void TextBox::insertFromMimeData(const QMimeData* source)
{
    if (source != nullptr && source->hasText())
        insertText(source->text());
}

}  // namespace vantrel
