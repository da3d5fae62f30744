#include "vantrel/app/commands.h"

#include <string>
#include <utility>

#include "vantrel/app/opening.h"
#include "vantrel/app/texts.h"
#include "vantrel/charset.h"
#include "vantrel/encoder.h"
#include "vantrel/reader.h"
#include "vantrel/shown.h"
#include "vantrel/version.h"

namespace vantrel::app {

namespace {

std::u16string widen(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

template <class Char>
constexpr bool isBlank(std::basic_string_view<Char> line) noexcept
{
    for (const Char c : line)
        if (c != ' ' && c != '\t' && c != '\f' && c != '\v')
            return false;
    return true;
}

// Calls f(line, lineBreak) for each line of `text` (GBK or UTF-16), the line
// break as it was written (CR LF, LF or CR); a break at the very end closes
// the last line.
template <class Char, class F>
void forEachLine(std::basic_string_view<Char> text, F&& f)
{
    static constexpr Char BREAKS[] = {'\r', '\n'};
    for (;;) {
        const std::size_t end = text.find_first_of(BREAKS, 0, 2);
        if (end == std::basic_string_view<Char>::npos) {
            f(text, std::basic_string_view<Char>());
            return;
        }
        const std::size_t breakLength = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        f(text.substr(0, end), text.substr(end, breakLength));
        text.remove_prefix(end + breakLength);
        if (text.empty())
            return;
    }
}

template <class Char>
bool holdsSeveralLines(std::basic_string_view<Char> text)
{
    int lines = 0;
    forEachLine(text, [&](std::basic_string_view<Char> line, auto) { lines += isBlank(line) ? 0 : 1; });
    return lines > 1;
}

std::u16string linesWithoutAddress(std::size_t count, std::u16string_view kind)
{
    return u"输入区中有" + widen(std::to_string(count)) + u"行未能读出" + std::u16string(kind) +
           u"地址对应的普通地址，输出区中对应的行已留空!";
}

}  // namespace

std::u16string linesWithoutThunderAddress(std::size_t count)
{
    return linesWithoutAddress(count, u"迅雷");
}

std::u16string linesWithoutFlashgetAddress(std::size_t count)
{
    return linesWithoutAddress(count, u"快车");
}

std::u16string windowTitle()
{
    return u"VantrelV" + widen(VANTREL_VERSION_SHORT) + u" byKorsa";
}

std::u16string versionLabel()
{
    return u"版本:V" + widen(VANTREL_VERSION_SHORT);
}

std::u16string programVersion()
{
    return widen(VANTREL_VERSION);
}

struct Commands::Reader {
    Reader(Commands& commands, WindowPort& window)
        : commands_(commands)
        , window_(window)
    {}

    void makeLinks(LinkFormat format);
    // LinkFormat::None reads each link by its own scheme. Lines before
    // `countFrom` are read, but left out of the message's count: the user
    // was told of them when they were shown.
    void readLinks(LinkFormat format, std::size_t countFrom = 0);
    [[nodiscard]] std::string inputAsGbk();

    Commands& commands_;  // whose messages say what went wrong
    WindowPort& window_;
    GbkConverter gbk_;
};

Commands::Commands(WindowPort& window)
    : window_(window)
    , reader_(std::make_unique<Reader>(*this, window))
{}

Commands::~Commands() = default;

bool Commands::click(Control button)
{
    touched();
    switch (button) {
    case Control::ToThunder: makeThunderLink(); return true;
    case Control::ReadThunder: readThunderLink(); return true;
    case Control::ToFlashget: makeFlashgetLink(); return true;
    case Control::ReadFlashget: readFlashgetLink(); return true;
    case Control::Copy: copyOutput(); return true;
    case Control::Paste: pasteInput(); return true;
    case Control::About: showAbout(); return true;
    case Control::Website: openWebsite(); return true;
    default: return false;
    }
}

void Commands::makeThunderLink()
{
    reader_->makeLinks(LinkFormat::Thunder);
}

void Commands::readThunderLink()
{
    reader_->readLinks(LinkFormat::Thunder);
}

void Commands::makeFlashgetLink()
{
    reader_->makeLinks(LinkFormat::Flashget);
}

void Commands::readFlashgetLink()
{
    reader_->readLinks(LinkFormat::Flashget);
}

std::string Commands::Reader::inputAsGbk()
{
    std::string gbk;
    // Room for ASCII with some Chinese, without regrowth.
    gbk.reserve(window_.inputLength() * 2);
    window_.readInput([&](std::u16string_view piece) { gbk_.appendGbk(piece, gbk); });
    return gbk;
}

void Commands::Reader::makeLinks(LinkFormat format)
{
    if (window_.inputLength() == 0) {
        commands_.tell(Icon::Error, ASK_FOR_ADDRESS);
        return;
    }
    window_.clearOutput();
    // Taken exactly as typed: no trimming, no check of the scheme.
    EncodeOptions options;
    options.format = format;
    options.asTyped = true;
    LinkEncoder encoder(options);
    Encoding encoding;
    std::string links;
    {
        std::u16string input;
        input.reserve(window_.inputLength());
        window_.readInput([&](std::u16string_view piece) { input.append(piece); });
        const std::u16string_view text = input;
        if (!holdsSeveralLines(text)) {
            encoder.encode(text, encoding);
            links.swap(encoding.link);
        } else {
            forEachLine(text, [&](std::u16string_view line, std::u16string_view lineBreak) {
                if (!isBlank(line)) {
                    encoder.encode(line, encoding);
                    links += encoding.link;
                }
                links.append(lineBreak.begin(), lineBreak.end());
            });
        }
    }  // the input is freed before the box takes the links
    window_.showOutput(ShownText(std::move(links)));
}

// Every address reaches the box through the reader's own conversion for
// showing it, one line or many.
void Commands::Reader::readLinks(LinkFormat format, std::size_t countFrom)
{
    if (window_.inputLength() == 0) {
        commands_.tell(Icon::Error, format == LinkFormat::Flashget ? ASK_FOR_FLASHGET_LINK : ASK_FOR_THUNDER_LINK);
        return;
    }
    window_.clearOutput();
    Reading reading;
    const auto read = [&](std::string_view link) {
        if (format == LinkFormat::None)
            readLink(link, reading);
        else
            readLinkAs(format, link, reading);
    };
    // The messages name the button's format; for links read by their own
    // scheme, FlashGet's where the first link was one, else Thunder's.
    LinkFormat named = format;
    std::string input = inputAsGbk();
    if (!holdsSeveralLines(std::string_view(input))) {
        read(input);
        std::string().swap(input);
        if (!reading.ok()) {
            named = named == LinkFormat::None ? reading.format : named;
            commands_.tell(Icon::Error, named == LinkFormat::Flashget ? NO_FLASHGET_ADDRESS : NO_THUNDER_ADDRESS);
            return;
        }
        // As every address is shown: its hidden characters percent-encoded.
        std::string shown;
        appendAsUtf8(reading.address, reading.charset, gbk_, shown);
        reading = Reading();
        window_.showOutput(ShownText(std::move(shown)));
        return;
    }
    // Addresses of several charsets side by side: all of them as UTF-8.
    std::string addresses;
    std::size_t unread = 0;
    std::size_t index = 0;
    forEachLine(std::string_view(input), [&](std::string_view line, std::string_view lineBreak) {
        if (!isBlank(line)) {
            read(line);
            if (named == LinkFormat::None && index >= countFrom)
                named = reading.format == LinkFormat::None ? LinkFormat::Thunder : reading.format;
            if (reading.ok())
                appendAsUtf8(reading.address, reading.charset, gbk_, addresses);
            else if (index >= countFrom)
                ++unread;
        }
        addresses += lineBreak;
        ++index;
    });
    std::string().swap(input);
    window_.showOutput(ShownText(std::move(addresses)));
    if (unread > 0)
        commands_.tell(Icon::Error, named == LinkFormat::Flashget ? linesWithoutFlashgetAddress(unread)
                                                                  : linesWithoutThunderAddress(unread));
}

void Commands::tell(Icon icon, std::u16string_view message)
{
    window_.tell(icon, message);
    if (!handed_.empty() || handedTooLong_ || tooLongToSay_)
        window_.openHandedSoon();
}

bool Commands::openLinks(std::u16string_view links, std::size_t countFrom)
{
    if (links.size() > MAX_OPENED_TEXT) {
        tell(Icon::Error, LINKS_TOO_LONG);
        return false;
    }
    if (links.empty()) {
        tell(Icon::Error, NO_THUNDER_ADDRESS);
        return false;
    }
    window_.setInput(links);
    reader_->readLinks(LinkFormat::None, countFrom);
    return true;
}

void Commands::handLinks(std::u16string_view links)
{
    window_.comeForward();
    if (links.empty())
        return;
    if (handedTooLong_)
        return;
    if (links.size() > MAX_OPENED_TEXT || handed_.size() + 1 + links.size() > MAX_OPENED_TEXT) {
        dropHanded();
        return;
    }
    if (handed_.empty())
        handedAt_ = window_.now();
    else
        handed_ += u'\n';
    handed_ += links;
    window_.openHandedSoon();
}

void Commands::handTooLong()
{
    window_.comeForward();
    tooLongToSay_ = true;
    window_.openHandedSoon();
}

void Commands::dropHanded()
{
    handedTooLong_ = true;
    std::u16string().swap(handed_);
    window_.openHandedSoon();
}

void Commands::openHanded()
{
    // A message box or About still open: its end asks again.
    if (window_.isBusy())
        return;
    if (std::exchange(handedTooLong_, false) || std::exchange(tooLongToSay_, false)) {
        shownAt_.reset();
        tell(Icon::Error, LINKS_TOO_LONG);
        return;
    }
    if (handed_.empty())
        return;
    std::u16string links = std::exchange(handed_, {});
    // Came before the last reading was shown (while its message was open),
    // or soon after.
    const bool joins = shownAt_ && handedAt_ - *shownAt_ <= JOINING_TIME &&
                       window_.inputLength() + 1 + links.size() <= MAX_OPENED_TEXT;
    std::size_t linesShown = 0;  // the message counts only the new lines
    if (joins) {
        std::u16string shown;
        shown.reserve(window_.inputLength() + 1 + links.size());
        window_.readInput([&](std::u16string_view piece) { shown.append(piece); });
        shown += u'\n';
        forEachLine(std::u16string_view(shown), [&](auto, auto) { ++linesShown; });
        shown += links;
        links = std::move(shown);
    }
    shownAt_.reset();
    if (openLinks(links, linesShown))
        shownAt_ = window_.now();
}

void Commands::copyOutput()
{
    window_.copyOutputToClipboard();
    tell(Icon::Information, COPIED);
}

void Commands::pasteInput()
{
    window_.clearInput();
    window_.pasteClipboardIntoInput();
    tell(Icon::Information, PASTED);
}

void Commands::showAbout()
{
    window_.showAbout();
    if (!handed_.empty() || handedTooLong_)
        window_.openHandedSoon();
}

void Commands::openWebsite()
{
    // Nothing from the boxes ever goes into this address.
    window_.openInBrowser(u"https://" + std::u16string(WEBSITE_ADDRESS));
}

void Commands::touched()
{
    shownAt_.reset();
}

void Commands::clearPrompt()
{
    touched();
    if (window_.inputHolds(INPUT_PROMPT))
        window_.clearInput();
}

}  // namespace vantrel::app
