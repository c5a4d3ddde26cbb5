#include "dialog/Application.h"

#include <QApplication>

#include <cstdlib>
#include <stdexcept>

namespace orvo::dialog {

namespace {

bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

bool displayAvailable()
{
    return QCoreApplication::instance() || named("QT_QPA_PLATFORM") || named("DISPLAY") || named("WAYLAND_DISPLAY");
}

QApplication* application()
{
    // Made by us: it lives until the process ends and is never destroyed from here. Destroying it
    // from an exit handler would run after the toolkit's own globals are gone.
    static QApplication* owned = nullptr;
    static int argc = 1;
    static char name[] = "Photoshop Host";
    static char* argv[] = {name, nullptr};

    if (QCoreApplication* running = QCoreApplication::instance()) {
        auto* widgets = qobject_cast<QApplication*>(running);
        if (!widgets)
            throw std::runtime_error("the host runs a toolkit application without widgets; the dialog cannot be shown");
        return widgets;
    }
    if (!displayAvailable())
        throw std::runtime_error(NoDisplayMessage);
    owned = new QApplication(argc, argv);
    return owned;
}

} // namespace orvo::dialog
