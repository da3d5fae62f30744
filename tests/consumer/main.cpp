// Sends each address given on the command line through every link format and
// back; exits 1 when one does not come back unchanged or a link lacks its
// scheme, which is what a broken or mismatched library would show.
#include <vantrel/links.h>

#include <cstdio>
#include <string_view>

int main(int argc, char* argv[])
{
    struct Format {
        const char* name;
        std::string_view prefix;
        vantrel::Text (*to)(const vantrel::Text&);
        vantrel::Text (*from)(const vantrel::Text&);
    };
    const Format formats[] = {
        {"Thunder", vantrel::THUNDER_PREFIX, vantrel::toThunderLink, vantrel::fromThunderLink},
        {"FlashGet", vantrel::FLASHGET_PREFIX, vantrel::toFlashgetLink, vantrel::fromFlashgetLink},
        {"qqdl", vantrel::QQDL_PREFIX, vantrel::toQqdlLink, vantrel::fromQqdlLink},
    };
    if (argc < 2) {
        std::fputs("usage: consumer ADDRESS...\n", stderr);
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const vantrel::Text address(argv[i]);
        for (const Format& format : formats) {
            const vantrel::Text link = format.to(address);
            const vantrel::Text back = format.from(link);
            if (!link.view().starts_with(format.prefix) || back.view() != address.view()) {
                std::fprintf(stderr, "consumer: %s link %s of %s read back as %s\n", format.name, link.c_str(),
                             address.c_str(), back.c_str());
                ++failures;
            }
        }
    }
    std::printf("consumer: %d addresses, %d failures\n", argc - 1, failures);
    return failures == 0 ? 0 : 1;
}
