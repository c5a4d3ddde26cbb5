// The one edit path and layout walk every dialog and the edit export use: which rules run, what a
// failing rule does, and how a table is cut into pages, boxes and controls.

#include "framework/DialogEdits.h"
#include "framework/ParameterTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fx::ParamFlag::BoxGroup;

// Two pages (one holding a box), a box group at the top level, a hidden group with a nested group,
// an unmatched end, and rules on three records, the one on "fails" throwing.
struct LayoutEffect : fx::Effect {
    // Each enumerator is the index of the row at the same position in kParameters, so tests can
    // name records; Stray is the unmatched groupEnd and Count the row total, which the
    // static_assert below checks.
    enum : int {
        Input, PageA, Amount, BoxIn, Inner, BoxInEnd, PageAEnd, PageB, Mode, PageBEnd, TopBox, Fails, TopBoxEnd,
        Secret, SecretNest, Deep, SecretNestEnd, SecretEnd, Loose, Stray, Count
    };
    // pageA and pageB are plain top-level groups, and with two of them the walk makes them pages;
    // topBox carries BoxGroup and stays a box; secret is hidden, which hides everything inside it.
    // Only amount, mode and fails call notify(), so only they have rules.
    static constexpr auto kParameters = std::array{
        fx::input("input", "Input"),
        fx::group("pageA", "A"),
        fx::range("amount", "Amount", 0, 10, 1).notify(),
        fx::group("boxIn", "In A"),
        fx::range("inner", "Inner", 0, 10, 2),
        fx::groupEnd(),
        fx::groupEnd(),
        fx::group("pageB", "B"),
        fx::boolean("mode", "Mode", false).notify(),
        fx::groupEnd(),
        fx::group("topBox", "Box").with(BoxGroup),
        fx::range("fails", "Fails", 0, 10, 3).notify(),
        fx::groupEnd(),
        fx::group("secret", "Secret").hidden(),
        fx::group("secretNest", "Nest"),
        fx::range("deep", "Deep", 0, 10, 4),
        fx::groupEnd(),
        fx::groupEnd(),
        fx::range("loose", "Loose", 0, 10, 5).hidden(),
        fx::groupEnd(),
    };
    static_assert(kParameters.size() == Count);
    static const fx::EffectOps ops;
    fx::Parameter records[Count];  // more than the embedded table holds
    // Every index changed() was called with, in call order; tests compare it with the expected
    // rule sequence.
    std::vector<int> rules;

    LayoutEffect() : Effect(&ops) { fx::declareParameters(*this, records, kParameters); }
    // Rule hook for notifying records. The index is recorded before anything can throw, so the
    // failing rule on Fails still shows in rules; the Mode rule disables Inner whenever Mode is
    // true.
    static void changed(fx::Effect& e, int index)
    {
        auto& self = static_cast<LayoutEffect&>(e);
        self.rules.push_back(index);
        if (index == Fails)
            throw std::runtime_error("rule failed");
        if (index == Mode)
            e.parameterAt(Inner)->setEnabled(!e.valueAsBool(Mode));
    }
    static const char* title(fx::Effect*) { return "Orvo Test Layout"; }
    static void render(fx::Effect&, fx::RenderInfo*) {}
};

// The rule hook is registered here; SingleGroupEffect below registers none.
inline const fx::EffectOps LayoutEffect::ops = fx::effectOps<LayoutEffect>({
    .title = LayoutEffect::title,
    .renderTile = LayoutEffect::render,
    .parameterChanged = LayoutEffect::changed,
});

TEST(DialogEdits, AnEditRunsTheRuleOnlyOfANotifyingRecord)
{
    LayoutEffect e;
    EXPECT_TRUE(fx::applyEdit(e, LayoutEffect::Inner));  // no rule asked for
    // Indexes outside the table, -1 and Count, also return true and run no rule.
    EXPECT_TRUE(fx::applyEdit(e, -1));
    EXPECT_TRUE(fx::applyEdit(e, LayoutEffect::Count));
    EXPECT_TRUE(e.rules.empty());
    // Mode is set directly so that its rule, run by the edit below, sees true and disables Inner.
    e.parameterAt(LayoutEffect::Mode)->boolean.current = 1;
    EXPECT_TRUE(fx::applyEdit(e, LayoutEffect::Mode));
    EXPECT_FALSE(e.parameterAt(LayoutEffect::Inner)->enabled());
    EXPECT_FALSE(fx::applyEdit(e, LayoutEffect::Fails));  // the rule threw: said, not thrown
    EXPECT_EQ(e.rules, (std::vector<int>{LayoutEffect::Mode, LayoutEffect::Fails}));
}

TEST(DialogEdits, SettlingRunsEveryRuleInTableOrderEvenAfterOneFails)
{
    LayoutEffect e;
    e.parameterAt(LayoutEffect::Mode)->boolean.current = 1;
    // settleEnabled runs the rule of every notifying record, Amount, Mode and Fails in that order,
    // and returns false because the Fails rule threw; Mode's rule ran before it, so Inner ends
    // disabled.
    EXPECT_FALSE(fx::settleEnabled(e));
    EXPECT_EQ(e.rules, (std::vector<int>{LayoutEffect::Amount, LayoutEffect::Mode, LayoutEffect::Fails}));
    EXPECT_FALSE(e.parameterAt(LayoutEffect::Inner)->enabled());
}

TEST(DialogEdits, TheLayoutWalkCutsPagesBoxesAndHiddenRecords)
{
    // walkLayout calls these five members as it goes: pages and boxes get begin and end pairs, and
    // every other reported record gets one record() call with its hidden state.
    struct Recorder {
        std::vector<std::string> events;
        void beginPage(fx::Parameter& p, int i, int page)
        {
            // page counts pages from 0 while i is the table index of the group row, giving pageA
            // @1 and pageB @7.
            events.push_back("page " + std::to_string(page) + " " + p.key + " @" + std::to_string(i));
        }
        void endPage() { events.push_back("end page"); }
        void beginBox(fx::Parameter& p, int) { events.push_back(std::string("box ") + p.key); }
        void endBox() { events.push_back("end box"); }
        void record(fx::Parameter& p, int, bool hidden) { events.push_back(std::string(p.key) + (hidden ? " hidden" : "")); }
    } recorder;
    LayoutEffect e;
    fx::walkLayout(e, recorder);
    // input lies outside any group and is reported plainly; secretNest's group rows give no events
    // and deep, inside the hidden group, comes out hidden; the unmatched groupEnd (Stray) produces
    // nothing.
    const std::vector<std::string> want = {
        "input",  "page 0 pageA @1", "amount", "box boxIn", "inner", "end box", "end page", "page 1 pageB @7",
        "mode",   "end page", "box topBox", "fails", "end box", "deep hidden", "loose hidden"};
    EXPECT_EQ(recorder.events, want);
    EXPECT_TRUE(e.rules.empty());  // walking runs no rule
}

// With one page-like group there are no pages: it is a box.
struct SingleGroupEffect : fx::Effect {
    // A lone plain group without BoxGroup; pageA and pageB became pages only because there were
    // two of them.
    static constexpr auto kParameters =
        std::array{fx::group("only", "Only"), fx::range("a", "A", 0, 1, 0), fx::groupEnd()};
    static const fx::EffectOps ops;
    SingleGroupEffect() : Effect(&ops) { fx::declareParameters(*this, table, kParameters); }
    static const char* title(fx::Effect*) { return "Orvo Test Single Group"; }
    static void render(fx::Effect&, fx::RenderInfo*) {}
};

inline const fx::EffectOps SingleGroupEffect::ops = fx::effectOps<SingleGroupEffect>({
    .title = SingleGroupEffect::title,
    .renderTile = SingleGroupEffect::render,
});

TEST(DialogEdits, ASingleTopLevelGroupIsABox)
{
    struct Recorder {
        std::vector<std::string> events;
        void beginPage(fx::Parameter&, int, int) { events.push_back("page"); }
        void endPage() { events.push_back("end page"); }
        void beginBox(fx::Parameter& p, int) { events.push_back(std::string("box ") + p.key); }
        void endBox() { events.push_back("end box"); }
        void record(fx::Parameter& p, int, bool) { events.push_back(p.key); }
    } recorder;
    SingleGroupEffect e;
    fx::walkLayout(e, recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"box only", "a", "end box"}));
}

} // namespace
