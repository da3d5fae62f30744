// Code page 936 through ICU (libicuuc), the converter Qt also uses on Linux.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <new>

#include "gbk_backend.h"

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

// Called for each character GBK cannot hold: writes it percent-encoded.
void writePercentEncoded(const void* /*context*/, UConverterFromUnicodeArgs* args, const UChar* /*units*/,
                         int32_t /*length*/, UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* error)
{
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR)
        return;  // open, close, reset, clone: nothing to write
    // Unassigned is a real character; illegal is half a surrogate pair.
    const char32_t character = reason == UCNV_UNASSIGNED ? static_cast<char32_t>(codePoint) : U'\uFFFD';
    char bytes[PERCENT_ENCODED_MAX];
    const std::size_t length = percentEncode(character, bytes);
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, bytes, static_cast<int32_t>(length), 0, error);
}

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
    ucnv_setFromUCallBack(converter, writePercentEncoded, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) {
        ucnv_close(converter);
        return nullptr;
    }
    return new (std::nothrow) GbkBackend{converter};
}

void gbkFromUtf16(GbkBackend& backend, std::u16string_view text, std::string& out)
{
    const UChar* source = text.data();
    const UChar* const sourceEnd = source + text.size();
    char chunk[16384];
    UErrorCode error = U_BUFFER_OVERFLOW_ERROR;
    while (error == U_BUFFER_OVERFLOW_ERROR) {
        error = U_ZERO_ERROR;
        char* target = chunk;
        ucnv_fromUnicode(backend.converter, &target, chunk + sizeof chunk, &source, sourceEnd, nullptr, true, &error);
        out.append(chunk, static_cast<std::size_t>(target - chunk));
    }
    ucnv_resetFromUnicode(backend.converter);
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
