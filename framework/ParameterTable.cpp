/*
 * Turns ParamRow rows into Parameter records and installs them as an effect's table. Each record
 * is filled by its kind's init function, then gets the row's flag bits, then its key prefix.
 * declareParameters fills records in row order and hands the effect the storage with the row
 * count, so any records past the rows stay untouched.
 */
#include "framework/ParameterTable.h"

#include "framework/Effect.h"

#include <stdexcept>

namespace fx {

void declareParameter(Parameter& record, const ParamRow& row)
{
    switch (row.kind) {
    case ParamKind::Input: record.initInput(row.key, row.label); break;
    case ParamKind::Range:
        record.initRange(row.key, row.label, row.minimum, row.maximum, row.value[0], row.decimals);
        break;
    case ParamKind::Boolean: record.initBoolean(row.key, row.label, row.value[0] != 0); break;
    case ParamKind::List: record.initList(row.key, row.label, row.items, row.count, row.defaultIndex); break;
    case ParamKind::Color: record.initColor(row.key, row.label, row.value); break;
    case ParamKind::Point: record.initPoint(row.key, row.label, row.value); break;
    case ParamKind::GroupBegin: record.initGroupBegin(row.key, row.label, row.state); break;
    case ParamKind::GroupEnd: record.initGroupEnd(); break;
    case ParamKind::PresetFolder: record.initPresetFolder(row.key, row.label); break;
    case ParamKind::ImageFile: record.initImageFile(row.key, row.label, row.productFolder, row.folder); break;
    case ParamKind::Empty: break;
    }
    // Set bits are ORed in first, so a bit named in both setBits and clearBits ends up cleared.
    record.orFlags(row.setBits);
    // Enabled is cleared through setEnabled so the change also marks Dirty. The other cleared bits
    // are removed directly below.
    if (row.clearBits & ParamFlag::Enabled)
        record.setEnabled(false);
    record.flags &= ~(row.clearBits & ~ParamFlag::Enabled);
    // The prefix is applied last, to the key the init function just stored. A row without a key,
    // such as a group's end, gets no prefix.
    if (row.prefix && record.key)
        record.prefixKey(row.prefix);
}

void declareParameters(Effect& effect, std::span<Parameter> storage, std::span<const ParamRow> rows)
{
    // The check runs before any record is written, so storage that is too small is left untouched.
    if (rows.size() > storage.size())
        throw std::logic_error("parameter table: more rows than records");
    for (std::size_t i = 0; i < rows.size(); ++i)
        declareParameter(storage[i], rows[i]);
    effect.setParameters(storage.data(), static_cast<int32_t>(rows.size()));
}

} // namespace fx
