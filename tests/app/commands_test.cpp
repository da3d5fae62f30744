// The windows' commands, once for both windows, against a window made of
// strings.
#include "vantrel/app/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "case_name.h"
#include "hostile_addresses.h"
#include "vantrel/app/opening.h"
#include "vantrel/app/startup.h"
#include "vantrel/app/texts.h"
#include "vantrel/charset.h"
#include "vantrel/links.h"

namespace vantrel::app {
namespace {

struct Message {
    Icon icon;
    std::u16string text;
    friend bool operator==(const Message&, const Message&) = default;
};

// Calls f with each character of a UTF-16 text; half a pair as it is.
template <class F>
void forEachCharacter(std::u16string_view text, F&& f)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        f(c);
    }
}

// A UTF-16 text as printable ASCII, its other characters percent-encoded as UTF-8, for failure messages.
std::string printable(std::u16string_view text)
{
    std::string out;
    forEachCharacter(text, [&](char32_t c) {
        c < 0x80 ? out.append(1, static_cast<char>(c)) : (appendPercentEncoded(c, out), out);
    });
    return out;
}

void appendUtf8(std::u16string_view text, std::string& utf8)
{
    forEachCharacter(text, [&](char32_t c) {
        const auto put = [&](char32_t byte) { utf8 += static_cast<char>(byte); };
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
        }
    });
}

class FakeWindow : public WindowPort {
public:
    std::u16string input;
    std::string output = "previous result";  // as UTF-8
    std::u16string clipboard;
    std::vector<Message> messages;
    std::vector<std::u16string> opened;
    int aboutShown = 0;
    int forward = 0;                              // times brought forward
    int soon = 0;                                 // calls of Commands::openHanded asked of the event loop
    std::chrono::steady_clock::time_point clock;  // the window's time, moved on by the test
    // What happens while the next message box or About is open.
    std::function<void()> meanwhile;

    std::size_t inputLength() const override { return input.size(); }
    void readInput(const std::function<void(std::u16string_view)>& piece) const override
    {
        // In small pieces, as a long text arrives; never between a surrogate pair.
        for (std::size_t at = 0; at < input.size();) {
            std::size_t n = std::min<std::size_t>(3, input.size() - at);
            if (n == 3 && input[at + 2] >= 0xD800 && input[at + 2] < 0xDC00)
                --n;
            piece(std::u16string_view(input).substr(at, n));
            at += n;
        }
    }
    bool inputHolds(std::u16string_view text) const override { return input == text; }
    void clearInput() override { input.clear(); }
    void setInput(std::u16string_view text) override { input = text; }
    void clearOutput() override { output.clear(); }
    void showOutput(const ShownText& text) override
    {
        output.clear();
        std::size_t length = 0;
        text.read([&](std::u16string_view piece) {
            EXPECT_LE(piece.size(), ShownText::PIECE_LENGTH);
            EXPECT_FALSE(!piece.empty() && piece.back() >= 0xD800 && piece.back() < 0xDC00)
                << "half a pair at " << length;
            length += piece.size();
            appendUtf8(piece, output);
            return true;
        });
        EXPECT_EQ(length, text.length());
    }
    void tell(Icon icon, std::u16string_view message) override
    {
        messages.push_back({icon, std::u16string(message)});
        whileOpen();
    }
    void copyOutputToClipboard() override
    {
        clipboard.clear();
        std::string gbk;
        gbk_.appendGbkFromUtf8(output, gbk);
        std::u16string units(gbk.size(), u'\0');
        units.resize(static_cast<std::size_t>(gbk_.toUtf16(gbk, units.data()) - units.data()));
        clipboard = units;
    }
    void pasteClipboardIntoInput() override { input += clipboard; }
    void openInBrowser(std::u16string_view address) override { opened.emplace_back(address); }
    void showAbout() override
    {
        ++aboutShown;
        whileOpen();
    }
    bool isBusy() const override { return modal_; }
    void comeForward() override { ++forward; }
    void openHandedSoon() override { ++soon; }
    std::chrono::steady_clock::time_point now() const override { return clock; }

    // The event loop, until nothing more is asked of it.
    void run(Commands& commands)
    {
        while (soon > 0) {
            --soon;
            commands.openHanded();
        }
    }

private:
    void whileOpen()
    {
        modal_ = true;
        if (auto f = std::exchange(meanwhile, {}))
            f();
        modal_ = false;
    }

    bool modal_ = false;
    GbkConverter gbk_;
};

// A link, which is ASCII, as UTF-16.
std::u16string ascii16(std::string_view link)
{
    return {link.begin(), link.end()};
}

const std::u16string THUNDER = u"thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=";
const std::u16string FLASHGET = u"Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd";
const std::u16string CHINESE_THUNDER = u"thunder://QUFodHRwOi8vc3J2L9bQzsQuemlwWlo=";  // http://srv/中文.zip in GBK

using Command = void (Commands::*)();

struct Row : test_support::NamedCase {
    Command command;
    std::u16string input;
    std::string output;  // UTF-8
    std::vector<Message> messages;
};

class CommandTable : public ::testing::TestWithParam<Row> {};

TEST_P(CommandTable, OutputAndMessages)
{
    const Row& row = GetParam();
    FakeWindow window;
    window.input = row.input;
    Commands commands(window);
    (commands.*row.command)();
    EXPECT_EQ(window.output, row.output);
    EXPECT_EQ(window.messages, row.messages) << (window.messages.empty() ? "" : printable(window.messages[0].text));
    EXPECT_EQ(window.input, row.input) << "conversions leave the input as it is";
}

const Message ERROR_NO_THUNDER{Icon::Error, std::u16string(NO_THUNDER_ADDRESS)};

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Conversions, CommandTable, ::testing::Values(
    Row{"ToThunder", &Commands::makeThunderLink, u"http://srv/f.zip", "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=", {}},
    Row{"ToFlashget", &Commands::makeFlashgetLink, u"http://srv/f.zip",
        "Flashget://W0ZMQVNIR0VUXWh0dHA6Ly9zcnYvZi56aXBbRkxBU0hHRVRd", {}},
    Row{"ChineseToThunderInGbk", &Commands::makeThunderLink, u"http://srv/中文.zip",
        "thunder://QUFodHRwOi8vc3J2L9bQzsQuemlwWlo=", {}},
    Row{"FromThunder", &Commands::readThunderLink, THUNDER, "http://srv/f.zip", {}},
    Row{"ChineseFromThunder", &Commands::readThunderLink, CHINESE_THUNDER, "http://srv/中文.zip", {}},
    Row{"FromFlashget", &Commands::readFlashgetLink, FLASHGET, "http://srv/f.zip", {}},
    Row{"QqdlFromEither", &Commands::readFlashgetLink, u"qqdl://aHR0cDovL3Nydi9mLnppcA==", "http://srv/f.zip", {}},
    // One line, its line break included, converts whole.
    Row{"OneLineWithItsBreak", &Commands::makeThunderLink, u"http://srv/f.zip\n",
        toThunderLink(Text("http://srv/f.zip\n")).str(), {}},
    Row{"OneLinkWithItsBreak", &Commands::readThunderLink, THUNDER + u"\r\n", "http://srv/f.zip", {}},
    // Several lines, line by line, with their own breaks.
    Row{"LinesToThunder", &Commands::makeThunderLink, u"http://srv/f.zip\r\n\r\n \thttp://srv/中文.zip\r",
        "thunder://QUFodHRwOi8vc3J2L2YuemlwWlo=\r\n\r\n" + toThunderLink(Text(" \thttp://srv/\xD6\xD0\xCE\xC4.zip")).str() +
            "\r",
        {}},
    // An address shows what would make it pose as another: here "/zip.exe".
    Row{"HiddenCharactersShownEscaped", &Commands::readThunderLink,
        ascii16(toThunderLink(Text("http://srv/\u202Eexe.piz")).str()), "http://srv/%E2%80%AEexe.piz", {}},
    Row{"HiddenCharactersShownEscapedOnEachLine", &Commands::readThunderLink,
        THUNDER + u"\n" + ascii16(toQqdlLink(Text("http://srv/a\u2066b\u200Fc")).str()),
        "http://srv/f.zip\nhttp://srv/a%E2%81%A6b%E2%80%8Fc", {}},
    Row{"LinesFromThunder", &Commands::readThunderLink, THUNDER + u"\n" + CHINESE_THUNDER + u"\n\n" + FLASHGET,
        "http://srv/f.zip\nhttp://srv/中文.zip\n\nhttp://srv/f.zip", {}},
    Row{"LinesWithoutAddresses", &Commands::readThunderLink, u"nothing\n" + THUNDER + u"\nthunder://!!!!",
        "\nhttp://srv/f.zip\n", {{Icon::Error, linesWithoutThunderAddress(2)}}}),
    test_support::CaseName());
// clang-format on

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Refusals, CommandTable, ::testing::Values(
    Row{"EmptyToThunder", &Commands::makeThunderLink, u"", "previous result",
        {{Icon::Error, std::u16string(ASK_FOR_ADDRESS)}}},
    Row{"EmptyToFlashget", &Commands::makeFlashgetLink, u"", "previous result",
        {{Icon::Error, std::u16string(ASK_FOR_ADDRESS)}}},
    Row{"EmptyFromThunder", &Commands::readThunderLink, u"", "previous result",
        {{Icon::Error, std::u16string(ASK_FOR_THUNDER_LINK)}}},
    Row{"EmptyFromFlashget", &Commands::readFlashgetLink, u"", "previous result",
        {{Icon::Error, std::u16string(ASK_FOR_FLASHGET_LINK)}}},
    Row{"NoAddress", &Commands::readThunderLink, u"not a link", "", {ERROR_NO_THUNDER}},
    Row{"TextInFront", &Commands::readThunderLink, u"下载" + THUNDER, "", {ERROR_NO_THUNDER}},
    Row{"NoFlashgetAddress", &Commands::readFlashgetLink, u"not a link", "",
        {{Icon::Error, std::u16string(NO_FLASHGET_ADDRESS)}}}),
    test_support::CaseName());
// clang-format on

// The output box's text goes to the window as UTF-16, in pieces that never
// split a surrogate pair, however the pieces fall.
TEST(ShownText, ReadsUtf8AsUtf16InPieces)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const std::size_t piece = ShownText::PIECE_LENGTH;
    const Case cases[] = {
        {"", u""},
        {"http://srv/中文 😀.zip\r\n", u"http://srv/中文 😀.zip\r\n"},
        // Not UTF-8: each maximal run that is not reads as U+FFFD, the cut
        // character at the end as one.
        {"a\xFF\xC0\xAF\xED\xA0\x80\xE4\xB8", u"a\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"},
        // A pair where a piece ends, a long ASCII run, Chinese across the next end.
        {std::string(piece - 1, 'a') + "😀" + std::string(piece, 'b') + "中文",
         std::u16string(piece - 1, u'a') + u"😀" + std::u16string(piece, u'b') + u"中文"},
    };
    for (const Case& c : cases) {
        const ShownText text(c.utf8);
        EXPECT_EQ(text.length(), c.utf16.size());
        std::u16string joined;
        std::vector<std::size_t> sizes;
        text.read([&](std::u16string_view part) {
            EXPECT_LE(part.size(), piece);
            EXPECT_FALSE(!part.empty() && part.back() >= 0xD800 && part.back() < 0xDC00) << "half a pair";
            joined += part;
            sizes.push_back(part.size());
            return true;
        });
        EXPECT_EQ(joined, c.utf16) << printable(c.utf16.substr(0, 40));
        if (c.utf16.size() > piece) {
            EXPECT_GT(sizes.size(), 2U);
        }
    }
    // Stopped by the window (closed meanwhile): no further piece.
    int pieces = 0;
    ShownText(std::string(3 * piece, 'x')).read([&](std::u16string_view) { return ++pieces < 2; });
    EXPECT_EQ(pieces, 2);
}

// An address that holds line breaks or controls shows on one line of visible
// text: read alone, and among other links, where every later address still
// stands beside its own link.
TEST(Commands, HostileAddressesShowOnOneLine)
{
    std::u16string links;
    std::string shown;
    for (const test_support::HostileAddress& row : test_support::hostileAddresses()) {
        std::string link;
        toFlashgetLink(row.address, link);
        FakeWindow window;
        Commands commands(window);
        window.input = ascii16(link);
        commands.readFlashgetLink();
        EXPECT_EQ(window.output, row.shown) << row.name;
        EXPECT_TRUE(window.messages.empty()) << row.name;
        links += ascii16(link) + u"\r\n";
        shown += row.shown + "\r\n";
    }
    FakeWindow window;
    Commands commands(window);
    window.input = links;
    commands.readFlashgetLink();
    EXPECT_EQ(window.output, shown);
}

TEST(Commands, ALongResultArrivesWhole)
{
    FakeWindow window;
    const std::u16string address = u"http://srv/" + std::u16string(300'000, u'中');
    window.input = address + u"\n" + address;
    Commands commands(window);
    commands.makeThunderLink();
    std::string gbk = "http://srv/";
    for (int i = 0; i < 300'000; ++i)
        gbk += "\xD6\xD0";
    const std::string link = toThunderLink(Text(gbk)).str();
    EXPECT_EQ(window.output, link + "\n" + link);
    window.input = std::u16string(window.output.begin(), window.output.end());
    commands.readThunderLink();
    std::string utf8;
    appendUtf8(address, utf8);
    EXPECT_EQ(window.output, utf8 + "\n" + utf8);
    EXPECT_EQ(window.messages, std::vector<Message>{});
}

TEST(Commands, MessagesNameTheCount)
{
    EXPECT_EQ(linesWithoutThunderAddress(3), u"输入区中有3行未能读出迅雷地址对应的普通地址，输出区中对应的行已留空!");
    EXPECT_EQ(linesWithoutFlashgetAddress(12),
              u"输入区中有12行未能读出快车地址对应的普通地址，输出区中对应的行已留空!");
}

TEST(Commands, ClipboardBrowserAndAbout)
{
    FakeWindow window;
    Commands commands(window);
    window.output = "http://srv/中文.zip";
    window.input = u"typed";
    commands.copyOutput();
    EXPECT_EQ(window.clipboard, u"http://srv/中文.zip");
    commands.pasteInput();
    EXPECT_EQ(window.input, u"http://srv/中文.zip");
    EXPECT_EQ(window.messages, (std::vector<Message>{{Icon::Information, std::u16string(COPIED)},
                                                     {Icon::Information, std::u16string(PASTED)}}));
    commands.openWebsite();
    EXPECT_EQ(window.opened, std::vector<std::u16string>{u"https://mellowby.example/?u=2006"});
    commands.showAbout();
    EXPECT_EQ(window.aboutShown, 1);
}

TEST(Commands, EachButtonDoesItsCommand)
{
    const std::pair<Control, Command> buttons[] = {
        {Control::ToThunder, &Commands::makeThunderLink},
        {Control::ReadThunder, &Commands::readThunderLink},
        {Control::ToFlashget, &Commands::makeFlashgetLink},
        {Control::ReadFlashget, &Commands::readFlashgetLink},
        {Control::Copy, &Commands::copyOutput},
        {Control::Paste, &Commands::pasteInput},
        {Control::About, &Commands::showAbout},
        {Control::Website, &Commands::openWebsite},
    };
    ASSERT_EQ(std::size(buttons), std::size(BUTTONS));
    const auto state = [](const FakeWindow& w) {
        return std::tie(w.input, w.output, w.clipboard, w.messages, w.opened, w.aboutShown);
    };
    for (const auto& [button, command] : buttons) {
        FakeWindow clicked;
        FakeWindow called;
        clicked.input = called.input = u"http://srv/f.zip";
        clicked.clipboard = called.clipboard = u"pasted";
        EXPECT_TRUE(Commands(clicked).click(button));
        (Commands(called).*command)();
        EXPECT_TRUE(state(clicked) == state(called)) << printable(objectName(button));
    }
    FakeWindow window;
    EXPECT_FALSE(Commands(window).click(Control::InputBox));
    EXPECT_EQ(window.output, "previous result");
}

TEST(Commands, OnlyTheUntouchedPromptIsCleared)
{
    FakeWindow window;
    Commands commands(window);
    window.input = INPUT_PROMPT;
    commands.clearPrompt();
    EXPECT_EQ(window.input, u"");
    window.input = std::u16string(INPUT_PROMPT) + u" ";
    commands.clearPrompt();
    EXPECT_EQ(window.input, std::u16string(INPUT_PROMPT) + u" ");
}

struct Opened : test_support::NamedCase {
    std::u16string links;
    std::string output;  // UTF-8
    std::vector<Message> messages;
};

class OpenedLinks : public ::testing::TestWithParam<Opened> {};

// Whatever a web page hands over is shown as it came and read, each link by
// its own scheme; nothing in it acts as more than text.
TEST_P(OpenedLinks, ReplaceTheInputAndAreRead)
{
    const Opened& row = GetParam();
    FakeWindow window;
    window.input = INPUT_PROMPT;
    Commands commands(window);
    commands.handLinks(row.links);
    window.run(commands);
    EXPECT_EQ(window.forward, 1);
    EXPECT_EQ(window.input, row.links);
    EXPECT_EQ(window.output, row.output);
    EXPECT_EQ(window.messages, row.messages) << (window.messages.empty() ? "" : printable(window.messages[0].text));
}

const Message ERROR_NO_FLASHGET{Icon::Error, std::u16string(NO_FLASHGET_ADDRESS)};

// A table, one row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, OpenedLinks, ::testing::Values(
    Opened{"Thunder", CHINESE_THUNDER, "http://srv/中文.zip", {}},
    Opened{"Flashget", FLASHGET, "http://srv/f.zip", {}},
    Opened{"Qqdl", u"qqdl://aHR0cDovL3Nydi9mLnppcA==", "http://srv/f.zip", {}},
    Opened{"Several", THUNDER + u"\n" + FLASHGET + u"\nqqdl://aHR0cDovL3Nydi9mLnppcA==",
           "http://srv/f.zip\nhttp://srv/f.zip\nhttp://srv/f.zip", {}},
    Opened{"SeveralOneUnreadable", FLASHGET + u"\n-x", "http://srv/f.zip\n", {{Icon::Error, linesWithoutFlashgetAddress(1)}}},
    Opened{"NotALink", u"--help", "", {ERROR_NO_THUNDER}},
    Opened{"UnreadableFlashget", u"flashget://!!!", "", {ERROR_NO_FLASHGET}},
    Opened{"QuotesAndBlanks", u"thunder://\"a b\" & del x", "", {ERROR_NO_THUNDER}},
    Opened{"LoneSurrogates", u"thunder://QUFodHRw\xD800Oi8v\xDFFF", "", {ERROR_NO_THUNDER}},
    Opened{"Binary", std::u16string(u"thunder://\x01\x02\xFFFE\x7F", 14), "", {ERROR_NO_THUNDER}}),
    test_support::CaseName());
// clang-format on

TEST(Commands, HandedTextEmptyOrTooLongLeavesTheInput)
{
    const Message tooLong{Icon::Error, std::u16string(LINKS_TOO_LONG)};
    struct Case {
        std::u16string links;
        bool longer;  // handed as a header that says it is too long
        std::vector<Message> messages;
    };
    const Case cases[] = {
        {u"", false, {}}, {std::u16string(MAX_OPENED_TEXT + 1, u'A'), false, {tooLong}}, {u"", true, {tooLong}}};
    for (const Case& c : cases) {
        FakeWindow window;
        window.input = INPUT_PROMPT;
        Commands commands(window);
        c.longer ? commands.handTooLong() : commands.handLinks(c.links);
        window.run(commands);
        EXPECT_EQ(window.forward, 1);
        EXPECT_EQ(window.input, INPUT_PROMPT) << c.links.size();
        EXPECT_EQ(window.output, "previous result");
        EXPECT_EQ(window.messages, c.messages);
    }
    // A megabyte of text is taken, and read as no link.
    FakeWindow window;
    Commands commands(window);
    commands.handLinks(u"thunder://" + std::u16string(1'000'000, u'\xFFFF'));
    window.run(commands);
    EXPECT_EQ(window.input.size(), 1'000'010U);
    EXPECT_EQ(window.messages, std::vector<Message>{ERROR_NO_THUNDER});
}

// Links handed over while a message box or About is open wait, and open
// together once it is closed: one reading, one message.
TEST(Commands, LinksHandedMeanwhileJoinTheNextReading)
{
    FakeWindow window;
    Commands commands(window);
    window.meanwhile = [&] {
        for (int i = 0; i < 50; ++i) {
            commands.handLinks(u"thunder://!!" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
            commands.handLinks(u"");  // a start without links: forward, and nothing is lost
            window.run(commands);     // the event loop of the open box
        }
    };
    commands.showAbout();
    EXPECT_TRUE(window.messages.empty()) << "nothing opens while About is open";
    window.run(commands);
    EXPECT_EQ(window.messages, (std::vector<Message>{{Icon::Error, linesWithoutThunderAddress(50)}}));
    EXPECT_EQ(std::count(window.input.begin(), window.input.end(), u'\n'), 49);
    EXPECT_EQ(window.forward, 100);

    // Links read well join too, each on its line; after a message, what came
    // meanwhile opens next, added to the link the message was about.
    window.meanwhile = [&] {
        commands.handLinks(THUNDER);
        commands.handLinks(u"");
        commands.handLinks(FLASHGET);
        window.run(commands);
    };
    window.clock += std::chrono::minutes(1);
    commands.handLinks(u"thunder://!!");
    window.run(commands);
    EXPECT_EQ(window.messages.back(), ERROR_NO_THUNDER);
    EXPECT_EQ(window.input, u"thunder://!!\n" + THUNDER + u"\n" + FLASHGET);
    EXPECT_EQ(window.output, "\nhttp://srv/f.zip\nhttp://srv/f.zip");
    EXPECT_EQ(window.messages.size(), 2U);
}

// Links handed over soon after others, the window untouched meanwhile, are
// added to them: three links clicked together all stay in view, each address
// on its link's line.
TEST(Commands, LinksHandedSoonAfterOthersAreAdded)
{
    using std::chrono::milliseconds;
    const std::u16string unreadable = u"thunder://!!";
    struct Case {
        const char* name;
        milliseconds after;                        // from the last reading shown to the next hand-off
        std::function<void(Commands&)> meanwhile;  // what the user did between
        bool added;
    };
    const Case cases[] = {
        {"soon", milliseconds(300), {}, true},
        {"at the end of the joining time", JOINING_TIME, {}, true},
        {"later", JOINING_TIME + milliseconds(1), {}, false},
        {"after a click into the input", milliseconds(300), [](Commands& c) { c.clearPrompt(); }, false},
        {"after an edit", milliseconds(300), [](Commands& c) { c.touched(); }, false},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        Commands commands(window);
        // The first reading's message is open for a while: links that come
        // meanwhile join it too.
        window.meanwhile = [&] {
            window.clock += std::chrono::seconds(30);
            commands.handLinks(THUNDER);
        };
        commands.handLinks(unreadable);
        window.run(commands);
        EXPECT_EQ(window.input, unreadable + u"\n" + THUNDER) << c.name;
        EXPECT_EQ(window.output, "\nhttp://srv/f.zip") << c.name;
        // Told once of the link without an address, not again as others join it.
        EXPECT_EQ(window.messages, std::vector<Message>{ERROR_NO_THUNDER}) << c.name;
        if (c.meanwhile)
            c.meanwhile(commands);
        window.clock += c.after;
        commands.handLinks(FLASHGET + u"\nqqdl://!!");
        window.run(commands);
        if (c.added) {
            EXPECT_EQ(window.input, unreadable + u"\n" + THUNDER + u"\n" + FLASHGET + u"\nqqdl://!!") << c.name;
            EXPECT_EQ(window.output, "\nhttp://srv/f.zip\nhttp://srv/f.zip\n") << c.name;
        } else {
            EXPECT_EQ(window.input, FLASHGET + u"\nqqdl://!!") << c.name;
            EXPECT_EQ(window.output, "http://srv/f.zip\n") << c.name;
        }
        EXPECT_EQ(window.messages.back(), (Message{Icon::Error, linesWithoutFlashgetAddress(1)})) << c.name;
        EXPECT_EQ(window.messages.size(), 2U) << c.name;
    }
    // A button counts as a touch, and so does the window's own first text: the prompt is replaced.
    FakeWindow window;
    window.input = INPUT_PROMPT;
    Commands commands(window);
    commands.handLinks(THUNDER);
    window.run(commands);
    EXPECT_EQ(window.input, THUNDER);
    commands.click(Control::Copy);
    commands.handLinks(FLASHGET);
    window.run(commands);
    EXPECT_EQ(window.input, FLASHGET);
    // Added, the input may not grow beyond what one hand-off holds: the links replace it.
    const std::u16string most(MAX_OPENED_TEXT - THUNDER.size(), u'a');
    commands.handLinks(most);
    window.run(commands);
    commands.handLinks(THUNDER);
    window.run(commands);
    EXPECT_EQ(window.input, THUNDER);
}

// A hand-off too long says so, and takes nothing away from links that wait.
TEST(Commands, ALinkTooLongLeavesTheOthers)
{
    FakeWindow window;
    Commands commands(window);
    window.meanwhile = [&] {
        commands.handLinks(THUNDER);
        commands.handTooLong();
        commands.handLinks(FLASHGET);
    };
    commands.showAbout();
    window.run(commands);
    EXPECT_EQ(window.messages, (std::vector<Message>{{Icon::Error, std::u16string(LINKS_TOO_LONG)}}));
    EXPECT_EQ(window.input, THUNDER + u"\n" + FLASHGET);
    EXPECT_EQ(window.output, "http://srv/f.zip\nhttp://srv/f.zip");
}

TEST(Commands, WaitingLinksAreBoundedAsOneHandOff)
{
    FakeWindow window;
    window.input = INPUT_PROMPT;
    Commands commands(window);
    window.meanwhile = [&] {
        const std::u16string half(MAX_OPENED_TEXT / 2, u'a');
        for (int i = 0; i < 3; ++i)  // the third goes beyond what one hand-off may hold
            commands.handLinks(half);
        commands.handLinks(THUNDER);  // then dropped too, until the message says why
    };
    commands.showAbout();
    window.run(commands);
    EXPECT_EQ(window.messages, (std::vector<Message>{{Icon::Error, std::u16string(LINKS_TOO_LONG)}}));
    EXPECT_EQ(window.input, INPUT_PROMPT);
    commands.handLinks(THUNDER);
    window.run(commands);
    EXPECT_EQ(window.output, "http://srv/f.zip");
}

// Without one: startup_test.cpp, on a build without a GBK converter.
TEST(Startup, TheGbkConverterIsThere)
{
    EXPECT_TRUE(systemHasGbk());
}

TEST(Opening, EachArgumentIsOneLine)
{
    const std::u16string arguments[] = {THUNDER, u"-- \"quoted\"\r\nbroken", u""};
    EXPECT_EQ(linksFromArguments(arguments), THUNDER + u"\n-- \"quoted\"  broken\n");
    EXPECT_EQ(linksFromArguments({}), u"");
}

// The hand-off message as the window reads it, whole or a byte at a time.
Handoff readInPieces(std::string_view message, std::size_t step, std::u16string& links)
{
    HandoffReader reader;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < message.size() && !reader.done(); at += step)
        taken += reader.feed(message.substr(at, step));
    EXPECT_TRUE(reader.held() <= MAX_HANDOFF_SIZE);
    if (!reader.done() || (reader.result() == Handoff::Taken && taken != message.size()))
        return Handoff::Refused;
    links = reader.takeLinks();
    return reader.result();
}

TEST(Opening, HandedLinksReadBackAsTheyWereSent)
{
    const std::u16string texts[] = {u"", THUNDER, u"甲\n--help\r\n\xD800 \xFFFF",
                                    std::u16string(MAX_OPENED_TEXT, u'a')};
    for (const std::u16string& text : texts) {
        const std::string message = handoffMessage(text);
        EXPECT_EQ(message.size(), HANDOFF_HEADER_SIZE + 2 * text.size());
        for (const std::size_t step : {message.size() + 1, std::size_t{1}, std::size_t{7}}) {
            std::u16string links = u"previous";
            EXPECT_EQ(readInPieces(message, step, links), Handoff::Taken) << text.size() << " by " << step;
            EXPECT_TRUE(links == text) << text.size() << " by " << step;
        }
    }
    // Longer than the window takes: the text as far as proves it, which the
    // reader counts and does not keep.
    const std::string message = handoffMessage(std::u16string(MAX_OPENED_TEXT + 5, u'a'));
    EXPECT_EQ(message.size(), MAX_HANDOFF_MESSAGE);
    std::u16string links;
    EXPECT_EQ(readHandoff(message, links), Handoff::TooLong);
    for (const std::size_t step : {std::size_t{1}, std::size_t{4096}}) {
        HandoffReader reader;
        for (std::size_t at = 0; at < message.size(); at += step) {
            EXPECT_EQ(reader.feed(std::string_view(message).substr(at, step)), std::min(step, message.size() - at));
            EXPECT_LE(reader.held(), HANDOFF_HEADER_SIZE);
        }
        EXPECT_EQ(reader.result(), Handoff::TooLong) << step;
    }
    EXPECT_EQ(answerOf(answerTo(Handoff::TooLong)), Handoff::TooLong);
}

// A header that claims more than the window takes, with less after it, is
// not taken for too long: it is no message at all.
TEST(Opening, AHeaderAloneDoesNotMakeItTooLong)
{
    const std::string header = handoffMessage(std::u16string(MAX_OPENED_TEXT + 1, u'a')).substr(0, 8);
    std::u16string links = u"kept";
    for (const std::string& message :
         {header, header + "K", header + std::string(MAX_HANDOFF_MESSAGE - HANDOFF_HEADER_SIZE - 1, 'a'),
          std::string("\x32\x4C\x4E\x56\xFE\xFF\xFF\x7F", 8) + "K"}) {
        EXPECT_EQ(readHandoff(message, links), Handoff::Refused) << message.size();
        HandoffReader reader;
        reader.feed(message);
        EXPECT_FALSE(reader.done()) << message.size();
    }
    EXPECT_EQ(links, u"kept");
}

TEST(Opening, OtherMessagesAreRefused)
{
    const std::string link = handoffMessage(THUNDER);
    std::string otherTag = link;
    otherTag[0] = '0';
    std::string oddSize = link;
    oddSize[4] = static_cast<char>(oddSize[4] + 1);
    const std::string refused[] = {"",         link.substr(0, 5), link.substr(0, link.size() - 1),
                                   link + "K", otherTag,          oddSize};
    for (const std::string& message : refused) {
        std::u16string links = u"kept";
        EXPECT_EQ(readHandoff(message, links), Handoff::Refused) << message.size();
        EXPECT_EQ(links, u"kept");
    }
    EXPECT_EQ(answerOf('?'), Handoff::Refused);
    EXPECT_EQ(answerOf(answerTo(Handoff::Taken)), Handoff::Taken);
}

}  // namespace
}  // namespace vantrel::app
