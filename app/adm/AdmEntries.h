#pragma once

// The entries of a popup list as a dialog-manager host keeps them: texts in order and the selected
// one. The List, Entry and List Entry suites of a host operate on it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvo::adm {

struct EntryList;

struct Entry {
    EntryList* owner = nullptr;
    std::string text;
};

struct EntryList {
    std::vector<std::unique_ptr<Entry>> entries;
    int32_t active = -1;   // the selected entry; -1 when none
    void* owner = nullptr; // the host's item holding the list

    int32_t size() const { return static_cast<int32_t>(entries.size()); }
    // A new entry before index (clamped to 0..size).
    Entry* insert(int32_t index)
    {
        index = std::clamp(index, 0, size());
        entries.insert(entries.begin() + index, std::make_unique<Entry>());
        entries[static_cast<std::size_t>(index)]->owner = this;
        if (active >= index)
            ++active;
        return entries[static_cast<std::size_t>(index)].get();
    }
    bool remove(int32_t index)
    {
        if (index < 0 || index >= size())
            return false;
        entries.erase(entries.begin() + index);
        active = active == index ? -1 : active > index ? active - 1 : active;
        return true;
    }
    Entry* at(int32_t index) const { return index >= 0 && index < size() ? entries[static_cast<std::size_t>(index)].get() : nullptr; }
    Entry* selected() const { return at(active); }
    int32_t indexOf(const Entry* entry) const
    {
        for (int32_t i = 0; i < size(); ++i)
            if (entries[static_cast<std::size_t>(i)].get() == entry)
                return i;
        return -1;
    }
};

} // namespace orvo::adm
