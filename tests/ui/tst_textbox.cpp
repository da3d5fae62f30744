#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include "TextBox.h"

using vantrel::TextBox;

namespace {

constexpr qsizetype kPiece = TextBox::kPieceLength;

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
    std::unique_ptr<TextBox> box;
};

void TextBoxTest::init()
{
    box = std::make_unique<TextBox>();
    box->resize(303, 86);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
}

void TextBoxTest::cleanup()
{
    box.reset();
}

void TextBoxTest::keepsTheTextExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo="_qs;
    QTest::newRow("one piece exactly") << line(kPiece);
    QTest::newRow("just over a piece") << line(kPiece + 1);
    QTest::newRow("many pieces") << line(5 * kPiece + 17);
    QTest::newRow("lines long and short") << line(3 * kPiece) + u'\n' + u"短行"_qs + u"\n\n"_qs + line(kPiece + 2);
    QTest::newRow("surrogate pair across a piece boundary") << line(kPiece - 1) + u"😀"_qs + line(10);
    QTest::newRow("no-break space kept") << u"a\u00A0b"_qs;
}

void TextBoxTest::keepsTheTextExactly()
{
    QFETCH(QString, text);
    box->setText(text);
    QCOMPARE(box->text(), text);
    box->clear();
    box->insertText(text);
    QCOMPARE(box->text(), text);
}

void TextBoxTest::longLinesAreHeldInPieces()
{
    box->setText(line(10 * kPiece));
    QCOMPARE(box->document()->blockCount(), 10);
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= kPiece);
}

void TextBoxTest::readsLineBreaksAsQtDoes()
{
    box->setText(u"a\r\nb\rc\u2029d\ne"_qs);
    QCOMPARE(box->text(), u"a\nb\nc\nd\ne"_qs);
    QCOMPARE(box->text(), box->toPlainText());
}

void TextBoxTest::copyAndPasteJoinThePieces()
{
    const QString text = line(3 * kPiece + 5) + u'\n' + line(2 * kPiece, u'A');
    box->setText(text);

    box->selectAll();
    box->copy();
    QCOMPARE(QApplication::clipboard()->text(), text);

    // A selection from inside one piece to inside another.
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(kPiece - 3);
    cursor.setPosition(int(2 * kPiece + 4), QTextCursor::KeepAnchor);  // two boundaries crossed
    box->setTextCursor(cursor);
    box->copy();
    QCOMPARE(QApplication::clipboard()->text(), text.mid(kPiece - 3, kPiece + 5));

    box->clear();
    box->paste();
    QCOMPARE(box->text(), text.mid(kPiece - 3, kPiece + 5));
}

void TextBoxTest::typedLineBreakIsARealOne()
{
    const QString text = line(2 * kPiece);
    box->setText(text);
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(int(kPiece + 1 + 10));  // ten characters into the second piece
    box->setTextCursor(cursor);
    QTest::keyClick(box.get(), Qt::Key_Return);
    QCOMPARE(box->text(), text.first(kPiece + 10) + u'\n' + text.sliced(kPiece + 10));
}

void TextBoxTest::deletingAtAPieceBoundaryTakesACharacter()
{
    const QString text = line(2 * kPiece);
    box->setText(text);
    QTextCursor cursor = box->textCursor();

    cursor.setPosition(int(kPiece + 1));  // start of the second piece
    box->setTextCursor(cursor);
    QTest::keyClick(box.get(), Qt::Key_Backspace);
    QString expected = text;
    expected.remove(kPiece - 1, 1);
    QCOMPARE(box->text(), expected);

    box->setText(text);
    cursor = box->textCursor();
    cursor.setPosition(int(kPiece));  // end of the first piece
    box->setTextCursor(cursor);
    QTest::keyClick(box.get(), Qt::Key_Delete);
    expected = text;
    expected.remove(kPiece, 1);
    QCOMPARE(box->text(), expected);
}

void TextBoxTest::insertTextReplacesTheSelectionAsOneUndoStep()
{
    box->setText(u"hello world"_qs);
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    const QString inserted = line(3 * kPiece);
    box->insertText(inserted);
    QCOMPARE(box->text(), u"hello "_qs + inserted);
    box->undo();
    QCOMPARE(box->text(), u"hello world"_qs);
}

void TextBoxTest::reportsLeftButtonPressesOnly()
{
    QSignalSpy pressed(box.get(), &TextBox::leftButtonPressed);
    QTest::mousePress(box->viewport(), Qt::RightButton);
    QTest::mouseRelease(box->viewport(), Qt::RightButton);
    QCOMPARE(pressed.count(), 0);
    QTest::mouseClick(box->viewport(), Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
}

QTEST_MAIN(TextBoxTest)
#include "tst_textbox.moc"
