// The describers of view classes. A class of views that has something to
// tell registers one, as a widget is registered: what it adds to its view's
// record and how it chooses one of its menu items. A view is described by
// the describer of its class and those of the registered classes it derives
// from, base first; a class without one of its own is described as its
// nearest registered base. Nothing of it lives in BView: the remote control
// and any other reader of the records reach the views through here alone.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include <View.h>
#include <ViewRecord.h>

namespace vorn {

template <typename T> struct Describer
{
    // Adds what a view of this class has to its record, after the
    // describers of its base classes.
    void (*describe)(const T& view, ViewRecord& record) = nullptr;
    // Chooses the item of the named menu as a click on it would:
    // B_NAME_NOT_FOUND when the view has no such item, B_NOT_ALLOWED when
    // it cannot be chosen.
    status_t (*choose)(T& view, const std::string& menu, const std::string& item) = nullptr;
};

namespace describers {

struct Entry
{
    std::type_index type;
    std::type_index base;
    bool (*isA)(const BView& view);
    std::function<void(const BView&, ViewRecord&)> describe;
    std::function<status_t(BView&, const std::string&, const std::string&)> choose;
};

// A class is registered once; a later registration of it is ignored.
void Add(Entry entry);

} // namespace describers

// Registers the describer of the view class T, whose nearest registered
// base class is Base (BView when it has none). Any thread may register.
template <typename T, typename Base = BView> void RegisterDescriber(const Describer<T>& describer)
{
    static_assert(std::is_base_of_v<Base, T> && std::is_base_of_v<BView, Base>);
    describers::Entry entry{
        typeid(T), typeid(Base),
        [](const BView& view) { return dynamic_cast<const T*>(&view) != nullptr; }, nullptr,
        nullptr};
    if (auto describe = describer.describe) {
        entry.describe = [describe](const BView& view, ViewRecord& record) {
            describe(dynamic_cast<const T&>(view), record);
        };
    }
    if (auto choose = describer.choose) {
        entry.choose = [choose](BView& view, const std::string& menu, const std::string& item) {
            return choose(dynamic_cast<T&>(view), menu, item);
        };
    }
    describers::Add(std::move(entry));
}

// The record of a view and of its children, with the view's window locked.
ViewRecord DescribeView(const BView& view);
// The same without the children.
ViewRecord DescribeViewAlone(const BView& view);
// Chooses an item of a menu that one of the views from view down holds (the
// view first, then its children in order): the first whose describer knows
// the menu answers. B_NAME_NOT_FOUND when none does.
status_t ChooseMenuItem(BView& view, const std::string& menu, const std::string& item);

// Registers the describers of the interface kit's view classes; the first
// window does it. Classes private to a file register theirs there.
void RegisterInterfaceDescribers();

} // namespace vorn
