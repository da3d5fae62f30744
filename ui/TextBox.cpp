#include "TextBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// What a block break stands for, kept in the character format of the break
// itself (a block's charFormat() is that of the break before it): the format
// goes where the break goes, whichever blocks Qt merges or keeps when text is
// removed. Absent means LF; empty means a break between two pieces of a line.
constexpr int STANDS_FOR = QTextFormat::UserProperty + 1;

const QString LINE_FEED = u"\n"_s;

// The characters that QTextCursor::insertText turns into block breaks.
bool breaksBlock(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

bool holdsBlockBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), breaksBlock);
}

QString standsFor(const QTextBlock& block)
{
    const QVariant value = block.charFormat().property(STANDS_FOR);
    return value.isValid() ? value.toString() : LINE_FEED;
}

bool continuesLine(const QTextBlock& block)
{
    return block.isValid() && standsFor(block).isEmpty();
}

// Inserts one line without line breaks, in pieces of at most PIECE_LENGTH.
void insertLine(QTextCursor& cursor, QStringView line, const QTextCharFormat& format)
{
    QTextCharFormat pieceBreak = format;
    pieceBreak.setProperty(STANDS_FOR, QString());
    while (line.size() > TextBox::PIECE_LENGTH) {
        qsizetype cut = TextBox::PIECE_LENGTH;
        if (line[cut - 1].isHighSurrogate())
            --cut;  // keep a surrogate pair in one piece
        cursor.insertText(line.first(cut).toString(), format);
        cursor.insertBlock(QTextBlockFormat(), pieceBreak);
        line = line.sliced(cut);
    }
    cursor.insertText(line.toString(), format);
}

// Inserts text at the cursor. Each line break (LF, CR LF, CR, U+2029) and
// each U+FDD0 and U+FDD1 becomes a block break marked with what it stands
// for, whatever block it lands in.
void insertPieces(QTextCursor& cursor, QStringView text)
{
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(STANDS_FOR);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!breaksBlock(text[i]))
            continue;
        insertLine(cursor, text.sliced(lineStart, i - lineStart), format);
        const qsizetype length = text.sliced(i).startsWith(u"\r\n") ? 2 : 1;
        QTextCharFormat lineBreak = format;
        lineBreak.setProperty(STANDS_FOR, text.sliced(i, length).toString());
        cursor.insertBlock(QTextBlockFormat(), lineBreak);
        i += length - 1;
        lineStart = i + 1;
    }
    insertLine(cursor, text.sliced(lineStart), format);
}

// Whether QPlainTextEdit would take the key's text as typed text.
bool typesText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format)
        return true;
    if (event->modifiers() == Qt::ControlModifier || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

bool movesByOneCharacter(const QKeyEvent* event)
{
    return event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::MoveToPreviousChar) ||
           event->matches(QKeySequence::SelectNextChar) || event->matches(QKeySequence::SelectPreviousChar);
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
        if (block.position() > start)
            out += standsFor(block);
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        out += QStringView(block.text()).sliced(from, to - from);
    }
    return out;
}

bool TextBox::holds(QStringView text) const
{
    // Every block but the first has a break of at most two characters before
    // it; a content longer than `text` even without them cannot be it.
    const QTextDocument* doc = document();
    if (doc->characterCount() - doc->blockCount() > text.size())
        return false;
    QStringView rest = text;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (const QString& part : {block == doc->begin() ? QString() : standsFor(block), block.text()}) {
            if (rest.size() < part.size() || rest.first(part.size()) != part)
                return false;
            rest = rest.sliced(part.size());
        }
    }
    return rest.isEmpty();
}

bool TextBox::isPieceBreak(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    return block.position() == position && continuesLine(block);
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
    if (!isReadOnly()) {
        // Return and Shift+Return alike type a line break, a real one even
        // inside a long line's piece; a key that types other breaking
        // characters has them kept too.
        if (event->matches(QKeySequence::InsertParagraphSeparator) ||
            event->matches(QKeySequence::InsertLineSeparator)) {
            insertText(LINE_FEED);
            return;
        }
        if (typesText(event) && holdsBlockBreak(event->text())) {
            insertText(event->text());
            return;
        }
        // Next to a piece break, delete the character beyond it, not the break.
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection() && event->key() == Qt::Key_Backspace &&
            (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0 && cursor.atBlockStart() &&
            continuesLine(cursor.block())) {
            cursor.movePosition(QTextCursor::PreviousCharacter);
            cursor.deletePreviousChar();
            setTextCursor(cursor);
            return;
        }
        if (!cursor.hasSelection() && event->matches(QKeySequence::Delete) && cursor.atBlockEnd() &&
            continuesLine(cursor.block().next())) {
            cursor.movePosition(QTextCursor::NextCharacter);
            cursor.deleteChar();
            setTextCursor(cursor);
            return;
        }
    }
    const int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    // The end of one piece and the start of the next are one place in the
    // text; a press that only went from one to the other goes on.
    const int after = textCursor().position();
    if (movesByOneCharacter(event) && std::abs(after - before) == 1 && isPieceBreak(std::max(before, after)))
        QPlainTextEdit::keyPressEvent(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event)
{
    if (isReadOnly() || !holdsBlockBreak(event->commitString())) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The committed text goes in as QPlainTextEdit would put it, over the
    // selection and the range the input method replaces, but through
    // insertPieces; the rest of the event (the text being composed) to Qt.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.setPosition(cursor.position() + event->replacementStart());
    cursor.setPosition(cursor.position() + event->replacementLength(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertPieces(cursor, event->commitString());
    cursor.endEditBlock();
    setTextCursor(cursor);
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&composing);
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
