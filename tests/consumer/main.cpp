// Uses the installed libraries as another program would. Each UTF-8 address on
// the command line goes through every link format of the codec and back, and,
// as GBK bytes inside a quoted Thunder link, through the reader, which must
// repair the quotes and give the address back as UTF-8 through ICU. Exits 1
// when anything does not come back unchanged, as a broken or mismatched
// installation would show.
#include <vantrel/charset.h>
#include <vantrel/links.h>
#include <vantrel/reader.h>
#include <vantrel/shown.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

int failures = 0;

void expect(bool ok, const char* what, std::string_view address)
{
    if (!ok) {
        std::fprintf(stderr, "consumer: %s: %.*s\n", what, static_cast<int>(address.size()), address.data());
        ++failures;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    struct Format {
        std::string_view prefix;
        vantrel::Text (*to)(const vantrel::Text&);
        vantrel::Text (*from)(const vantrel::Text&);
    };
    const Format formats[] = {
        {vantrel::THUNDER_PREFIX, vantrel::toThunderLink, vantrel::fromThunderLink},
        {vantrel::FLASHGET_PREFIX, vantrel::toFlashgetLink, vantrel::fromFlashgetLink},
        {vantrel::QQDL_PREFIX, vantrel::toQqdlLink, vantrel::fromQqdlLink},
    };
    if (argc < 2) {
        std::fputs("usage: consumer ADDRESS...\n", stderr);
        return 2;
    }
    vantrel::GbkConverter gbk;
    if (!gbk.available()) {
        std::fputs("consumer: the reader has no GBK converter\n", stderr);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view address = argv[i];
        for (const Format& format : formats) {
            const vantrel::Text link = format.to(vantrel::Text(address));
            expect(link.view().starts_with(format.prefix), "a link without its scheme", address);
            expect(format.from(link).view() == address, "a link read back as another address", address);
        }

        std::string bytes;
        gbk.appendGbkFromUtf8(address, bytes);
        const std::string quoted = "\"" + vantrel::toThunderLink(vantrel::Text(bytes)).str() + "\".";
        const vantrel::Reading reading = vantrel::readLink(quoted);
        expect(reading.ok() && reading.format == vantrel::LinkFormat::Thunder, "the reader did not read", address);
        expect(reading.repairs.contains(vantrel::Repair::Punctuation), "the reader named no repair", address);
        std::string utf8;
        vantrel::appendAsUtf8(reading.address, reading.charset, gbk, utf8);
        expect(reading.address == bytes && utf8 == address, "the reader gave another address", address);
    }
    std::printf("consumer: %d addresses, %d failures\n", argc - 1, failures);
    return failures == 0 ? 0 : 1;
}
