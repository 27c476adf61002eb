// The registry of describers, the records made from it, and the describers
// of the interface kit's public view classes.
#include <Describers.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <Button.h>
#include <CheckBox.h>
#include <Control.h>
#include <ListView.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>

namespace vorn {

namespace {

using describers::Entry;

struct Registry
{
    std::mutex lock;
    // Entries are never removed or changed, so a chain found under the
    // lock is used after it is released.
    std::vector<std::unique_ptr<const Entry>> entries;
    // The chain of describers, base first, of each class of views met.
    std::map<std::type_index, std::vector<const Entry*>> chains;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// The registered classes the view is of, base first: the most derived one
// (no other of them names it as its base), then its bases in turn.
std::vector<const Entry*> Chain(const BView& view)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto cached = registry.chains.find(typeid(view));
    if (cached != registry.chains.end())
        return cached->second;
    std::vector<const Entry*> matches;
    for (const auto& entry : registry.entries) {
        if (entry->isA(view))
            matches.push_back(entry.get());
    }
    const Entry* leaf = nullptr;
    for (const Entry* candidate : matches) {
        bool isBase = false;
        for (const Entry* other : matches)
            isBase = isBase || other->base == candidate->type;
        if (!isBase) {
            leaf = candidate;
            break;
        }
    }
    std::vector<const Entry*> chain;
    for (const Entry* at = leaf; at;) {
        chain.insert(chain.begin(), at);
        const Entry* next = nullptr;
        for (const Entry* match : matches) {
            if (match->type == at->base)
                next = match;
        }
        at = next;
    }
    registry.chains[typeid(view)] = chain;
    return chain;
}

std::string ClassName(const BView& view)
{
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    free(demangled);
    // The class's own name, without the namespaces around it.
    size_t templateStart = name.find('<');
    size_t last = name.rfind("::", templateStart);
    if (last != std::string::npos)
        name.erase(0, last + 2);
    return name;
}

} // namespace

namespace describers {

void Add(Entry entry)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& known : registry.entries) {
        if (known->type == entry.type)
            return;
    }
    registry.entries.push_back(std::make_unique<const Entry>(std::move(entry)));
    registry.chains.clear();
}

} // namespace describers

ViewRecord DescribeView(const BView& view)
{
    ViewRecord record = DescribeViewAlone(view);
    for (int32 i = 0; i < view.CountChildren(); i++)
        record.children.push_back(DescribeView(*view.ChildAt(i)));
    return record;
}

ViewRecord DescribeViewAlone(const BView& view)
{
    ViewRecord record;
    record.className = ClassName(view);
    record.name = view.Name();
    record.frame = view.Frame();
    record.shown = !view.IsHidden(nullptr);
    for (const Entry* entry : Chain(view)) {
        if (entry->describe)
            entry->describe(view, record);
    }
    return record;
}

status_t ChooseMenuItem(BView& view, const std::string& menu, const std::string& item)
{
    std::vector<const Entry*> chain = Chain(view);
    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
        if ((*entry)->choose) {
            status_t status = (*entry)->choose(view, menu, item);
            if (status != B_NAME_NOT_FOUND)
                return status;
            break;
        }
    }
    // Choosing may change the tree; the children are taken as they are now.
    std::vector<BView*> children;
    for (int32 i = 0; i < view.CountChildren(); i++)
        children.push_back(view.ChildAt(i));
    for (BView* child : children) {
        status_t status = ChooseMenuItem(*child, menu, item);
        if (status != B_NAME_NOT_FOUND)
            return status;
    }
    return B_NAME_NOT_FOUND;
}

void RegisterInterfaceDescribers()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        RegisterDescriber<BControl>({[](const BControl& control, ViewRecord& record) {
            record.role = ViewRole::Control;
            record.label = control.Label();
            record.value = control.Value();
            record.enabled = control.IsEnabled();
            record.AddBool("focus", control.IsFocus());
        }});
        RegisterDescriber<BButton, BControl>({[](const BButton& button, ViewRecord& record) {
            record.role = ViewRole::PushButton;
            record.AddBool("default", button.IsDefault());
        }});
        RegisterDescriber<BCheckBox, BControl>(
            {[](const BCheckBox&, ViewRecord& record) { record.role = ViewRole::CheckBox; }});
        RegisterDescriber<BStringView>({[](const BStringView& view, ViewRecord& record) {
            record.role = ViewRole::Label;
            record.text = view.Text();
        }});
        RegisterDescriber<BTextView>({[](const BTextView& view, ViewRecord& record) {
            record.role = ViewRole::Text;
            record.text = view.Text();
            record.AddBool("editable", view.IsEditable());
            record.AddBool("selectable", view.IsSelectable());
            int32 start = 0, end = 0;
            view.GetSelection(&start, &end);
            record.AddJson("selection",
                           "[" + std::to_string(start) + "," + std::to_string(end) + "]");
            record.AddNumber("lines", view.CountLines());
        }});
        RegisterDescriber<BScrollBar>({[](const BScrollBar& bar, ViewRecord& record) {
            record.role = ViewRole::ScrollBar;
            record.value = int64(bar.Value());
            float minimum = 0, maximum = 0;
            bar.GetRange(&minimum, &maximum);
            record.AddJson("range", "[" + std::to_string(int64(minimum)) + ", " +
                                        std::to_string(int64(maximum)) + "]");
            char number[32];
            snprintf(number, sizeof number, "%.4g", double(bar.Proportion()));
            record.AddJson("proportion", number);
            record.AddString("orientation",
                             bar.Orientation() == B_VERTICAL ? "vertical" : "horizontal");
        }});
        RegisterDescriber<BScrollView>({[](const BScrollView& view, ViewRecord& record) {
            record.role = ViewRole::ScrollPane;
            border_style border = view.Border();
            record.AddString("border", border == B_PLAIN_BORDER   ? "plain"
                                       : border == B_FANCY_BORDER ? "fancy"
                                                                  : "none");
        }});
        RegisterDescriber<BListView>({[](const BListView& list, ViewRecord& record) {
            record.role = ViewRole::List;
            record.AddNumber("items", list.CountItems());
            record.AddNumber("selection", list.CurrentSelection());
        }});
    });
}

} // namespace vorn
