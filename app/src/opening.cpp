#include "vantrel/app/opening.h"

namespace vantrel::app {

std::u16string linksFromArguments(std::span<const std::u16string> arguments)
{
    std::u16string links;
    for (const std::u16string& argument : arguments) {
        if (&argument != arguments.data())
            links += u'\n';
        const std::size_t at = links.size();
        links += argument;
        for (std::size_t i = at; i < links.size(); ++i)
            if (links[i] == u'\r' || links[i] == u'\n')
                links[i] = u' ';
    }
    return links;
}

void cutForHandoff(std::u16string& links)
{
    if (links.size() > MAX_OPENED_TEXT)
        links.resize(MAX_OPENED_TEXT + 1);
}

}  // namespace vantrel::app
