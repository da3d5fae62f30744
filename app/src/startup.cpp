#include "vantrel/app/startup.h"

#include <cstdlib>

#include "vantrel/charset.h"

namespace vantrel::app {

bool systemHasGbk()
{
    if (const char* pretend = std::getenv("VANTREL_PRETEND_NO_GBK"); pretend != nullptr && *pretend != '\0')
        return false;
    return GbkConverter::systemHasGbk();
}

}  // namespace vantrel::app
