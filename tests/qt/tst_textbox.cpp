/*
 * Exercises TextBox, a Qt text widget that holds long lines in pieces of at most PIECE characters,
 * and checks that the text written always reads back as written. Each test function gets a fresh
 * shown box from init, puts text in through one path (setText, insertText, insertUtf8, paste,
 * keys, input method), and reads it back through the public readers and the clipboard. Document
 * positions and text positions differ: every piece break, like every line break, takes one
 * document position, so the test data shifts positions by one per break crossed. Several steps
 * read the clipboard, which the preceding copy call fills.
 */
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

#include "TextBox.h"

using vantrel::TextBox;

namespace {

// Every length and position in the tests is written in terms of this, so they follow whatever
// length TextBox uses.
constexpr qsizetype PIECE = TextBox::PIECE_LENGTH;

// A line of n characters that tells its positions apart.
QString line(qsizetype n, char16_t first = u'a')
{
    // Filled in full by the loop, so the uninitialized contents are never read.
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        s[i] = QChar(char16_t(first + i % 26));
    return s;
}

}  // namespace

// Qt Test runs each private slot as a test function, with init before and cleanup after each one.
class TextBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsTheTextExactly_data();
    void keepsTheTextExactly();
    void utf8IsReadAsQtReadsIt();
    void longLinesAreHeldInPieces();
    void copyAndPasteJoinThePieces();
    void typedTextReadsBackAsTyped_data();
    void typedTextReadsBackAsTyped();
    void cursorMovesOneCharacterPerPress();
    void deletingAtAPieceBoundaryTakesACharacter();
    void removingTextKeepsTheBreaksAround_data();
    void removingTextKeepsTheBreaksAround();
    void holdsComparesWithTheWholeText_data();
    void holdsComparesWithTheWholeText();
    void insertTextReplacesTheSelectionAsOneUndoStep();
    void reportsLeftButtonPressesOnly();

private:
    // Owned here and replaced in init, so no test sees another's text, cursor or undo history.
    std::unique_ptr<TextBox> box_;
};

void TextBoxTest::init()
{
    box_ = std::make_unique<TextBox>();
    box_->resize(303, 86);
    box_->show();
    // Key and mouse events sent later need a window that is actually shown.
    QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
}

void TextBoxTest::cleanup()
{
    // Destroys the widget before the next init makes a new one.
    box_.reset();
}

void TextBoxTest::keepsTheTextExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    QTest::newRow("one piece exactly") << line(PIECE);
    QTest::newRow("just over a piece") << line(PIECE + 1);
    QTest::newRow("many pieces") << line(5 * PIECE + 17);
    QTest::newRow("lines long and short") << line(3 * PIECE) + u'\n' + u"短行"_qs + u"\n\n"_qs + line(PIECE + 2);
    // The emoji's high surrogate is at index PIECE - 1 and its low one at PIECE, so a piece break
    // that split by count would cut the pair.
    QTest::newRow("surrogate pair across a piece boundary") << line(PIECE - 1) + u"😀"_qs + line(10);
    QTest::newRow("no-break space kept") << u"a\u00A0b"_qs;
    // Qt's document turns all of these into its own block breaks.
    QTest::newRow("line breaks as written") << u"a\r\nb\rc\u2029d\ne\n\rf\r\r\ng\r"_qs;
    QTest::newRow("U+FDD0 and U+FDD1") << u"a\uFDD0b\uFDD1\uFDD0c"_qs;
    QTest::newRow("breaks inside a long line's pieces")
        << line(PIECE - 1) + u"\r\n"_qs + line(PIECE) + u'\uFDD0' + line(2 * PIECE) + u"\u2029\r"_qs;
    QTest::newRow("characters Qt keeps in a line") << u"a\u2028b\u000Bc\u000Cd\u0085e\uFFFCf"_qs;
    // A Latin-1 text enters a few pieces at a time: line breaks where one
    // such chunk ends and the next begins.
    QTest::newRow("CR LF across Latin-1 chunks") << line(16 * PIECE - 1) + u"\r\n"_qs + line(5);
    QTest::newRow("CR alone at a Latin-1 chunk's end") << line(16 * PIECE - 1) + u"\rz\n"_qs + line(PIECE + 1);
}

void TextBoxTest::keepsTheTextExactly()
{
    QFETCH(QString, text);
    box_->setText(text);
    QCOMPARE(box_->text(), text);
    // Each reader must agree with the input, including the empty row, where isEmpty must be true.
    QCOMPARE(box_->isEmpty(), text.isEmpty());
    QCOMPARE(box_->toUtf8(), text.toUtf8());
    QCOMPARE(box_->toPlainText(), text);
    QCOMPARE(box_->property("plainText").toString(), text);
    box_->selectAll();
    box_->copy();
    // Reads what copy just put on the system clipboard; the paste at step 112 depends on this
    // staying there.
    QCOMPARE(QApplication::clipboard()->text(), text);

    box_->clear();
    box_->insertText(text);
    QCOMPARE(box_->text(), text);
    box_->clear();
    // Pastes the whole text copied at step 105, after clear has emptied the box.
    box_->paste();
    QCOMPARE(box_->text(), text);
    // Unlike the other setters, this one comes from the QTextEdit-style interface and still must
    // keep the breaks as written.
    box_->setPlainText(text);  // as the window's layout sets the prompt
    QCOMPARE(box_->text(), text);
    box_->clear();
    box_->insertUtf8(text.toUtf8());
    QCOMPARE(box_->text(), text);

    // In parts, as the output box takes a result: cut anywhere (a CR LF too) but in a surrogate pair.
    box_->setText([&](const std::function<void(QStringView)>& part) {
        // Feeds the text in parts of at most seven UTF-16 units each.
        for (qsizetype at = 0; at < text.size();) {
            qsizetype n = std::min<qsizetype>(7, text.size() - at);
            // If the seventh unit is a high surrogate and text follows, the part shrinks to six so
            // the pair arrives whole; for example, at 0 with a high surrogate at index 6, the part
            // is units 0 to 5. A part that ends the text is never shortened.
            if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
                --n;
            part(QStringView(text).sliced(at, n));
            at += n;
        }
    });
    QCOMPARE(box_->text(), text);
}

void TextBoxTest::utf8IsReadAsQtReadsIt()
{
    // Read a chunk at a time: a character cut between two chunks, bytes that
    // are not UTF-8, byte order marks at the start and inside, and texts that
    // end in the middle of a character.
    const QByteArray body = "\xEF\xBB\xBF" + line(16 * PIECE - 2).toUtf8() + "\xF0\x9F\x98\x80\xFF\xE4\xB8x\r" +
                            QByteArray(16 * PIECE - 7, 'b') + "\xE4\xB8\xAD\r\n";
    // Each ending is tried after the long body, which spans chunk boundaries, and again on its own
    // in an empty box.
    for (const QByteArray& end :
         {QByteArray("\xE4"), QByteArray("\xE4\xB8"), QByteArray("x\xEF\xBB\xBF\xEF\xBB\xBF\xF0\x9F"),
          QByteArray("\xE4\xB8\xAD"), QByteArray("\xC3x")}) {
        for (const QByteArray& utf8 : {body + end, end}) {
            box_->clear();
            box_->insertUtf8(utf8);
            // QString::fromUtf8 serves as the reference for how bad bytes and byte order marks
            // read.
            QCOMPARE(box_->text(), QString::fromUtf8(utf8));
        }
    }
}

void TextBoxTest::longLinesAreHeldInPieces()
{
    box_->setText(line(10 * PIECE));
    // A single 10 * PIECE character line becomes ten document blocks, one per piece.
    QCOMPARE(box_->document()->blockCount(), 10);
    for (QTextBlock b = box_->document()->begin(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= PIECE);
}

void TextBoxTest::copyAndPasteJoinThePieces()
{
    const QString text = line(3 * PIECE + 5) + u'\n' + line(2 * PIECE, u'A');
    box_->setText(text);

    box_->selectAll();
    box_->copy();
    QCOMPARE(QApplication::clipboard()->text(), text);

    // A selection from inside one piece to inside another.
    QTextCursor cursor = box_->textCursor();
    cursor.setPosition(PIECE - 3);
    cursor.setPosition(int(2 * PIECE + 4), QTextCursor::KeepAnchor);  // two boundaries crossed
    box_->setTextCursor(cursor);
    box_->copy();
    // Document span PIECE - 3 to 2 * PIECE + 4 crosses two piece breaks, so it holds PIECE + 7 - 2
    // = PIECE + 5 characters of text.
    QCOMPARE(QApplication::clipboard()->text(), text.mid(PIECE - 3, PIECE + 5));

    box_->clear();
    box_->paste();
    QCOMPARE(box_->text(), text.mid(PIECE - 3, PIECE + 5));
}

void TextBoxTest::typedTextReadsBackAsTyped_data()
{
    QTest::addColumn<Qt::Key>("key");  // Key_unknown: one key event with the whole text
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("inputMethod");
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << u"\n"_qs << false;
    QTest::newRow("Shift+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"\n"_qs << false;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << u"\n"_qs << false;
    // As some input tools send it.
    QTest::newRow("key with breaks in its text")
        << Qt::Key_unknown << Qt::KeyboardModifiers() << u"x\r\ny\uFDD0z\u2029"_qs << false;
    QTest::newRow("input method") << Qt::Key_unknown << Qt::KeyboardModifiers() << u"中\r文\uFDD1"_qs << true;
}

void TextBoxTest::typedTextReadsBackAsTyped()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, typed);
    QFETCH(bool, inputMethod);
    const QString text = line(2 * PIECE);
    box_->setText(text);
    QTextCursor cursor = box_->textCursor();
    // Document position PIECE + 11 is text index PIECE + 10, because the first piece break takes a
    // position.
    cursor.setPosition(int(PIECE + 1 + 10));  // ten characters into the second piece
    box_->setTextCursor(cursor);

    if (inputMethod) {
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(box_.get(), &commit);
    } else if (key == Qt::Key_unknown) {
        // A key event with Key_unknown carries the whole typed string as its text, breaks
        // included.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(box_.get(), &press);
    } else {
        QTest::keyClick(box_.get(), key, modifiers);
    }
    // The typed text must land at text index PIECE + 10, with each of its breaks kept as sent.
    QCOMPARE(box_->text(), text.first(PIECE + 10) + typed + text.sliced(PIECE + 10));
    box_->undo();
    // One undo must take back the whole insertion, however many breaks it held.
    QCOMPARE(box_->text(), text);
}

void TextBoxTest::cursorMovesOneCharacterPerPress()
{
    // Three presses right across a piece break, then three back selecting:
    // the selection holds the three characters passed.
    const QString text = line(2 * PIECE);
    box_->setText(text);
    QTextCursor cursor = box_->textCursor();
    cursor.setPosition(int(PIECE - 2));
    box_->setTextCursor(cursor);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(box_.get(), Qt::Key_Right);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(box_.get(), Qt::Key_Left, Qt::ShiftModifier);
    box_->copy();
    QCOMPARE(QApplication::clipboard()->text(), text.mid(PIECE - 2, 3));

    // And forwards, selecting from the start.
    cursor.setPosition(int(PIECE - 2));
    box_->setTextCursor(cursor);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(box_.get(), Qt::Key_Right, Qt::ShiftModifier);
    box_->copy();
    QCOMPARE(QApplication::clipboard()->text(), text.mid(PIECE - 2, 4));
}

void TextBoxTest::deletingAtAPieceBoundaryTakesACharacter()
{
    const QString text = line(2 * PIECE);
    box_->setText(text);
    QTextCursor cursor = box_->textCursor();

    cursor.setPosition(int(PIECE + 1));  // start of the second piece
    box_->setTextCursor(cursor);
    // Backspace at the start of the second piece must remove the last character of the first piece
    // (text index PIECE - 1), not the piece break.
    QTest::keyClick(box_.get(), Qt::Key_Backspace);
    QString expected = text;
    expected.remove(PIECE - 1, 1);
    QCOMPARE(box_->text(), expected);

    box_->setText(text);
    cursor = box_->textCursor();
    cursor.setPosition(int(PIECE));  // end of the first piece
    box_->setTextCursor(cursor);
    // Delete at the piece break's position must remove the first character of the second piece
    // (text index PIECE).
    QTest::keyClick(box_.get(), Qt::Key_Delete);
    expected = text;
    expected.remove(PIECE, 1);
    QCOMPARE(box_->text(), expected);
}

void TextBoxTest::removingTextKeepsTheBreaksAround_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");  // positions in the document: a break takes one
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");

    // "a" 0, break 1, "bb" 2-3, break 4, "cc" 5-6
    const QString lines = u"a\r\nbb\rcc"_qs;
    QTest::newRow("a line from its start") << lines << 2 << 5 << u"a\r\ncc"_qs;
    // Removing the CR LF and "bb" keeps the CR that followed them, so the result is "a\rcc".
    QTest::newRow("a line with the break before it") << lines << 1 << 4 << u"a\rcc"_qs;
    QTest::newRow("the first line") << lines << 0 << 2 << u"bb\rcc"_qs;
    QTest::newRow("from inside one line to inside the next") << lines << 3 << 6 << u"a\r\nbc"_qs;
    // A line break, then a line in two pieces.
    QTest::newRow("a line's first piece, from its start")
        << u"ab\n"_qs + line(PIECE + 3) << 3 << int(3 + PIECE + 1) << u"ab\n"_qs + line(PIECE + 3).sliced(PIECE);
    // A line in two pieces, then a CR LF: the piece break goes, the CR LF stays.
    const QString pieces = line(PIECE + 3) + u"\r\nz"_qs;
    QTest::newRow("a piece from its start")
        << pieces << int(PIECE + 1) << int(PIECE + 3) << line(PIECE + 3).remove(PIECE, 2) + u"\r\nz"_qs;
    // Positions PIECE + 1 to PIECE + 5 cover the second piece's three characters and the CR LF,
    // leaving the first piece followed by "z".
    QTest::newRow("the second piece and the CR LF") << pieces << int(PIECE + 1) << int(PIECE + 5) << line(PIECE) + u'z';
}

void TextBoxTest::removingTextKeepsTheBreaksAround()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    box_->setText(text);
    QTextCursor cursor = box_->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    box_->setTextCursor(cursor);
    // Delete with a selection removes exactly the selected positions.
    QTest::keyClick(box_.get(), Qt::Key_Delete);
    QCOMPARE(box_->text(), expected);
}

void TextBoxTest::holdsComparesWithTheWholeText_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("holds");
    QTest::newRow("same") << u"请输入地址!"_qs << u"请输入地址!"_qs << true;
    QTest::newRow("empty") << QString() << QString() << true;
    QTest::newRow("one character more") << u"请输入地址! "_qs << u"请输入地址!"_qs << false;
    QTest::newRow("one character less") << u"请输入地址"_qs << u"请输入地址!"_qs << false;
    QTest::newRow("LF against CR LF") << u"a\nb"_qs << u"a\r\nb"_qs << false;
    QTest::newRow("same with CR LF") << u"a\r\nb"_qs << u"a\r\nb"_qs << true;
    QTest::newRow("same, in pieces") << line(3 * PIECE + 1) << line(3 * PIECE + 1) << true;
    QTest::newRow("a long text against a short one") << line(3 * PIECE + 1) << line(5) << false;
    // Equal prefixes must not be enough: a hundred line feeds against two must fail.
    QTest::newRow("many empty lines against a short text") << QString(100, u'\n') << u"\n\n"_qs << false;
}

void TextBoxTest::holdsComparesWithTheWholeText()
{
    QFETCH(QString, content);
    QFETCH(QString, probe);
    QFETCH(bool, holds);
    box_->setText(content);
    QCOMPARE(box_->holds(probe), holds);
}

void TextBoxTest::insertTextReplacesTheSelectionAsOneUndoStep()
{
    box_->setText(u"hello world"_qs);
    QTextCursor cursor = box_->textCursor();
    cursor.setPosition(6);
    // Selects "world" (positions 6 to 11).
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    box_->setTextCursor(cursor);
    const QString inserted = line(3 * PIECE);
    box_->insertText(inserted);
    // The inserted text is long enough to be held in three pieces.
    QCOMPARE(box_->text(), u"hello "_qs + inserted);
    box_->undo();
    // One undo restores both the removed selection and the state before insertion.
    QCOMPARE(box_->text(), u"hello world"_qs);
}

void TextBoxTest::reportsLeftButtonPressesOnly()
{
    // Counts emissions of leftButtonPressed on the viewport, where the mouse events arrive.
    QSignalSpy pressed(box_.get(), &TextBox::leftButtonPressed);
    QTest::mousePress(box_->viewport(), Qt::RightButton);
    QTest::mouseRelease(box_->viewport(), Qt::RightButton);
    // A right press and release must emit nothing.
    QCOMPARE(pressed.count(), 0);
    QTest::mouseClick(box_->viewport(), Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
}

// Creates the QApplication that the clipboard and widgets need, then runs every test slot.
QTEST_MAIN(TextBoxTest)
#include "tst_textbox.moc"
