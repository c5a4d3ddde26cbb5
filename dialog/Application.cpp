#include "dialog/Application.h"

#include <QApplication>

#include <cstdlib>
#include <stdexcept>

#include <dlfcn.h>

namespace orvo::dialog {

namespace {

bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The toolkit keeps pointers into the module (meta-objects, posted events); once it runs, the
// module is pinned so that a host unloading it cannot pull the code from under it.
void pinThisModule()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&pinThisModule), &info) || !info.dli_fname)
        return;
    if (void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(self);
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
    pinThisModule();
    owned = new QApplication(argc, argv);
    return owned;
}

} // namespace orvo::dialog
