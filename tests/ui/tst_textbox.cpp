/*
 * Checks vantrel::TextBox, which holds its text in document blocks of at most PIECE characters,
 * through what a user does with it. Text set or inserted must read back unchanged, copy and paste
 * must join the pieces, and a typed Return, Backspace, Delete or an undo must act on the text as
 * if no piece boundary were there. init makes and shows a new box before each test and cleanup
 * destroys it, so no test sees another's text, cursor or undo history.
 */
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "TextBox.h"

using vantrel::TextBox;

namespace {

constexpr qsizetype PIECE = TextBox::PIECE_LENGTH;

// A line of n characters that tells its positions apart.
QString line(qsizetype n, char16_t first = u'a')
{
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        s[i] = QChar(char16_t(first + i % 26));
    return s;
}

}  // namespace

class TextBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsTheTextExactly_data();
    void keepsTheTextExactly();
    void longLinesAreHeldInPieces();
    void readsLineBreaksAsQtDoes();
    void copyAndPasteJoinThePieces();
    void typedLineBreakIsARealOne();
    void deletingAtAPieceBoundaryTakesACharacter();
    void insertTextReplacesTheSelectionAsOneUndoStep();
    void reportsLeftButtonPressesOnly();

private:
    std::unique_ptr<TextBox> box_;
};

void TextBoxTest::init()
{
    box_ = std::make_unique<TextBox>();
    box_->resize(303, 86);
    box_->show();
    // The tests send keys and clicks, so each waits until the box is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
}

void TextBoxTest::cleanup()
{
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
    // The pair takes positions PIECE-1 and PIECE, so a piece cut at PIECE would split it.
    QTest::newRow("surrogate pair across a piece boundary") << line(PIECE - 1) + u"😀"_qs + line(10);
    QTest::newRow("no-break space kept") << u"a\u00A0b"_qs;
}

void TextBoxTest::keepsTheTextExactly()
{
    QFETCH(QString, text);
    box_->setText(text);
    QCOMPARE(box_->text(), text);
    box_->clear();
    box_->insertText(text);
    QCOMPARE(box_->text(), text);
}

void TextBoxTest::longLinesAreHeldInPieces()
{
    box_->setText(line(10 * PIECE));
    // 10*PIECE characters give exactly ten blocks: a full piece opens no empty block after it.
    QCOMPARE(box_->document()->blockCount(), 10);
    for (QTextBlock b = box_->document()->begin(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= PIECE);
}

void TextBoxTest::readsLineBreaksAsQtDoes()
{
    box_->setText(u"a\r\nb\rc\u2029d\ne"_qs);
    QCOMPARE(box_->text(), u"a\nb\nc\nd\ne"_qs);
    QCOMPARE(box_->text(), box_->toPlainText());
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
    // The box counts one separator per block: position 2*PIECE+4 is offset 2 of the third block,
    // text offset 2*PIECE+2, so the selection holds (2*PIECE+2)-(PIECE-3) = PIECE+5 characters
    // from text offset PIECE-3.
    cursor.setPosition(int(2 * PIECE + 4), QTextCursor::KeepAnchor);  // two boundaries crossed
    box_->setTextCursor(cursor);
    box_->copy();
    QCOMPARE(QApplication::clipboard()->text(), text.mid(PIECE - 3, PIECE + 5));

    box_->clear();
    box_->paste();
    QCOMPARE(box_->text(), text.mid(PIECE - 3, PIECE + 5));
}

void TextBoxTest::typedLineBreakIsARealOne()
{
    const QString text = line(2 * PIECE);
    box_->setText(text);
    QTextCursor cursor = box_->textCursor();
    // With one separator before it, this position is text offset PIECE+10.
    cursor.setPosition(int(PIECE + 1 + 10));  // ten characters into the second piece
    box_->setTextCursor(cursor);
    QTest::keyClick(box_.get(), Qt::Key_Return);
    QCOMPARE(box_->text(), text.first(PIECE + 10) + u'\n' + text.sliced(PIECE + 10));
}

void TextBoxTest::deletingAtAPieceBoundaryTakesACharacter()
{
    const QString text = line(2 * PIECE);
    box_->setText(text);
    QTextCursor cursor = box_->textCursor();

    cursor.setPosition(int(PIECE + 1));  // start of the second piece
    box_->setTextCursor(cursor);
    // Must take the character at text offset PIECE-1, not only join the two blocks.
    QTest::keyClick(box_.get(), Qt::Key_Backspace);
    QString expected = text;
    expected.remove(PIECE - 1, 1);
    QCOMPARE(box_->text(), expected);

    box_->setText(text);
    cursor = box_->textCursor();
    cursor.setPosition(int(PIECE));  // end of the first piece
    box_->setTextCursor(cursor);
    // Must take text offset PIECE, the second piece's first character.
    QTest::keyClick(box_.get(), Qt::Key_Delete);
    expected = text;
    expected.remove(PIECE, 1);
    QCOMPARE(box_->text(), expected);
}

void TextBoxTest::insertTextReplacesTheSelectionAsOneUndoStep()
{
    box_->setText(u"hello world"_qs);
    QTextCursor cursor = box_->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    box_->setTextCursor(cursor);
    const QString inserted = line(3 * PIECE);
    box_->insertText(inserted);
    QCOMPARE(box_->text(), u"hello "_qs + inserted);
    // One undo brings back both "world" and the state before the three-piece insertion.
    box_->undo();
    QCOMPARE(box_->text(), u"hello world"_qs);
}

void TextBoxTest::reportsLeftButtonPressesOnly()
{
    QSignalSpy pressed(box_.get(), &TextBox::leftButtonPressed);
    QTest::mousePress(box_->viewport(), Qt::RightButton);
    QTest::mouseRelease(box_->viewport(), Qt::RightButton);
    QCOMPARE(pressed.count(), 0);
    QTest::mouseClick(box_->viewport(), Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
}

QTEST_MAIN(TextBoxTest)
#include "tst_textbox.moc"
