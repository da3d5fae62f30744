// Code page 936 through ICU (libicuuc), the converter Qt also uses on Linux.
#include <unicode/ucnv.h>

#include <new>

#include "gbk_backend.h"
#include "vantrel/charset.h"

namespace vantrel::detail {

struct GbkBackend {
    UConverter* converter;
};

void GbkBackendDeleter::operator()(GbkBackend* backend) const noexcept
{
    if (backend != nullptr)
        ucnv_close(backend->converter);
    delete backend;
}

namespace {

// ICU's name for GBK maps to windows-936-2000: GBK with the euro sign at 0x80.
constexpr const char* GBK_NAME = "GBK";

}  // namespace

bool gbkBackendExists() noexcept
{
    // Reads ICU's alias table only, not the converter's mapping tables.
    UErrorCode error = U_ZERO_ERROR;
    const char* name = ucnv_getAlias(GBK_NAME, 0, &error);
    return U_SUCCESS(error) && name != nullptr;
}

GbkBackend* openGbkBackend() noexcept
{
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(GBK_NAME, &error);
    if (U_FAILURE(error))
        return nullptr;
    // A character the code page lacks is an error, not a substitute.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) {
        ucnv_close(converter);
        return nullptr;
    }
    return new (std::nothrow) GbkBackend{converter};
}

std::uint16_t gbkBytesOf(GbkBackend& backend, char16_t c)
{
    char bytes[4];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(backend.converter, bytes, sizeof bytes, &c, 1, &error);
    const auto byte = [&](int i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i])); };
    if (U_FAILURE(error) || n < 1 || n > 2)
        return NO_GBK_BYTES;
    return n == 1 ? byte(0) : static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
}

char16_t* gbkToUtf16(GbkBackend& backend, std::string_view gbk, char16_t* out)
{
    const char* source = gbk.data();
    UChar* target = out;
    UErrorCode error = U_ZERO_ERROR;
    // The default callback writes U+FFFD for each sequence that is not GBK,
    // also for a lead byte that ends the input.
    ucnv_toUnicode(backend.converter, &target, out + gbk.size(), &source, source + gbk.size(), nullptr, true, &error);
    ucnv_resetToUnicode(backend.converter);
    return target;
}

}  // namespace vantrel::detail
