#pragma once

// What every parameter dialog (and the edit export that edits "as the dialog would") does with an
// effect's table: one edit and its rule, the rules of every record when values arrive at once, and
// the walk over the table's layout into pages, titled boxes and controls.

#include "framework/Effect.h"

#include <vector>

namespace fx {

// One edit as a dialog makes it, after the control stored its value: the effect's rule runs when the
// parameter asks to be told of its changes (NotifyOnChange). False when the rule threw; the values
// stay as the rule left them.
bool applyEdit(Effect& effect, int index) noexcept;

// The rules of every NotifyOnChange record in table order, as when a dialog opens or a preset is
// loaded: the enabled states (and the values a rule sets) then follow the values. False when a rule
// threw (the others still ran).
bool settleEnabled(Effect& effect) noexcept;

// The table as a dialog lays it out. Top-level groups that are neither boxes nor hidden are pages
// when there are two or more (dialogOutline); other groups are titled boxes; a hidden group hides
// everything inside it, nested groups included; an unmatched GroupEnd closes nothing. The layout
// receives, in table order:
//   beginPage(Parameter&, int index, int page) / endPage()
//   beginBox(Parameter&, int index) / endBox()
//   record(Parameter&, int index, bool hidden)    every record that is not a group's begin or end
//                                                 (Input and PresetFolder records included)
template <class Layout>
void walkLayout(Effect& effect, Layout&& layout)
{
    enum class Opened { Hidden, Box, Page };
    const int pages = dialogOutline(effect).pages;
    std::vector<Opened> open;
    int hiddenDepth = 0;
    int page = 0;
    for (int i = 0; i < effect.parameterCount(); ++i) {
        Parameter& p = *effect.parameterAt(i);
        if (p.kind == ParamKind::GroupBegin) {
            if (hiddenDepth > 0 || (p.flags & ParamFlag::Hidden)) {
                ++hiddenDepth;
                open.push_back(Opened::Hidden);
            } else if (open.empty() && pages >= 2 && !(p.flags & ParamFlag::BoxGroup)) {
                layout.beginPage(p, i, page++);
                open.push_back(Opened::Page);
            } else {
                layout.beginBox(p, i);
                open.push_back(Opened::Box);
            }
            continue;
        }
        if (p.kind == ParamKind::GroupEnd) {
            if (open.empty())
                continue;
            const Opened closing = open.back();
            open.pop_back();
            if (closing == Opened::Hidden)
                --hiddenDepth;
            else if (closing == Opened::Box)
                layout.endBox();
            else
                layout.endPage();
            continue;
        }
        layout.record(p, i, (p.flags & ParamFlag::Hidden) || hiddenDepth > 0);
    }
}

} // namespace fx
