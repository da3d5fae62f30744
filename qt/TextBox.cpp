#include "TextBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdlib>

#include "vantrel_sse2.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// What a block break stands for, kept in the character format of the break
// itself (a block's charFormat() is that of the break before it): the format
// goes where the break goes, whichever blocks Qt merges or keeps when text is
// removed. Absent means LF; empty means a break between two pieces of a line.
constexpr int STANDS_FOR = QTextFormat::UserProperty + 1;

const QString LINE_FEED = u"\n"_s;

// The characters that QTextCursor::insertText turns into block breaks: LF,
// CR, U+2029, U+FDD0 and U+FDD1.
constexpr bool breaksBlock(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || (c | 1) == 0xFDD1;
}

// Where the next character that breaks a block lies, or the end. A long line
// is scanned whole, so SSE2 (every x86-64 processor has it) takes eight
// characters a step where the compiler offers it.
qsizetype findBlockBreak(QStringView text, qsizetype from)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
#if VANTREL_SSE2
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i paragraph = _mm_set1_epi16(0x2029);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i frame = _mm_set1_epi16(static_cast<short>(0xFDD1));  // U+FDD0 and U+FDD1, with bit 0 set
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)),
                         _mm_or_si128(_mm_cmpeq_epi16(v, paragraph), _mm_cmpeq_epi16(_mm_or_si128(v, one), frame)));
        if (_mm_movemask_epi8(hit) != 0)
            break;
    }
#endif
    while (i < n && !breaksBlock(p[i]))
        ++i;
    return i;
}

bool holdsBlockBreak(QStringView text)
{
    return findBlockBreak(text, 0) < text.size();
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

}  // namespace

// Puts text into the document at a cursor, in pieces of at most
// PIECE_LENGTH characters; the text may arrive in parts. Each line break (LF,
// CR LF, CR, U+2029) and each U+FDD0 and U+FDD1 becomes a block break marked
// with what it stands for, whatever block it lands in.
class PieceWriter {
public:
    explicit PieceWriter(QTextCursor& cursor)
        : cursor_(cursor)
        , format_(cursor.charFormat())
    {
        format_.clearProperty(STANDS_FOR);
        pieceBreak_ = format_;
        pieceBreak_.setProperty(STANDS_FOR, QString());
    }

    void write(QStringView text)
    {
        qsizetype lineStart = 0;
        if (pendingReturn_) {
            pendingReturn_ = false;
            const bool crLf = !text.isEmpty() && text.front() == u'\n';
            breakLine(crLf ? u"\r\n" : u"\r");
            lineStart = crLf ? 1 : 0;
        }
        for (qsizetype i = findBlockBreak(text, lineStart); i < text.size(); i = findBlockBreak(text, i + 1)) {
            putLine(text.sliced(lineStart, i - lineStart));
            lineStart = i + 1;
            if (text[i] == u'\r' && i + 1 == text.size()) {
                pendingReturn_ = true;  // a CR LF may be split between two parts
                return;
            }
            const qsizetype length = text.sliced(i).startsWith(u"\r\n") ? 2 : 1;
            breakLine(text.sliced(i, length));
            i += length - 1;
            lineStart = i + 1;
        }
        putLine(text.sliced(lineStart));
    }

    void finish()
    {
        if (pendingReturn_)
            breakLine(u"\r");
        pendingReturn_ = false;
    }

private:
    // A run without line breaks, continuing the current piece.
    void putLine(QStringView line)
    {
        while (pieceLength_ + line.size() > TextBox::PIECE_LENGTH) {
            qsizetype cut = TextBox::PIECE_LENGTH - pieceLength_;
            if (cut > 0 && line[cut - 1].isHighSurrogate())
                --cut;  // keep a surrogate pair in one piece
            insert(line.first(cut));
            cursor_.insertBlock(QTextBlockFormat(), pieceBreak_);
            pieceLength_ = 0;
            line = line.sliced(cut);
        }
        insert(line);
        pieceLength_ += line.size();
    }

    void insert(QStringView text)
    {
        if (text.isEmpty())
            return;
        piece_.resize(text.size());  // one buffer for every piece, reused
        std::copy(text.begin(), text.end(), piece_.begin());
        cursor_.insertText(piece_, format_);
    }

    void breakLine(QStringView lineBreak)
    {
        QTextCharFormat format = format_;
        format.setProperty(STANDS_FOR, lineBreak.toString());
        cursor_.insertBlock(QTextBlockFormat(), format);
        pieceLength_ = 0;
    }

    QTextCursor& cursor_;
    QTextCharFormat format_;
    QTextCharFormat pieceBreak_;
    QString piece_;
    qsizetype pieceLength_ = 0;
    bool pendingReturn_ = false;
};

namespace {

void insertPieces(QTextCursor& cursor, QStringView text)
{
    PieceWriter writer(cursor);
    writer.write(text);
    writer.finish();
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

bool TextBox::isEmpty() const
{
    return document()->characterCount() <= 1;
}

void TextBox::readText(const std::function<void(QStringView)>& part) const
{
    readBetween(0, document()->characterCount() - 1, part);
}

QByteArray TextBox::toUtf8() const
{
    // A block at a time: a long content is never held twice as UTF-16.
    QByteArray utf8;
    utf8.reserve(document()->characterCount());  // exact for ASCII, such as a link
    readText([&](QStringView part) {
        if (std::all_of(part.begin(), part.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            const qsizetype at = utf8.size();
            utf8.resize(at + part.size());
            std::transform(part.begin(), part.end(), utf8.begin() + at, [](QChar c) { return char(c.unicode()); });
        } else {
            utf8 += part.toUtf8();
        }
    });
    return utf8;
}

QString TextBox::textBetween(int start, int end) const
{
    QString out;
    out.reserve(end - start);
    readBetween(start, end, [&](QStringView part) { out += part; });
    return out;
}

void TextBox::readBetween(int start, int end, const std::function<void(QStringView)>& part) const
{
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start)
            part(standsFor(block));
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        part(QStringView(block.text()).sliced(from, to - from));
    }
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
    replaceContent([&](PieceWriter& writer) { writer.write(text); });
}

void TextBox::setText(const std::function<void(const std::function<void(QStringView)>&)>& parts)
{
    replaceContent([&](PieceWriter& writer) { parts([&](QStringView part) { writer.write(part); }); });
}

void TextBox::replaceContent(const std::function<void(PieceWriter&)>& write)
{
    // Built with undo off: a whole new content is not a step to undo.
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    PieceWriter writer(cursor);
    write(writer);
    writer.finish();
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

void TextBox::insertUtf8(QByteArrayView utf8)
{
    // Up to the last ASCII byte near the end, through a decoder that carries
    // a character cut between two chunks over to the next (and drops an
    // initial byte order mark, as QString::fromUtf8 does); the rest, where
    // bytes that end the text unfinished are read as fromUtf8 reads them, on
    // its own. A text that ends in a long run without ASCII is read whole.
    constexpr qsizetype CHUNK = 16 * PIECE_LENGTH;
    qsizetype split = utf8.size();
    while (split > 0 && static_cast<unsigned char>(utf8[split - 1]) >= 0x80 && utf8.size() - split < CHUNK)
        --split;
    if (split > 0 && static_cast<unsigned char>(utf8[split - 1]) >= 0x80) {
        insertText(QString::fromUtf8(utf8));
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    PieceWriter writer(cursor);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString chunk;
    for (qsizetype at = 0; at < split; at += CHUNK) {
        chunk = decoder.decode(utf8.sliced(at, std::min(CHUNK, split - at)));
        writer.write(chunk);
    }
    QByteArrayView rest = utf8.sliced(split);
    if (split == 0) {
        chunk = QString::fromUtf8(rest);  // the whole text, short and without ASCII
    } else {
        chunk.clear();
        for (; rest.startsWith("\xEF\xBB\xBF"); rest = rest.sliced(3))
            chunk += QChar(0xFEFF);  // not at the start of the text: a character like any other
        chunk += QString::fromUtf8(rest);
    }
    writer.write(chunk);
    writer.finish();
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
    if (!isReadOnly() && (typesText(event) || event->matches(QKeySequence::InsertParagraphSeparator) ||
                          event->matches(QKeySequence::InsertLineSeparator)))
        emit aboutToTakeText();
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
    if (!isReadOnly() && !event->commitString().isEmpty())
        emit aboutToTakeText();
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
    if (source == nullptr || !source->hasText())
        return;
    emit aboutToTakeText();
    insertText(source->text());
}

}  // namespace vantrel
