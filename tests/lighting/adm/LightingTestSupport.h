#pragma once

// The lighting module's selector glue and dialog run in-process over a host session whose
// dialog-manager suites are the recording ones; test effects registered under names of their own.

#include "app/HostTestSupport.h"
#include "app/core/HostSession.h"
#include "app/core/Module.h"
#include "framework/Effect.h"
#include "framework/EffectRegistry.h"
#include "framework/ParameterBlob.h"
#include "host/FilterCall.h"
#include "lighting/LightingEffect.h"
#include "lighting/adm/ParamDialog.h"
#include "lighting/adm/RecordingAdm.h"
#include "lighting/glue/LightFilterCall.h"
#include "support/TempFolder.h"
#include "support/TestEffects.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvo::test {

inline constexpr const char* kLightGuid = "95218E11-D2AE-4039-A269-B5E34C887F27";

// Records every tile it renders (into a list that outlives the instances the entry point makes)
// and asks for `reach` pixels around every rectangle.
struct TileLogEffect : fx::Effect {
    struct Tile {
        fx::Rect tile;
        int index;
        int count;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    static std::vector<Tile>& log()
    {
        static std::vector<Tile> tiles;
        return tiles;
    }
    static int& reach()
    {
        static int r = 0;
        return r;
    }
    static const fx::EffectOps ops;
    TileLogEffect() : Effect(&ops)
    {
        table[0].initInput("input", "Input");
        setParameters(table, 1);
    }
    static void inputRectSlot(fx::Effect&, fx::RenderInfo*, fx::Rect* r)
    {
        const int n = reach();
        *r = {r->top - n, r->left - n, r->bottom + n, r->right + n};
    }
    static void renderSlot(fx::Effect&, fx::RenderInfo* info)
    {
        log().push_back({info->tileRect, info->tileIndex, info->tileCount});
    }
    static const char* titleSlot(fx::Effect*) { return "Lighting Test Tiles"; }
};

inline const fx::EffectOps TileLogEffect::ops = fx::effectOps<TileLogEffect>({
    .title = TileLogEffect::titleSlot,
    .renderTile = TileLogEffect::renderSlot,
    .inputRect = TileLogEffect::inputRectSlot,
});

// The names the test effects are registered under.
inline constexpr const char* kInvertName = "LightingTestInvert";
inline constexpr const char* kTilesName = "LightingTestTiles";
inline constexpr const char* kLargeName = "LightingTestLarge";
inline constexpr const char* kThrowName = "LightingTestThrow";

inline void registerTestEffects()
{
    static const bool once = [] {
        fx::registerEffect("Light", &orvo::lighting::LightingOps);
        fx::registerEffect(kInvertName, &fxtest::InvertEffect::ops);
        fx::registerEffect(kTilesName, &TileLogEffect::ops);
        fx::registerEffect(kLargeName, &fxtest::LargeEffect::ops);
        fx::registerEffect(kThrowName, &fxtest::ThrowingEffect::ops);
        orvo::host::setDialogRunner(orvo::lighting::ADM::runDialog);
        return true;
    }();
    (void)once;
}

// The entry point of the lighting module for whichever registration name the test picks.
inline const char*& entryEffect()
{
    static const char* name = "Light";
    return name;
}

inline void lightingEntry(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result)
{
    orvo::host::filterEntry(entryEffect(), kLightGuid, true, selector, record, data, result,
                            orvo::lighting::dispatchLight);
}

// A document of reproducible noise.
inline Document noiseDocument(int32_t width, int32_t height, int depth = 8, uint32_t seed = 7)
{
    return patternDocument(width, height, depth, seed);
}

// One host with the recording dialog-manager suites over a document, running the lighting entry
// point for an effect.
struct LightingRun {
    fxtest::TempFolder folder;
    RecordingAdm adm;
    Document document;
    std::unique_ptr<HostSession> session;

    explicit LightingRun(Document doc, HostOptions options = {}) : document(std::move(doc))
    {
        registerTestEffects();
        orvo::lighting::resetSuiteCheck();
        TileLogEffect::log().clear();
        options.registryFolder = folder.path / "registry";
        options.extraSuites = [this](const std::string& name, int32_t version) { return adm.suite(name, version); };
        options.display = [this](const FpPixelMap* map, const FpRect32* rect, int32_t row, int32_t column, void* port) {
            return adm.display(map, rect, row, column, port);
        };
        session = std::make_unique<HostSession>(document, std::move(options));
        session->setModulePath((folder.path / "QEV_Beamwork2.so").string());
    }

    // The selector sequence of one filter command (dialog shown unless an action says otherwise).
    RunResult run(const char* effectName, RunOptions options = {})
    {
        entryEffect() = effectName;
        return runSelectors(*session, lightingEntry, std::string("PIMAIN_") + effectName, options);
    }

    // The values the last run left in the host's parameters handle, applied to a new instance.
    template <class E> std::unique_ptr<fx::Effect, fxtest::EffectDeleter> lastValues(const char* effectName)
    {
        std::unique_ptr<fx::Effect, fxtest::EffectDeleter> effect(fx::createEffect(effectName));
        const auto& state = session->filterState(std::string("PIMAIN_") + effectName);
        const auto bytes = session->handleBytes(state.parameters);
        EXPECT_TRUE(bytes.has_value());
        if (bytes)
            fx::applyBlob(*effect, bytes->data(), bytes->size());
        return effect;
    }
};

} // namespace orvo::test
