// The GBK converter's backend on a system without code page 936 (Linux
// without the ICU data), for trying the programs' refusal to start there.
// Test programs only, never a shipped one: linked into a program as an
// object, ahead of the reader's library, it defines every function of the
// backend, so that the linker takes none from the library.
#include <algorithm>

#include "gbk_backend.h"
#include "vantrel/charset.h"

namespace vantrel::detail {

struct GbkBackend {};

void GbkBackendDeleter::operator()(GbkBackend* backend) const noexcept
{
    delete backend;
}

bool gbkBackendExists() noexcept
{
    return false;
}

GbkBackend* openGbkBackend() noexcept
{
    return nullptr;
}

// Never called: GbkConverter converts nothing without a backend.
std::uint16_t gbkBytesOf(GbkBackend&, char16_t)
{
    return NO_GBK_BYTES;
}

char16_t* gbkToUtf16(GbkBackend&, std::string_view gbk, char16_t* out)
{
    return std::fill_n(out, gbk.size(), u'\uFFFD');
}

}  // namespace vantrel::detail
