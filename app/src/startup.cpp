/*
 * Exposes the GBK converter's missing-converter message and its system check to the app.
 */
#include "vantrel/app/startup.h"

#include "vantrel/charset.h"

namespace vantrel::app {

const std::string_view NO_GBK_CONVERTER_LINE = NO_GBK_CONVERTER_MESSAGE;

bool systemHasGbk()
{
    return GbkConverter::systemHasGbk();
}

}  // namespace vantrel::app
