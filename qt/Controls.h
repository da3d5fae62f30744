// The forms' widgets by what they do, through the shared table of their
// object names (vantrel/app/controls.h).
#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

#include "vantrel/app/controls.h"

namespace vantrel {

template <class T>
[[nodiscard]] T* controlOf(const QWidget& form, app::Control control)
{
    const std::u16string_view name = app::objectName(control);
    return form.findChild<T*>(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
}

}  // namespace vantrel
