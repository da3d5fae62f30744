#include <QTest>

#include <string>

#include "GbkBridge.h"

using vantrel::GbkBridge;
using vantrel::Text;

class GbkBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void toText_data();
    void toText();
    void toQString_data();
    void toQString();
    void readsAsTheSharedConverterReads();
    void roundTripsEveryGbkText();
};

void GbkBridgeTest::toText_data()
{
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QByteArray>("gbk");

    QTest::newRow("ascii") << u"http://srv/f.zip?a=1&b=2"_qs << QByteArray("http://srv/f.zip?a=1&b=2");
    QTest::newRow("chinese") << u"下载/中文.txt"_qs << QByteArray("\xCF\xC2\xD4\xD8/\xD6\xD0\xCE\xC4.txt");
    QTest::newRow("question mark stays") << u"a?b"_qs << QByteArray("a?b");
    // Outside GBK: UTF-8 bytes, percent-encoded, never "?".
    QTest::newRow("emoji") << u"a😀b"_qs << QByteArray("a%F0%9F%98%80b");
    QTest::newRow("plane 2 ideograph") << u"𠀀"_qs << QByteArray("%F0%A0%80%80");
    QTest::newRow("hangul") << u"한"_qs << QByteArray("%ED%95%9C");
    QTest::newRow("mixed with chinese") << u"中😀文"_qs << QByteArray("\xD6\xD0%F0%9F%98%80\xCE\xC4");
    QTest::newRow("zero") << QString::fromUtf16(u"a\0b", 3) << QByteArray("a%00b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("%EF%BF%BDx");
    QTest::newRow("high surrogate at the end") << u"x"_qs + QChar(0xD83D) << QByteArray("x%EF%BF%BD");
    QTest::newRow("empty") << QString() << QByteArray();
}

void GbkBridgeTest::toText()
{
    QFETCH(QString, unicode);
    QFETCH(QByteArray, gbk);
    GbkBridge bridge;
    QCOMPARE(QByteArray::fromStdString(bridge.toText(unicode).str()), gbk);
}

void GbkBridgeTest::toQString_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("unicode");

    QTest::newRow("chinese") << QByteArray("\xD6\xD0\xCE\xC4") << u"中文"_qs;
    QTest::newRow("bad trail byte") << QByteArray("\x81\x30z") << u"\uFFFD0z"_qs;
    QTest::newRow("lead byte at the end") << QByteArray("ab\xD6") << u"ab\uFFFD"_qs;
    QTest::newRow("lead byte alone") << QByteArray("\x81") << u"\uFFFD"_qs;
    QTest::newRow("delete character") << QByteArray("a\x7F") << u"a\u007F"_qs;
}

void GbkBridgeTest::readsAsTheSharedConverterReads()
{
    // Where code pages differ (0x80, 0xFF, bytes that are no GBK), the
    // bridge says what the shared converter says, whatever the system's tables.
    const std::string bytes = "a\x80"
                              "b\xFF"
                              "c\x81\x30\xD6\xD0\xA1\xA1\xFE\xFE\x80\x40\xD6";
    vantrel::GbkConverter converter;
    std::string utf8;
    converter.appendUtf8(bytes, utf8);
    QCOMPARE(GbkBridge().toQString(bytes), QString::fromStdString(utf8));
}

void GbkBridgeTest::toQString()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QString, unicode);
    QCOMPARE(GbkBridge().toQString(Text(gbk.toStdString())), unicode);
}

void GbkBridgeTest::roundTripsEveryGbkText()
{
    GbkBridge bridge;
    QString gbkChars;
    for (char16_t c = 1; c < 0xD800; ++c) {
        const QString one(QChar{c});
        if (c == u'%' || bridge.toText(one).view().front() != '%')
            gbkChars += one;
    }
    QVERIFY2(gbkChars.size() > 21000, "GBK holds more than 21000 characters below U+D800");

    // The whole text in one go, and again character by character, as a text
    // that holds one character outside GBK is converted.
    const Text bulk = bridge.toText(gbkChars);
    QCOMPARE(bridge.toText(gbkChars + u"😀"_qs), bulk + Text("%F0%9F%98%80"));
    QCOMPARE(bridge.toQString(bulk), gbkChars);
}

QTEST_GUILESS_MAIN(GbkBridgeTest)
#include "tst_gbkbridge.moc"
