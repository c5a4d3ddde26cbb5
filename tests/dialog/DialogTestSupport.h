#pragma once

// The dialog driven headless: the toolkit's offscreen platform unless another one is asked for, a
// document in a host session, the filter call and the preview render driver the dialog is built
// over, and a small effect whose table each test declares.

#include "app/HostTestSupport.h"
#include "app/cli/Chart.h"
#include "app/core/HostSession.h"
#include "dialog/Application.h"
#include "framework/ChannelTraits.h"
#include "framework/Effect.h"
#include "framework/ParameterTable.h"
#include "framework/RenderInfo.h"
#include "host/FilterCall.h"
#include "host/PSHost.h"
#include "host/PSRenderInfo.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dialogtest {

// The application object, on the offscreen platform unless QT_QPA_PLATFORM names another.
inline QApplication* app()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return orvo::dialog::application();
}

// An effect over any table of rows: it counts parameterChanged per index and applies a rule the
// test sets; its render inverts the colour channels.
struct TableEffect : fx::Effect {
    static constexpr int Capacity = 64;
    fx::Parameter own[Capacity];
    std::map<int, int> changedCalls;                 // parameterChanged calls per index
    std::function<void(TableEffect&, int)> rule;     // what parameterChanged does besides counting
    static const fx::EffectOps kOps;

    explicit TableEffect(std::span<const fx::ParamRow> rows) : Effect(&kOps)
    {
        fx::declareParameters(*this, own, rows);
    }

    static void changedSlot(fx::Effect& e, int index)
    {
        auto& self = static_cast<TableEffect&>(e);
        ++self.changedCalls[index];
        if (self.rule)
            self.rule(self, index);
    }
    static void renderSlot(fx::Effect&, fx::RenderInfo* info)
    {
        fx::withChannelTraits(info->sixteenBit, [&](auto traits) {
            using T = decltype(traits);
            using V = typename T::value_type;
            const fx::Rect& r = info->renderRect;
            for (int y = r.top; y < r.bottom; ++y) {
                V* p = info->output->rowAs<V>(y);
                for (int x = r.left; x < r.right; ++x)
                    for (int c = 0; c < 3; ++c)
                        p[4 * x + c] = static_cast<V>(T::fullScale - p[4 * x + c]);
            }
        });
    }
    static const char* titleSlot(fx::Effect*) { return "Orvo Dialog Test"; }
};

inline const fx::EffectOps TableEffect::kOps = [] {
    fx::EffectOps o;
    o.title = TableEffect::titleSlot;
    o.renderTile = TableEffect::renderSlot;
    o.parameterChanged = TableEffect::changedSlot;
    o.destroy = [](fx::Effect* e) { delete static_cast<TableEffect*>(e); };
    return o;
}();

struct EffectDeleter {
    void operator()(fx::Effect* e) const
    {
        if (e)
            e->ops->destroy(e);
    }
};
using EffectPtr = std::unique_ptr<fx::Effect, EffectDeleter>;

// An 8-bit document of the test chart.
inline orvo::Document chartDocument(int32_t width, int32_t height)
{
    return orvo::cli::makeChart(width, height, 8);
}

// What the dialog is built over: the host session of a document, the call of the Start selector
// and the preview's render driver.
struct Harness {
    orvo::test::TempFolder folder;
    orvo::Document document;
    orvo::HostSession session;
    EffectPtr effect;
    intptr_t data = 0;
    int16_t result = 0;
    orvo::host::FilterCall call;
    orvo::host::PS_RenderDriver driver;

    // abort: the host's answer to the filter's abort polls (never, by default).
    Harness(orvo::Document d, EffectPtr e, std::function<bool()> abort = {})
        : document(std::move(d)), session(document, options(folder, std::move(abort))), effect(std::move(e)),
          call(*effect, session.record(), &data, &result, "00000000-0000-0000-0000-000000000000", false),
          driver(session.record(), *effect, true)
    {
        app();
        // The plug-in "lives" in the test's folder: Presets/ and Textures/ are looked for there.
        orvo::host::PS_Host::instance().setPluginPath((folder.path / "Orvo.so").string());
    }
    ~Harness() { driver.driver().end(); }

    static orvo::HostOptions options(const orvo::test::TempFolder& folder, std::function<bool()> abort)
    {
        orvo::HostOptions o;
        o.registryFolder = folder.path / "registry";
        o.abort = std::move(abort);
        return o;
    }
};

// A mouse move over widget, delivered whether or not the widget is on screen.
inline void moveMouse(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Runs action once the next modal dialog is up (the file, colour and message dialogs block in their
// own event loop): action receives the active modal widget.
inline void whenModal(std::function<void(QWidget*)> action)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, poll] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            action(modal);
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace dialogtest
