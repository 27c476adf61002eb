// Reading the windows and views for assistive technologies: each node is
// read from the records the views' describers make (the same records the
// remote control writes), with its window locked for at most a moment, and
// every action is the input a person would give.
#include <AccessTree.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

#include <AccessSupport.h>
#include <CLVColumn.h>
#include <CLVColumnLabelView.h>
#include <CLVListItem.h>
#include <ColumnListView.h>
#include <Describers.h>
#include <InterfaceDefs.h>
#include <LooperState.h>
#include <ScrollBar.h>
#include <TextView.h>
#include <View.h>
#include <ViewRecord.h>
#include <Window.h>

namespace vorn::access {

namespace {

// How long a reader waits for a busy window before it answers from what
// it knew: a screen reader must not hang on a window that works. A window
// found busy stays so for a while (one that waits for its alert to be
// answered): until it is seen free again, a read waits for it only briefly,
// so that a reader walking it does not wait the full time at every call.
constexpr bigtime_t kReadTimeout = 100'000;
constexpr bigtime_t kStillBusyTimeout = 2'000;

std::mutex busyLock;
std::set<const LooperState*> busyWindows;

std::mutex nameLock;
std::string applicationName;

// Calls with the handle's window locked; Gone when the window went,
// Busy when it stayed locked.
ReadResult WithWindow(const Handle& handle, const std::function<void(BWindow*)>& call)
{
    if (!handle.looper)
        return ReadResult::Gone;
    const LooperState* looper = handle.looper.get();
    bool knownBusy;
    {
        std::lock_guard guard(busyLock);
        knownBusy = busyWindows.count(looper) > 0;
    }
    status_t status = LockState(*handle.looper, knownBusy ? kStillBusyTimeout : kReadTimeout);
    {
        std::lock_guard guard(busyLock);
        if (status == B_TIMED_OUT)
            busyWindows.insert(looper);
        else
            busyWindows.erase(looper);
    }
    if (status == B_TIMED_OUT)
        return ReadResult::Busy;
    if (status != B_OK)
        return ReadResult::Gone;
    BWindow* window;
    {
        std::lock_guard guard(handle.looper->mutex);
        window = handle.looper->window;
    }
    if (window)
        call(window);
    UnlockState(*handle.looper);
    return window ? ReadResult::Done : ReadResult::Gone;
}

bool Contains(const BView* root, const BView* wanted)
{
    if (root == wanted)
        return true;
    for (int32 i = 0; i < root->CountChildren(); i++) {
        if (Contains(root->ChildAt(i), wanted))
            return true;
    }
    return false;
}

// The view, when it is still one of the window's: a view that went is
// never touched, only its address compared.
BView* FindView(BWindow* window, const BView* wanted)
{
    for (int32 i = 0; i < window->CountChildren(); i++) {
        if (Contains(window->ChildAt(i), wanted))
            return const_cast<BView*>(wanted);
    }
    return nullptr;
}

BRect OnScreen(const BView* view, BRect rect)
{
    return view->ConvertToScreen(rect);
}

AtkRole RoleOf(ViewRole role)
{
    switch (role) {
    case ViewRole::Label:
        return ATK_ROLE_LABEL;
    case ViewRole::Text:
        return ATK_ROLE_TEXT;
    case ViewRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case ViewRole::CheckBox:
        return ATK_ROLE_CHECK_BOX;
    case ViewRole::ScrollBar:
        return ATK_ROLE_SCROLL_BAR;
    case ViewRole::ScrollPane:
        return ATK_ROLE_SCROLL_PANE;
    case ViewRole::List:
        return ATK_ROLE_LIST;
    case ViewRole::Table:
        return ATK_ROLE_TREE_TABLE;
    case ViewRole::MenuBar:
        return ATK_ROLE_MENU_BAR;
    case ViewRole::Menu:
        return ATK_ROLE_MENU;
    case ViewRole::Link:
        return ATK_ROLE_LINK;
    case ViewRole::Alert:
    case ViewRole::Control:
    case ViewRole::Panel:
        break;
    }
    return ATK_ROLE_PANEL;
}

// The first column from the left with a heading holds the rows' names.
int32 NameColumn(const ColumnListView* list)
{
    for (size_t i = 0; i < list->DisplayOrder().size(); i++) {
        const char* heading = list->ColumnAt(list->DisplayOrder()[i])->Label();
        if (heading && *heading)
            return int32(i);
    }
    return 0;
}

// Two whole numbers of a fact written as [a, b].
bool ReadPair(const std::string& json, double& a, double& b)
{
    return sscanf(json.c_str(), " [ %lf , %lf ]", &a, &b) == 2;
}

std::string KeyBinding(char shortcut)
{
    if (!shortcut)
        return "";
    // The command key is the keyboard's Control key on this desktop, and a
    // letter's shortcut is typed without Shift.
    char key = shortcut >= 'A' && shortcut <= 'Z' ? char(shortcut - 'A' + 'a') : shortcut;
    return std::string("<Control>") + key;
}

void ReadChildViews(const Handle& windowHandle, const BView* parent, BWindow* window,
                    std::vector<Handle>& children)
{
    int32 count = parent ? parent->CountChildren() : window->CountChildren();
    for (int32 i = 0; i < count; i++) {
        const BView* child = parent ? parent->ChildAt(i) : window->ChildAt(i);
        children.push_back(ViewHandle(windowHandle, child));
    }
}

Handle Related(const Handle& handle, NodeKind kind, const BView* view, int32 first = -1,
               int32 second = -1)
{
    return Handle{{kind, handle.key.looper, view, first, second}, handle.looper};
}

Handle WindowOf(const Handle& handle)
{
    return Related(handle, NodeKind::Window, nullptr);
}

// A label whose text ends in a colon, as a form's field names are written.
bool IsFieldName(const BView* view)
{
    if (!view)
        return false;
    ViewRecord record = DescribeViewAlone(*view);
    const std::string text = record.text.value_or("");
    return record.role == ViewRole::Label && !text.empty() && text.back() == ':';
}

// A view's own node: the record its describers make, in ATK's words.
void ReadView(const Handle& handle, BWindow* window, BView* view, Node& node)
{
    ViewRecord record = DescribeViewAlone(*view);
    node.role = RoleOf(record.role);
    node.frame = OnScreen(view, view->Bounds());
    BView* parent = view->Parent();
    node.parent = parent ? ViewHandle(handle, parent) : WindowOf(handle);
    if (IsFieldName(view->PreviousSibling()))
        node.labelledBy.push_back(ViewHandle(WindowOf(handle), view->PreviousSibling()));
    if (IsFieldName(view) && view->NextSibling())
        node.labelFor.push_back(ViewHandle(WindowOf(handle), view->NextSibling()));
    bool enabled = record.enabled.value_or(true);
    node.Set(ATK_STATE_ENABLED, enabled);
    node.Set(ATK_STATE_SENSITIVE, enabled);
    bool shown = record.shown && !window->IsHidden();
    node.Set(ATK_STATE_VISIBLE, shown);
    node.Set(ATK_STATE_SHOWING, shown);
    if (view->Flags() & B_NAVIGABLE)
        node.Set(ATK_STATE_FOCUSABLE);
    if (view->IsFocus()) {
        node.Set(ATK_STATE_FOCUSABLE);
        node.Set(ATK_STATE_FOCUSED);
    }

    switch (record.role) {
    case ViewRole::PushButton:
    case ViewRole::CheckBox:
    case ViewRole::Control:
        node.name = record.label.value_or("");
        node.interfaces |= kAction;
        node.actions = {"click"};
        if (record.role == ViewRole::CheckBox) {
            node.Set(ATK_STATE_CHECKABLE);
            node.Set(ATK_STATE_CHECKED, record.value.value_or(0) != 0);
        }
        if (record.Fact("default") == "true")
            node.Set(ATK_STATE_DEFAULT);
        break;
    case ViewRole::Label:
        node.name = record.text.value_or("");
        break;
    case ViewRole::Link:
        node.name = record.text.value_or("");
        node.interfaces |= kAction;
        node.actions = {"click", "menu"};
        node.Set(ATK_STATE_FOCUSABLE);
        break;
    case ViewRole::Text: {
        node.interfaces |= kText;
        node.text = record.text.value_or("");
        double start = 0, end = 0;
        if (ReadPair(record.Fact("selection"), start, end)) {
            node.selectionStart = int32(start);
            node.selectionEnd = int32(end);
        }
        bool editable = record.Fact("editable") == "true";
        node.Set(ATK_STATE_EDITABLE, editable);
        node.Set(ATK_STATE_READ_ONLY, !editable);
        node.Set(ATK_STATE_MULTI_LINE);
        if (record.Fact("selectable") == "true")
            node.Set(ATK_STATE_SELECTABLE_TEXT);
        break;
    }
    case ViewRole::ScrollBar: {
        node.interfaces |= kValue;
        node.value = double(record.value.value_or(0));
        ReadPair(record.Fact("range"), node.minimum, node.maximum);
        node.Set(record.Fact("orientation") == "\"vertical\"" ? ATK_STATE_VERTICAL
                                                              : ATK_STATE_HORIZONTAL);
        break;
    }
    case ViewRole::Table:
        if (auto* list = dynamic_cast<ColumnListView*>(view)) {
            node.interfaces |= kTable | kSelection;
            node.rows = list->CountItems();
            node.columns = list->CountColumns();
            node.selectedRow = list->CurrentSelection();
            node.nameColumn = NameColumn(list);
            for (int32 index : list->DisplayOrder())
                node.columnNames.push_back(list->ColumnAt(index)->Label());
            // Its cells are read one by one, never all at once.
            node.Set(ATK_STATE_MANAGES_DESCENDANTS);
            return;
        }
        break;
    case ViewRole::MenuBar:
    case ViewRole::Menu:
        if (record.role == ViewRole::Menu && !record.actions.empty())
            node.name = record.actions.front().label;
        break;
    default:
        break;
    }

    if (record.role == ViewRole::MenuBar) {
        for (size_t i = 0; i < record.actions.size(); i++)
            node.children.push_back(Related(handle, NodeKind::Menu, view, int32(i)));
        return;
    }
    if (record.role == ViewRole::Menu && !record.actions.empty()) {
        for (size_t i = 0; i < record.actions.front().items.size(); i++)
            node.children.push_back(Related(handle, NodeKind::MenuItem, view, 0, int32(i)));
        return;
    }
    if (record.role == ViewRole::Alert)
        node.children.push_back(Related(handle, NodeKind::AlertText, view));
    ReadChildViews(WindowOf(handle), view, window, node.children);
}

void ReadMenu(const Handle& handle, BView* view, Node& node)
{
    ViewRecord record = DescribeViewAlone(*view);
    node.parent = ViewHandle(WindowOf(handle), view);
    bool shown = record.shown;
    if (handle.key.kind == NodeKind::Menu) {
        if (size_t(handle.key.first) >= record.actions.size())
            return;
        const MenuDescription& menu = record.actions[size_t(handle.key.first)];
        node.role = ATK_ROLE_MENU;
        node.name = menu.label;
        node.Set(ATK_STATE_ENABLED, menu.enabled);
        node.Set(ATK_STATE_SENSITIVE, menu.enabled);
        node.Set(ATK_STATE_VISIBLE, shown);
        node.Set(ATK_STATE_SHOWING, shown);
        node.Set(ATK_STATE_SELECTABLE);
        for (size_t i = 0; i < menu.items.size(); i++)
            node.children.push_back(
                Related(handle, NodeKind::MenuItem, view, handle.key.first, int32(i)));
        return;
    }
    if (size_t(handle.key.first) >= record.actions.size())
        return;
    const MenuDescription& menu = record.actions[size_t(handle.key.first)];
    if (size_t(handle.key.second) >= menu.items.size())
        return;
    const MenuItemDescription& item = menu.items[size_t(handle.key.second)];
    if (record.role == ViewRole::MenuBar)
        node.parent = Related(handle, NodeKind::Menu, view, handle.key.first);
    node.role = item.separator ? ATK_ROLE_SEPARATOR : ATK_ROLE_MENU_ITEM;
    node.name = item.separator ? "" : item.label;
    node.Set(ATK_STATE_ENABLED, item.enabled);
    node.Set(ATK_STATE_SENSITIVE, item.enabled);
    // An item of a closed menu bar menu is there to be chosen, not seen.
    bool itemShown = shown && record.role == ViewRole::Menu;
    node.Set(ATK_STATE_VISIBLE, itemShown);
    node.Set(ATK_STATE_SHOWING, itemShown);
    node.Set(ATK_STATE_SELECTABLE, !item.separator);
    if (itemShown && !item.separator) {
        node.Set(ATK_STATE_FOCUSABLE);
        node.Set(ATK_STATE_FOCUSED, item.highlighted);
        node.Set(ATK_STATE_SELECTED, item.highlighted);
    }
    if (!item.separator) {
        node.interfaces |= kAction;
        node.actions = {"click"};
        node.keyBinding = KeyBinding(item.shortcut);
    }
}

CLVListItem* CellRow(ColumnListView* list, int32 row)
{
    return dynamic_cast<CLVListItem*>(list->ItemAt(row));
}

bool ReadCell(const Handle& handle, BWindow* window, BView* view, Node& node)
{
    auto* list = dynamic_cast<ColumnListView*>(view);
    if (!list)
        return false;
    CLVListItem* row = CellRow(list, handle.key.first);
    int32 position = handle.key.second;
    if (!row || position < 0 || position >= list->CountColumns())
        return false;
    int32 column = list->DisplayOrder()[size_t(position)];
    node.role = ATK_ROLE_TABLE_CELL;
    const char* text = row->ColumnText(column);
    node.name = text ? text : "";
    node.parent = ViewHandle(WindowOf(handle), view);
    BRect rowFrame = list->ItemFrame(handle.key.first);
    BRect cell = list->CellFrame(row, rowFrame, column);
    node.frame = OnScreen(list, cell);
    bool shown =
        !window->IsHidden() && !list->IsHidden(nullptr) && list->Bounds().Intersects(rowFrame);
    node.Set(ATK_STATE_ENABLED);
    node.Set(ATK_STATE_SENSITIVE);
    node.Set(ATK_STATE_VISIBLE, shown);
    node.Set(ATK_STATE_SHOWING, shown);
    node.Set(ATK_STATE_SELECTABLE);
    node.Set(ATK_STATE_SELECTED, row->IsSelected());
    node.Set(ATK_STATE_TRANSIENT);
    node.interfaces |= kAction;
    node.actions = {"click", "activate"};
    if (row->IsSuperItem()) {
        // The row's name cell tells whether it is open, so that a reader
        // says it once, with the name.
        if (position == NameColumn(list)) {
            node.Set(ATK_STATE_EXPANDABLE);
            node.Set(ATK_STATE_EXPANDED, row->IsExpanded());
        }
        node.actions.push_back("expand or contract");
    }
    return true;
}

// A part of a view that is no view of its own (a list's heading, an
// alert's text): its role and name, within the view's frame.
void ReadPart(const Handle& handle, BWindow* window, const BView* view, AtkRole role,
              const std::string& name, Node& node)
{
    node.role = role;
    node.name = name;
    node.parent = ViewHandle(WindowOf(handle), view);
    node.frame = OnScreen(view, view->Bounds());
    node.Set(ATK_STATE_ENABLED);
    node.Set(ATK_STATE_VISIBLE);
    node.Set(ATK_STATE_SHOWING, !window->IsHidden());
}

void ReadWindow(const Handle& handle, BWindow* window, Node& node)
{
    // An alert's window is an alert, a pop-up menu's a plain window.
    node.role = ATK_ROLE_FRAME;
    for (int32 i = 0; i < window->CountChildren(); i++) {
        ViewRole role = DescribeViewAlone(*window->ChildAt(i)).role;
        if (role == ViewRole::Alert)
            node.role = ATK_ROLE_ALERT;
        else if (role == ViewRole::Menu)
            node.role = ATK_ROLE_WINDOW;
    }
    node.name = window->Title();
    node.frame = window->Frame();
    node.parent = ApplicationHandle();
    node.interfaces |= kWindow;
    bool shown = !window->IsHidden();
    node.Set(ATK_STATE_ENABLED);
    node.Set(ATK_STATE_SENSITIVE);
    node.Set(ATK_STATE_VISIBLE, shown);
    node.Set(ATK_STATE_SHOWING, shown);
    node.Set(ATK_STATE_ACTIVE, window->IsActive());
    if (!(window->Flags() & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE)))
        node.Set(ATK_STATE_RESIZABLE);
    if (window->Type() == B_MODAL_WINDOW)
        node.Set(ATK_STATE_MODAL);
    ReadChildViews(handle, nullptr, window, node.children);
}

void ReadApplication(Node& node)
{
    node.role = ATK_ROLE_APPLICATION;
    {
        std::lock_guard guard(nameLock);
        node.name = applicationName;
    }
    for (const auto& state : RegisteredLoopers()) {
        bool isWindow;
        {
            std::lock_guard guard(state->mutex);
            isWindow = state->window != nullptr && state->looper != nullptr;
        }
        if (!isWindow)
            continue;
        Handle handle{{NodeKind::Window, state.get(), nullptr}, state};
        // A window that is busy (waiting for its alert to be answered)
        // is still there.
        bool shown = true;
        WithWindow(handle, [&](BWindow* window) { shown = !window->IsHidden(); });
        if (shown)
            node.children.push_back(handle);
    }
}

// The place a click on the node lands, in its window's coordinates.
bool ClickPoint(BWindow* window, BView* view, const Handle& handle, const std::string& action,
                BPoint& where)
{
    BRect target = DescribeViewAlone(*view).clickArea.value_or(view->Bounds());
    if (handle.key.kind == NodeKind::Header) {
        // A heading is clicked in the list's header, over its column.
        auto* list = dynamic_cast<ColumnListView*>(view);
        BView* header = list ? list->ColumnHeader() : nullptr;
        if (!header || handle.key.first < 0 || handle.key.first >= list->CountColumns())
            return false;
        int32 column = list->DisplayOrder()[size_t(handle.key.first)];
        float middle = list->ColumnLeft(column) + list->ColumnAt(column)->Width() / 2;
        BPoint inHeader = header->ConvertFromScreen(list->ConvertToScreen(BPoint(middle, 0)));
        BRect bounds = header->Bounds();
        inHeader.y = (bounds.top + bounds.bottom) / 2;
        where = window->ConvertFromScreen(header->ConvertToScreen(inHeader));
        return true;
    }
    if (handle.key.kind == NodeKind::Cell) {
        auto* list = dynamic_cast<ColumnListView*>(view);
        CLVListItem* row = list ? CellRow(list, handle.key.first) : nullptr;
        if (!row || handle.key.second < 0 || handle.key.second >= list->CountColumns())
            return false;
        // A row out of sight is brought into it first, as a person scrolls
        // to it before clicking.
        list->ScrollToItem(handle.key.first);
        BRect rowFrame = list->ItemFrame(handle.key.first);
        int32 column = list->DisplayOrder()[size_t(handle.key.second)];
        target = action == "expand or contract" ? list->ExpanderFrame(row, rowFrame)
                                                : list->CellFrame(row, rowFrame, column);
        target = target & list->Bounds();
        if (!target.IsValid())
            return false;
    }
    BPoint center((target.left + target.right) / 2, (target.top + target.bottom) / 2);
    where = window->ConvertFromScreen(view->ConvertToScreen(center));
    return true;
}

} // namespace

void SetApplicationName(const std::string& name)
{
    std::lock_guard guard(nameLock);
    applicationName = name;
}

Handle ApplicationHandle()
{
    return Handle{};
}

Handle ViewHandle(const Handle& window, const BView* view)
{
    return Related(window, NodeKind::View, view);
}

Handle CellHandle(const Handle& table, int32 row, int32 column)
{
    return Related(table, NodeKind::Cell, table.key.view, row, column);
}

Handle HeaderHandle(const Handle& table, int32 column)
{
    return Related(table, NodeKind::Header, table.key.view, column);
}

bool WindowHandle(BWindow* window, Handle& handle)
{
    for (const auto& state : RegisteredLoopers()) {
        std::lock_guard guard(state->mutex);
        if (state->window == window && state->looper) {
            handle = Handle{{NodeKind::Window, state.get(), nullptr}, state};
            return true;
        }
    }
    return false;
}

ReadResult Read(const Handle& handle, Node& node)
{
    node = Node();
    if (handle.key.kind == NodeKind::Application) {
        ReadApplication(node);
        return ReadResult::Done;
    }
    bool found = false;
    ReadResult result = WithWindow(handle, [&](BWindow* window) {
        if (handle.key.kind == NodeKind::Window) {
            ReadWindow(handle, window, node);
            found = true;
            return;
        }
        BView* view = FindView(window, handle.key.view);
        if (!view)
            return;
        switch (handle.key.kind) {
        case NodeKind::View:
            ReadView(handle, window, view, node);
            found = true;
            break;
        case NodeKind::Menu:
        case NodeKind::MenuItem:
            ReadMenu(handle, view, node);
            found = node.role != ATK_ROLE_UNKNOWN;
            break;
        case NodeKind::Cell:
            found = ReadCell(handle, window, view, node);
            break;
        case NodeKind::Header: {
            auto* list = dynamic_cast<ColumnListView*>(view);
            int32 position = handle.key.first;
            if (!list || position < 0 || position >= list->CountColumns())
                break;
            const char* heading = list->ColumnAt(list->DisplayOrder()[size_t(position)])->Label();
            ReadPart(handle, window, view, ATK_ROLE_TABLE_COLUMN_HEADER, heading ? heading : "",
                     node);
            // A click on a heading sorts by its column, as the pointer's does.
            node.interfaces |= kAction;
            node.actions = {"click"};
            found = true;
            break;
        }
        case NodeKind::AlertText:
            ReadPart(handle, window, view, ATK_ROLE_LABEL,
                     DescribeViewAlone(*view).text.value_or(""), node);
            found = true;
            break;
        default:
            break;
        }
    });
    if (result == ReadResult::Done && !found)
        return ReadResult::Gone;
    return result;
}

bool DoAction(const Handle& handle, const std::string& action)
{
    int32 screenId = -1;
    BPoint where;
    std::string menuLabel, itemLabel;
    bool choose = false;
    WithWindow(handle, [&](BWindow* window) {
        BView* view = FindView(window, handle.key.view);
        if (!view)
            return;
        if (handle.key.kind == NodeKind::MenuItem) {
            ViewRecord record = DescribeViewAlone(*view);
            if (size_t(handle.key.first) >= record.actions.size())
                return;
            const MenuDescription& menu = record.actions[size_t(handle.key.first)];
            if (size_t(handle.key.second) >= menu.items.size())
                return;
            menuLabel = menu.label;
            itemLabel = menu.items[size_t(handle.key.second)].label;
            choose = true;
            screenId = window->ScreenId();
            return;
        }
        if (ClickPoint(window, view, handle, action, where))
            screenId = window->ScreenId();
    });
    if (screenId < 0)
        return false;
    if (choose)
        return action == "click" && ChooseMenuItem(screenId, menuLabel, itemLabel) == B_OK;
    if (action == "click" || action == "expand or contract")
        return Click(screenId, where, B_PRIMARY_MOUSE_BUTTON, 1) == B_OK;
    if (action == "activate")
        return Click(screenId, where, B_PRIMARY_MOUSE_BUTTON, 2) == B_OK;
    if (action == "menu")
        return Click(screenId, where, B_SECONDARY_MOUSE_BUTTON, 1) == B_OK;
    return false;
}

bool GrabFocus(const Handle& handle)
{
    bool done = false;
    WithWindow(handle, [&](BWindow* window) {
        if (BView* view = FindView(window, handle.key.view)) {
            view->MakeFocus(true);
            done = view->IsFocus();
        }
    });
    return done;
}

bool SetValue(const Handle& handle, double value)
{
    bool done = false;
    WithWindow(handle, [&](BWindow* window) {
        if (auto* bar = dynamic_cast<BScrollBar*>(FindView(window, handle.key.view))) {
            bar->SetValue(float(value));
            done = true;
        }
    });
    return done;
}

bool SetTextSelection(const Handle& handle, int32 start, int32 end)
{
    bool done = false;
    WithWindow(handle, [&](BWindow* window) {
        if (auto* text = dynamic_cast<BTextView*>(FindView(window, handle.key.view))) {
            text->Select(start, end);
            done = true;
        }
    });
    return done;
}

} // namespace vorn::access
